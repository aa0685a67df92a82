#pragma once
// Small pieces the dialogs share: fixed colours made readable on the active theme's panel,
// and the restyling that follows every applyTheme.

#include <functional>

#include <QColor>
#include <QScrollArea>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace voltaro {

// A fixed text or outline colour drawn straight on the dialog box. The light colours keep it
// exactly; in a dark theme a colour below 3:1 against the panel gives way to the foreground.
QColor onPanel(const QColor& fixed);
QColor onPanel(const char* fixedHex);
// The colour as a style-sheet value, "#rrggbb".
QString cssColor(const QColor& color);
// A label's sheet: a fixed colour made readable on the panel (onPanel) at a pixel size.
QString panelTextStyle(const char* fixedHex, int pixelSize);

// Styles a label by the theme's text roles ("muted", "secondary", "strong", "faint", "error",
// "success"; empty for the panel's own text colour), at a pixel size (11, 12 or 14) and an
// optional weight ("medium", "semibold") or italic. The colours live in the theme.
void setTextStyle(QWidget* label, const char* role, int pixelSize, const char* weight = nullptr,
                  bool italic = false);

// A column on widget without margins, its items spacing pixels apart.
QVBoxLayout* plainColumn(QWidget* widget, int spacing);

// A vertically scrolling area as tall as its content wants (at most maxHeight), that may
// shrink to minHeight when the dialog box has less room. Transparent over the panel.
class FittedScrollArea : public QScrollArea {
  public:
    explicit FittedScrollArea(int minHeight = 48, int maxHeight = QWIDGETSIZE_MAX,
                              QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    // A change of the content's layout changes this area's natural height too.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int minHeight_;
    int maxHeight_;
};

// Asks the dialog frame around widget, if any, to fit its box to the content again. The frame
// follows its content's layout by itself; this is only for content that changes size without
// a layout request.
void refitDialogOf(QWidget* widget);

// Gives the widget's own text (a tick box's label, say) the theme's foreground while the rest
// of it, such as the tick on its white square, keeps its colours; also after later polishing.
// Call it again after each applyTheme.
void useThemeText(QWidget* widget);

// Calls restyle now and after every applyTheme while the widget lives.
void followTheme(QWidget* widget, std::function<void()> restyle);

}  // namespace voltaro
