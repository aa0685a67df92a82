#pragma once

#include <map>
#include <vector>

#include <QObject>

class QHBoxLayout;
class QMenu;
class QToolButton;
class QWidget;

namespace voltaro {

// Keeps a toolbar row whole at any width: first in up to MAX_DENSITY tighter steps (the
// toolbar's "density" property, which the style sheet reads), then by moving the items that
// still do not fit, from the end, into a menu behind a "»" button at the row's right end,
// instead of squeezing or cutting them.
class ToolbarOverflow : public QObject {
    Q_OBJECT
  public:
    static constexpr int MAX_DENSITY = 2;

    // items: the row's movable widgets in order (buttons and separators); the button goes
    // into the row at buttonIndex.
    ToolbarOverflow(QWidget* toolbar, QHBoxLayout* row, std::vector<QWidget*> items,
                    int buttonIndex);

    // Whether an item belongs on the row at all (the Save button only without autosave).
    void setWanted(QWidget* item, bool wanted);
    bool isWanted(QWidget* item) const;
    // Shows what fits, from the left, and moves the rest into the menu.
    void fit();

    QToolButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }
    // The wanted items that are in the menu now, in row order.
    std::vector<QWidget*> overflowed() const;

  private:
    void fillMenu();
    void setDensity(int density);
    int rowWidth(const std::vector<QWidget*>& wanted, int fixedWidth) const;

    QWidget* toolbar_;
    QHBoxLayout* row_;
    std::vector<QWidget*> items_;
    std::map<QWidget*, bool> wanted_;
    std::vector<QWidget*> overflowed_;
    QToolButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace voltaro
