#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>

class QPainter;

namespace voltaro {

// Soft shadows the way a 2-D canvas draws them: the shape's coverage, blurred with a
// Gaussian of sigma = blur / 2, in the shadow colour, under the shape. Rendering and
// blurring a mask is far slower than the shape itself, so the results are kept by shape,
// colour and radius; a steady frame only blits images.
class GlowCache {
  public:
    // Paints the glow of `logicalPath` (in the painter's untransformed coordinates) onto
    // `painter`, whose own transform is ignored; a high-density device gets an image at its
    // own resolution. strokeWidth 0 means the path is filled.
    void paintGlow(QPainter& painter, const QPainterPath& logicalPath, double strokeWidth,
                   const QColor& color, double blurRadius);

    int size() const { return static_cast<int>(images_.size()); }
    void clear() { images_.clear(); }

  private:
    struct Entry {
        QImage image;
        QPoint offset;  // where the image's top-left lies relative to the path's integer origin
    };

    QHash<QByteArray, Entry> images_;
};

// Blurs an 8-bit mask in place with three box passes each way (close to a Gaussian of the
// given sigma). Exposed for tests.
void blurAlphaMask(QImage& mask, double sigma);

}  // namespace voltaro
