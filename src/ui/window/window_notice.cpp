/*
 * Stacks notices in a column that is visible only while it holds at least one. The widgets are the
 * only record of what is shown: a notice's key is a property on its frame, and its label and
 * buttons are found again by object name, so the names set in showNotice must match those the
 * lookups use. A separate helper shortens a label's text.
 */
#include "ui/window/window_notice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace voltaro {

WindowNotices::WindowNotices(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("windowNotices"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    setVisible(false);
}

QWidget* WindowNotices::find(const QString& key) const {
    for (int i = 0; i < column_->count(); ++i) {
        QWidget* notice = column_->itemAt(i)->widget();
        if (notice && notice->property("noticeKey").toString() == key) return notice;
    }
    return nullptr;
}

void WindowNotices::showNotice(const QString& key, const QString& text,
                               std::vector<NoticeAction> actions) {
    // Only the text is compared: the same text leaves the notice as it stands, with its earlier
    // buttons and place. A different text removes it and adds the new one at the end of the
    // column.
    if (QWidget* shown = find(key)) {
        auto* label = shown->findChild<QLabel*>(QStringLiteral("noticeText"));
        if (label->text() == text) return;
        removeNotice(key);
    }
    auto* notice = new QFrame(this);
    notice->setObjectName(QStringLiteral("windowNotice"));
    notice->setProperty("noticeKey", key);
    // Dark text on amber, from the theme, reads the same in every theme.
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    auto* label = new QLabel(text, notice);
    label->setObjectName(QStringLiteral("noticeText"));
    // Paths and reasons are long: the notice grows in height, never cuts them.
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label, 1);
    for (NoticeAction& action : actions) {
        auto* button = new QPushButton(action.label, notice);
        button->setObjectName(QStringLiteral("noticeAction"));
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button, 0, Qt::AlignTop);
        // The notice goes before run is called, so run can show a new notice under the same key
        // without losing it to this removal.
        connect(button, &QPushButton::clicked, this, [this, key, run = std::move(action.run)]() {
            removeNotice(key);
            if (run) run();
        });
    }
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), notice);
    dismiss->setObjectName(QStringLiteral("noticeDismiss"));
    dismiss->setCursor(Qt::PointingHandCursor);
    row->addWidget(dismiss, 0, Qt::AlignTop);
    connect(dismiss, &QPushButton::clicked, this, [this, key]() { removeNotice(key); });
    column_->addWidget(notice);
    setVisible(true);
}

void WindowNotices::removeNotice(const QString& key) {
    QWidget* notice = find(key);
    if (!notice) return;
    // Taken out of the layout at once, so find() and the count below no longer see it. The widget
    // itself is deleted later, because this can run inside the click of one of its own buttons.
    column_->removeWidget(notice);
    notice->hide();
    notice->deleteLater();
    setVisible(column_->count() > 0);
}

QStringList WindowNotices::texts() const {
    QStringList shown;
    for (int i = 0; i < column_->count(); ++i) {
        if (QWidget* notice = column_->itemAt(i)->widget()) {
            shown << notice->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
        }
    }
    return shown;
}

QPushButton* WindowNotices::dismissButton(const QString& key) const {
    QWidget* notice = find(key);
    return notice ? notice->findChild<QPushButton*>(QStringLiteral("noticeDismiss")) : nullptr;
}

QPushButton* WindowNotices::actionButton(const QString& key, const QString& label) const {
    QWidget* notice = find(key);
    if (!notice) return nullptr;
    for (auto* button : notice->findChildren<QPushButton*>(QStringLiteral("noticeAction"))) {
        if (button->text() == label) return button;
    }
    return nullptr;
}

void setElidedText(QLabel* label, const QString& text, int width) {
    // A negative width, as from a subtraction in a narrow window, counts as 0.
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(width, 0));
    label->setText(shown);
    // Clearing the tooltip when the text fits keeps one from an earlier, longer text from staying
    // behind.
    label->setToolTip(shown == text ? QString() : text);
}

}  // namespace voltaro
