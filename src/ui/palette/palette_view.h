#pragma once

#include <functional>
#include <string>

#include <QLabel>
#include <QScrollArea>

class QDrag;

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

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::string type_;
    QPoint pressPos_;
    bool pressed_ = false;
};

// The component palette: every category of the catalogue with its parts, dragged onto the
// canvas by type key.
class PaletteView : public QScrollArea {
    Q_OBJECT
  public:
    static constexpr int WIDTH = 192;

    explicit PaletteView(QWidget* parent = nullptr);

    // Runs a prepared drag. The default runs the platform's drag loop; tests that cannot run
    // one offscreen take the drag here instead.
    using DragRunner = std::function<void(QDrag* drag, Qt::DropActions allowed)>;
    void setDragRunner(DragRunner runner);

    PaletteItem* itemFor(const std::string& type) const;

  private:
    void startDrag(PaletteItem* item, QPoint grabPoint);
    DragRunner runDrag_;
};

}  // namespace voltaro
