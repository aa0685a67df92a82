/*
 * Gives dialogs their colours, text styles and a scroll area that sizes itself to its content.
 * Colours take two ways: fixed ones are adapted to the active panel when asked for, while text
 * roles are stored as widget properties for the theme's style sheet to match. Adapted colours are
 * computed once per call, so a widget that uses them has to be restyled after a theme change,
 * which followTheme arranges. The scroll area reports a new natural height when its content's
 * layout changes.
 */
#include "ui/dialogs/dialog_style.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/shell/dialog_frame.h"

#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro {

QColor onPanel(const QColor& fixed) {
    // The fixed colours were picked against the light panel; an unknown key shows it too.
    if (!isThemeKey(activeTheme()) || activeTheme() == "light") return fixed;
    const ThemeColors& colors = activeThemeColors();
    return readableColor(fixed, colors.panelBg, colors.foreground);
}

QColor onPanel(const char* fixedHex) {
    return onPanel(QColor(QString::fromLatin1(fixedHex)));
}

QString cssColor(const QColor& color) {
    return color.name(QColor::HexRgb);
}

QString panelTextStyle(const char* fixedHex, int pixelSize) {
    // With "#ff0000" and 12 in the light theme this gives "color: #ff0000; font-size: 12px;".
    return QStringLiteral("color: %1; font-size: %2px;")
        .arg(cssColor(onPanel(fixedHex)))
        .arg(pixelSize);
}

void setTextStyle(QWidget* label, const char* role, int pixelSize, const char* weight,
                  bool italic) {
    // A null role or weight is stored as an empty string, so a later call also clears what an
    // earlier one set.
    label->setProperty("textRole", QString::fromLatin1(role ? role : ""));
    label->setProperty("textSize", QString::number(pixelSize));
    label->setProperty("textWeight", QString::fromLatin1(weight ? weight : ""));
    label->setProperty("textItalic", italic);
    if (label->style()) {
        // Qt doesn't re-evaluate style-sheet property selectors when a property changes. Without
        // this repolish, a label that was already styled would keep its old look.
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
}

QVBoxLayout* plainColumn(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

FittedScrollArea::FittedScrollArea(int minHeight, int maxHeight, QWidget* parent)
    : QScrollArea(parent), minHeight_(minHeight), maxHeight_(maxHeight) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setProperty("themeRole", "plainScroll");
}

QSize FittedScrollArea::sizeHint() const {
    QSize hint = QScrollArea::sizeHint();
    // The height is worked out for the current width, because wrapped text grows taller as the
    // area gets narrower.
    if (widget()) hint.setHeight(heightForWidth(width()));
    return hint;
}

bool FittedScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // QScrollArea::setWidget installs this filter on the content, so its layout requests arrive
    // here. updateGeometry then makes the layout around the area ask for the size again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

int FittedScrollArea::heightForWidth(int width) const {
    QWidget* inner = widget();
    if (!inner) return minHeight_;
    const int innerWidth = std::max(1, width - 2 * frameWidth());
    const int height =
        inner->hasHeightForWidth() ? inner->heightForWidth(innerWidth) : inner->sizeHint().height();
    // With limits of 48 and 120 and no frame, content of 30 pixels gives 48, 90 stays 90, and 200
    // gives 120 and scrolls.
    return std::clamp(height + 2 * frameWidth(), minHeight_, maxHeight_);
}

QSize FittedScrollArea::minimumSizeHint() const {
    return {QScrollArea::minimumSizeHint().width(), std::min(minHeight_, sizeHint().height())};
}

void refitDialogOf(QWidget* widget) {
    for (QWidget* up = widget; up; up = up->parentWidget()) {
        if (auto* frame = qobject_cast<DialogFrame*>(up)) {
            // After the pending layout requests, so that new children have their sizes.
            QTimer::singleShot(0, frame, [frame]() { frame->refit(); });
            return;
        }
    }
}

namespace {

void setThemeText(QWidget* widget) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, activeThemeColors().foreground);
    widget->setPalette(colours);
}

// Polishing under a style sheet resets the palette; set the text colour again after it.
class ThemeTextKeeper : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
            setThemeText(static_cast<QWidget*>(watched));
        }
        // False lets the widget handle the event as usual; the keeper just reacts to it.
        return false;
    }
};

}  // namespace

void useThemeText(QWidget* widget) {
    if (!widget->findChild<ThemeTextKeeper*>(QString(), Qt::FindDirectChildrenOnly)) {
        widget->installEventFilter(new ThemeTextKeeper(widget));
    }
    // The event filter acts on later polishing, so the colour for the present has to be set here.
    setThemeText(widget);
}

void followTheme(QWidget* widget, std::function<void()> restyle) {
    restyle();
    // The widget is the connection's context, so the connection ends with it. Whatever restyle
    // captures must live as long as the widget, and calling this twice on one widget makes two
    // connections.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, widget,
                     [restyle]() { restyle(); });
}

}  // namespace voltaro
