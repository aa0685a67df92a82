#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace voltaro {

class CanvasView;

// The canvas area: the canvas view fills it, with a small zoom control in its bottom-right
// corner ("−", the zoom in per cent, "+", "Fit" and "100 %").
class CanvasFit : public QWidget {
    Q_OBJECT
  public:
    explicit CanvasFit(QWidget* parent = nullptr);
    // Takes the view as its child.
    void setCanvas(CanvasView* canvas);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    QToolButton* fitButton() const { return fit_; }
    QToolButton* actualSizeButton() const { return actualSize_; }
    QString zoomText() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();
    void showZoom(double zoom);
    CanvasView* canvas_ = nullptr;
    QWidget* corner_ = nullptr;
    QLabel* zoom_ = nullptr;
    QToolButton* fit_ = nullptr;
    QToolButton* actualSize_ = nullptr;
};

}  // namespace voltaro
