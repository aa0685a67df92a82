#pragma once

#include <QWidget>

namespace voltaro {

class CanvasView;

// The canvas area: holds the canvas view centred with 24 pixels of room around it and scales
// the 960 x 640 drawing uniformly to the space there is, so the whole canvas shows at the
// default window size and any larger one. Below MIN_SCALE it stops shrinking and asks for
// more room instead (the scroll area around it then scrolls).
class CanvasFit : public QWidget {
    Q_OBJECT
  public:
    static constexpr int MARGIN = 24;
    static constexpr double MIN_SCALE = 0.5;

    explicit CanvasFit(QWidget* parent = nullptr);
    // Takes the view as its child.
    void setCanvas(CanvasView* canvas);

    // The scale that fits the canvas into a widget of this size.
    static double fittingScale(QSize available);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();
    CanvasView* canvas_ = nullptr;
};

}  // namespace voltaro
