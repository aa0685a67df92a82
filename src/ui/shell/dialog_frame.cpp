#include "ui/shell/dialog_frame.h"

#include <algorithm>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace voltaro {

namespace {
constexpr int BOX_PADDING = 16;
constexpr int WINDOW_MARGIN = 16;
}  // namespace

DialogFrame::DialogFrame(const QString& title, DialogGeometry geometry, QWidget* window)
    : QWidget(window), geometry_(geometry) {
    setObjectName(QStringLiteral("dialog-%1").arg(title));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);

    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("dialogBox"));
    box_->setProperty("themeRole", "dialogBox");
    box_->setAttribute(Qt::WA_StyledBackground);
    auto* shadow = new QGraphicsDropShadowEffect(box_);
    shadow->setBlurRadius(50);
    shadow->setOffset(0, 20);
    shadow->setColor(QColor(0, 0, 0, 64));
    box_->setGraphicsEffect(shadow);

    boxLayout_ = new QVBoxLayout(box_);
    boxLayout_->setContentsMargins(BOX_PADDING, BOX_PADDING, BOX_PADDING, BOX_PADDING);
    boxLayout_->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(title_);
    header->addStretch(1);
    headerButtons_ = new QHBoxLayout;
    headerButtons_->setSpacing(8);
    header->addLayout(headerButtons_);
    closeButton_ = new QPushButton(QStringLiteral("Close"));
    closeButton_->setObjectName(QStringLiteral("dialogClose"));
    closeButton_->setProperty("textButton", true);
    closeButton_->setCursor(Qt::PointingHandCursor);
    header->addWidget(closeButton_);
    boxLayout_->addLayout(header);
    connect(closeButton_, &QPushButton::clicked, this, &DialogFrame::closeDialog);

    if (geometry_.scrolling) {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                           " { background: transparent; }"));
        body_ = scroll;
    } else {
        body_ = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body_);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
    }
    boxLayout_->addWidget(body_, 1);

    window->installEventFilter(this);
    hide();
}

DialogFrame::~DialogFrame() {
    qApp->removeEventFilter(this);
}

void DialogFrame::setContentFactory(ContentFactory factory) {
    factory_ = std::move(factory);
}

void DialogFrame::addHeaderButton(QPushButton* button) {
    button->setProperty("textButton", true);
    headerButtons_->addWidget(button);
}

QString DialogFrame::title() const {
    return title_->text();
}

void DialogFrame::openDialog() {
    if (isOpen()) return;
    // One dialog at a time: opening one from another replaces it.
    for (auto* sibling : parentWidget()->findChildren<DialogFrame*>(Qt::FindDirectChildrenOnly)) {
        if (sibling != this) sibling->closeDialog();
    }
    if (factory_) {
        QWidget* made = factory_(*this);
        if (made) {
            content_ = made;
            if (auto* scroll = qobject_cast<QScrollArea*>(body_)) {
                scroll->setWidget(made);
            } else {
                body_->layout()->addWidget(made);
            }
        }
    }
    setGeometry(parentWidget()->rect());
    placeBox();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
    emit opened();
}

void DialogFrame::closeDialog() {
    if (!isOpen()) return;
    qApp->removeEventFilter(this);
    hide();
    if (content_) {
        if (auto* scroll = qobject_cast<QScrollArea*>(body_)) {
            delete scroll->takeWidget();
        } else {
            delete content_.data();
        }
    }
    emit closed();
}

void DialogFrame::refit() {
    if (isOpen()) placeBox();
}

void DialogFrame::placeBox() {
    const QSize area = size();
    const int width = std::min(geometry_.width, std::max(0, area.width() - 2 * WINDOW_MARGIN));
    box_->setFixedWidth(width);
    box_->setMinimumHeight(0);
    box_->setMaximumHeight(QWIDGETSIZE_MAX);
    int natural = box_->sizeHint().height();
    // Styles decide fonts and margins, so sizes are only known once the content is polished.
    if (content_) content_->ensurePolished();
    if (auto* scroll = qobject_cast<QScrollArea*>(body_); scroll && content_) {
        // A scroll area reports no natural height of its own: take its content's, at the
        // box's inner width when wrapped text makes the height depend on it.
        const int hinted = content_->hasHeightForWidth()
                               ? content_->heightForWidth(width - 2 * BOX_PADDING)
                               : content_->sizeHint().height();
        const int contentHeight =
            std::max({hinted, content_->minimumSizeHint().height(), content_->minimumHeight()});
        // The layout gives the area at least its minimum size hint, so take that out too.
        natural += contentHeight -
                   std::max(scroll->sizeHint().height(), scroll->minimumSizeHint().height());
    }
    const int room = std::max(0, area.height() - 2 * WINDOW_MARGIN);
    int height = natural;
    switch (geometry_.height) {
        case DialogHeight::Fixed:
            height = geometry_.fixedHeight;
            break;
        case DialogHeight::AtMostEighty:
            height = std::min(natural, static_cast<int>(area.height() * 0.8));
            break;
        case DialogHeight::Content:
            break;
    }
    box_->setFixedHeight(std::min(height, room));
    box_->move((area.width() - box_->width()) / 2, (area.height() - box_->height()) / 2);
}

bool DialogFrame::isInside(QObject* object) const {
    for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
        if (widget == this) return true;
    }
    return false;
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isOpen()) {
        setGeometry(parentWidget()->rect());
        placeBox();
        return false;
    }
    if (!isOpen()) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut: {
            // Keys meant for the window behind the backdrop go nowhere.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window() && !isInside(widget)) {
                event->accept();
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

bool DialogFrame::focusNextPrevChild(bool next) {
    QWidget* current = QApplication::focusWidget();
    QWidget* candidate = current ? current : this;
    // The focus chain runs through the whole window; skip what lies behind the backdrop.
    for (int step = 0; step < 10000; ++step) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == current) break;
        if (candidate != this && isInside(candidate) && candidate->isVisible() &&
            candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
}

void DialogFrame::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

}  // namespace voltaro
