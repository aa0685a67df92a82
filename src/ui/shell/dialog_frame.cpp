/*
 * Shows a dialog as a child widget that dims and covers its whole parent window, with the box on
 * top. openDialog closes sibling dialogs, asks the factory for content, places the box and takes
 * the focus; closeDialog deletes the content and gives the focus back. An application-wide event
 * filter, installed while the dialog is open, keeps keys from the widgets behind. Further filters
 * on the parent window and the content lead to placeBox, which does all the sizing.
 */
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
#include <QTimer>
#include <QVBoxLayout>

namespace voltaro {

namespace {
// Used for the layout's margins and again in placeBox's sums, which would measure wrongly if the
// two differed.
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
        // The content takes the viewport's width and scrolls only up and down, which is why
        // placeBox can measure its height at the box's inner width.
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

    // Stays installed while the dialog is closed, so window must not be null; eventFilter ignores
    // resizes until the dialog opens.
    window->installEventFilter(this);
    hide();
}

// The frame may be destroyed while still open; removing a filter that is not installed does
// nothing.
DialogFrame::~DialogFrame() {
    qApp->removeEventFilter(this);
}

// The factory runs on each opening, because closeDialog deletes what it made. One that returns
// null adds nothing to the body.
void DialogFrame::setContentFactory(ContentFactory factory) {
    factory_ = std::move(factory);
}

// The property gives the button the same style rules as "Close"; buttons line up to the left of it
// in the order they are added.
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
    if (content_) content_->installEventFilter(this);
    // Read after the siblings have closed: closing gave the focus back, so this is not a widget of
    // the dialog being replaced.
    opener_ = QApplication::focusWidget();
    // placeBox reads the frame's size, so the frame must cover the window first; doing both before
    // show() avoids a visible jump.
    setGeometry(parentWidget()->rect());
    placeBox(true);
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
            // takeWidget hands over ownership and leaves the scroll area ready for the next
            // opening. The content is deleted at once, so code in it that calls closeDialog must
            // not use its own members afterwards.
            delete scroll->takeWidget();
        } else {
            delete content_.data();
        }
    }
    // Focus goes back where it was before the dialog opened (the toolbar button that opened
    // it from the keyboard, or the canvas), so Tab and Space go on working.
    if (opener_ && opener_->isVisible() && opener_->isEnabled()) {
        opener_->setFocus(Qt::OtherFocusReason);
    } else if (parentWidget()) {
        parentWidget()->setFocus(Qt::OtherFocusReason);
    }
    opener_ = nullptr;
    // Sent last, when the content is gone and the focus restored, so a handler may open a dialog
    // again.
    emit closed();
}

void DialogFrame::refit() {
    if (isOpen()) placeBox(false);
}

void DialogFrame::scheduleRefit() {
    // Many layout requests arrive together (a rebuilt list, a restyle); one fit follows them,
    // after the layouts have settled.
    if (refitPending_) return;
    refitPending_ = true;
    // With this as context, the call is dropped if the frame is destroyed first.
    QTimer::singleShot(0, this, [this]() {
        refitPending_ = false;
        refit();
    });
}

int DialogFrame::contentHeight(int width) const {
    if (!content_) return 0;
    // Style sheet fonts and pending layout changes must be in effect before measuring, or the
    // hints would be out of date.
    content_->ensurePolished();
    if (QLayout* layout = content_->layout()) layout->activate();
    const int hinted = content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                                     : content_->sizeHint().height();
    // The largest wins: a hint of 120 with a minimum height of 200 gives 200, so the content is
    // not squeezed.
    return std::max({hinted, content_->minimumSizeHint().height(), content_->minimumHeight()});
}

void DialogFrame::placeBox(bool centre) {
    const QSize area = size();
    const int width = std::min(geometry_.width, std::max(0, area.width() - 2 * WINDOW_MARGIN));
    box_->setFixedWidth(width);
    const int inner = width - 2 * BOX_PADDING;
    // The content's height at the width it will have, measured from the content itself: the
    // box's own size hint is taken before wrapped text knows its width, and a scroll area
    // reports no natural height at all.
    const int header = boxLayout_->itemAt(0)->sizeHint().height();
    // The header row must stay the first item of boxLayout_. With a header of 24 and content of
    // 300 this gives 32 + 24 + 12 + 300 = 368.
    const int natural = 2 * BOX_PADDING + header + boxLayout_->spacing() + contentHeight(inner);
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
    // The margins bind the other limits too: in a window 100 high, 80 per cent is 80 but the room
    // is 68.
    height = std::min(height, room);
    box_->setMinimumHeight(0);
    box_->setMaximumHeight(QWIDGETSIZE_MAX);
    box_->setFixedHeight(height);
    const int x = (area.width() - width) / 2;
    int y = (area.height() - height) / 2;
    // In a window 600 high, a box at y = 116 that grows to 450 stays there, as the upper bound is
    // 600 - 16 - 450 = 134; at 500 the bound is 84 and the box moves up to it.
    if (!centre) {
        // While open the top edge stays put, so "Close" never moves under the pointer; only a
        // box that would leave the window moves up.
        y = std::clamp(box_->y(), WINDOW_MARGIN,
                       std::max(WINDOW_MARGIN, area.height() - WINDOW_MARGIN - height));
        if (height >= room) y = (area.height() - height) / 2;
    }
    box_->move(x, y);
}

bool DialogFrame::watchesLayoutOf(QObject* watched) const {
    return content_ && watched == content_.data();
}

// Parents are followed across window borders, so a popup that belongs to a widget in the frame
// counts as inside. Objects that are not widgets do not.
bool DialogFrame::isInside(QObject* object) const {
    for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
        if (widget == this) return true;
    }
    return false;
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isOpen()) {
        setGeometry(parentWidget()->rect());
        placeBox(true);
        return false;
    }
    // While open, the content's events arrive twice, through its own filter and the application's;
    // scheduleRefit merges them into one fit.
    if (watchesLayoutOf(watched) && isOpen() &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange ||
         event->type() == QEvent::FontChange)) {
        scheduleRefit();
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
            // Widgets in other top-level windows keep their keys. Accepting a ShortcutOverride
            // claims the key as ordinary input, so no shortcut fires for it.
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

// Qt passes Tab from a child up to its parents, so this override serves everything in the box.
// With nothing focused, current is null and the step limit is what ends a fruitless walk round the
// ring.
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
    // True even when nothing took the focus, so Tab counts as handled and goes no further.
    return true;
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Alpha 77 of 255 darkens the window behind by about 30 per cent.
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
}

// A press on the backdrop ends here and does not close the dialog.
void DialogFrame::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

// Keys the content leaves unhandled end here, Escape included.
void DialogFrame::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

}  // namespace voltaro
