#include "ui/window/toolbar_overflow.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace voltaro {

ToolbarOverflow::ToolbarOverflow(QWidget* toolbar, QHBoxLayout* row, std::vector<QWidget*> items,
                                 int buttonIndex)
    : QObject(toolbar), toolbar_(toolbar), row_(row), items_(std::move(items)) {
    for (QWidget* item : items_) wanted_[item] = true;
    button_ = new QToolButton;
    button_->setObjectName(QStringLiteral("toolbarOverflow"));
    button_->setText(QStringLiteral("»"));
    button_->setAccessibleName(QStringLiteral("More tools"));
    button_->setToolTip(QStringLiteral("More tools"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFocusPolicy(Qt::TabFocus);
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_ = new QMenu(button_);
    menu_->setObjectName(QStringLiteral("toolbarOverflowMenu"));
    button_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &ToolbarOverflow::fillMenu);
    button_->hide();
    row_->insertWidget(buttonIndex, button_);
}

void ToolbarOverflow::setWanted(QWidget* item, bool wanted) {
    if (wanted_[item] == wanted) return;
    wanted_[item] = wanted;
    fit();
}

bool ToolbarOverflow::isWanted(QWidget* item) const {
    const auto found = wanted_.find(item);
    return found != wanted_.end() && found->second;
}

std::vector<QWidget*> ToolbarOverflow::overflowed() const {
    return overflowed_;
}

namespace {

// A fixed-size widget (a separator) has no size hint of its own, only its fixed size.
int widthOf(QWidget* widget) {
    // A widget not shown yet has no style sheet applied, and its size would be the plain
    // style's.
    widget->ensurePolished();
    return widget->sizeHint().expandedTo(widget->minimumSize()).width();
}

}  // namespace

void ToolbarOverflow::setDensity(int density) {
    if (toolbar_->property("density").toInt() == density) return;
    toolbar_->setProperty("density", density);
    for (auto* widget : toolbar_->findChildren<QWidget*>()) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    row_->invalidate();
}

int ToolbarOverflow::rowWidth(const std::vector<QWidget*>& wanted, int fixedWidth) const {
    int all = fixedWidth;
    for (QWidget* item : wanted) all += row_->spacing() + widthOf(item);
    return all;
}

void ToolbarOverflow::fit() {
    const QMargins margins = row_->contentsMargins();
    const int spacing = row_->spacing();
    const int available = toolbar_->width() - margins.left() - margins.right();
    // What always stays: the widgets of the row that are not movable (the name, the status).
    auto fixedWidth = [&]() {
        int fixed = 0;
        int count = 0;
        for (int i = 0; i < row_->count(); ++i) {
            QWidget* widget = row_->itemAt(i)->widget();
            if (widget == nullptr || widget == button_ || widget->isHidden()) continue;
            if (std::find(items_.begin(), items_.end(), widget) != items_.end()) continue;
            fixed += widthOf(widget);
            ++count;
        }
        return fixed + spacing * std::max(0, count - 1);
    };
    std::vector<QWidget*> wanted;
    for (QWidget* item : items_) {
        if (isWanted(item)) wanted.push_back(item);
    }

    // Tighter steps first, for a system face much wider than Arial; the menu only when even
    // the tightest row does not fit.
    int density = 0;
    setDensity(density);
    while (rowWidth(wanted, fixedWidth()) > available && density < MAX_DENSITY)
        setDensity(++density);
    const int fixed = fixedWidth();

    std::size_t shown = wanted.size();
    if (rowWidth(wanted, fixed) > available) {
        // Room for the "»" button, then as many items from the left as fit beside it.
        int used = fixed + spacing + widthOf(button_);
        shown = 0;
        while (shown < wanted.size() && used + spacing + widthOf(wanted[shown]) <= available) {
            used += spacing + widthOf(wanted[shown]);
            ++shown;
        }
        // A separator never ends the row.
        while (shown > 0 && qobject_cast<QPushButton*>(wanted[shown - 1]) == nullptr) --shown;
    }
    for (QWidget* item : items_) {
        if (!isWanted(item)) item->hide();
    }
    overflowed_.clear();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        wanted[i]->setVisible(i < shown);
        if (i >= shown) overflowed_.push_back(wanted[i]);
    }
    button_->setVisible(!overflowed_.empty());
}

void ToolbarOverflow::fillMenu() {
    menu_->clear();
    for (QWidget* item : overflowed_) {
        auto* button = qobject_cast<QPushButton*>(item);
        if (button == nullptr) {
            if (!menu_->isEmpty()) menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(button->text());
        action->setObjectName(button->objectName());
        action->setEnabled(button->isEnabled());
        // Queued: the menu closes first, so a dialog or a question it opens is not under it.
        connect(action, &QAction::triggered, button, &QPushButton::click, Qt::QueuedConnection);
    }
}

}  // namespace voltaro
