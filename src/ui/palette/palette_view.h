#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QScrollArea>

class QDrag;
class QLineEdit;

namespace voltaro {

// The drag data type a palette item offers; its value is the part's type key.
inline constexpr const char* COMPONENT_MIME_TYPE = "application/x-component-type";

// One draggable box of the palette.
class PaletteItem : public QLabel {
    Q_OBJECT
  public:
    PaletteItem(std::string type, const QString& label, QWidget* parent = nullptr);
    const std::string& type() const { return type_; }

  signals:
    void dragRequested(PaletteItem* item, QPoint grabPoint);
    // Enter or Space on the focused item: place the part without dragging.
    void placeRequested(const std::string& type);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::string type_;
    QPoint pressPos_;
    bool pressed_ = false;
};

// The component palette: a search field, then every category of the catalogue with its parts,
// dragged onto the canvas by type key or placed with Enter.
class PaletteView : public QScrollArea {
    Q_OBJECT
  public:
    static constexpr int WIDTH = 192;

    explicit PaletteView(QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    // Puts the keys into the search field, its text selected.
    void focusSearch();
    // Shows only the parts whose label or category holds the text (any case); all for none.
    void filter(const QString& text);
    // The items shown, in palette order.
    std::vector<PaletteItem*> shownItems() const;

  signals:
    // A part to place near the middle of the canvas's view, by its type key.
    void placeRequested(const std::string& type);

  public:
    // Runs a prepared drag. The default runs the platform's drag loop; tests that cannot run
    // one offscreen take the drag here instead.
    using DragRunner = std::function<void(QDrag* drag, Qt::DropActions allowed)>;
    void setDragRunner(DragRunner runner);

    PaletteItem* itemFor(const std::string& type) const;

  private:
    void startDrag(PaletteItem* item, QPoint grabPoint);
    DragRunner runDrag_;
    QLineEdit* search_ = nullptr;
    // Each category's title with its items.
    std::vector<std::pair<QLabel*, std::vector<PaletteItem*>>> sections_;
};

}  // namespace voltaro
