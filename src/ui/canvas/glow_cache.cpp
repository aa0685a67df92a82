/*
 * Turns a path into a tinted, blurred image and draws it at the path's place. paintGlow works in
 * device pixels: it builds a key from colour, blur, stroke width and shape, and on a miss
 * rasterises the coverage into an 8-bit mask, blurs it and tints it. The blur runs pairs of
 * horizontal and vertical box passes over a 16-bit copy of the mask. The image is stored with the
 * offset of its margin, so a hit goes straight to the final draw.
 */
#include "ui/canvas/glow_cache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace voltaro {
namespace {

constexpr int MAX_CACHED_GLOWS = 512;

// Widths of three box filters whose sum approximates a Gaussian of sigma.
std::vector<int> boxWidthsForGauss(double sigma) {
    constexpr int passes = 3;
    // ideal is the width three equal boxes would need for this variance. Widths are kept odd so
    // that each box centres on a sample. For sigma 4, ideal is 8.06, lower 7 and upper 9; m is
    // 1.5, which rounds to 2, so the widths are 7, 7 and 9.
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::vector<int> widths;
    for (int i = 0; i < passes; ++i) widths.push_back(i < lowerCount ? lower : upper);
    return widths;
}

// One box pass along `count` lines of `length` samples, `step` apart within a line and
// `lineStep` apart between lines. Samples outside the buffer count as transparent.
void boxPass(std::vector<std::uint16_t>& data, std::vector<std::uint16_t>& scratch, int count,
             int length, int step, int lineStep, int radius) {
    const int width = 2 * radius + 1;
    for (int line = 0; line < count; ++line) {
        const std::size_t base = static_cast<std::size_t>(line) * lineStep;
        // The line is copied first because the running sum still needs samples that the loop below
        // has already overwritten.
        for (int i = 0; i < length; ++i)
            scratch[i] = data[base + static_cast<std::size_t>(i) * step];
        std::uint32_t sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i) sum += scratch[i];
        for (int i = 0; i < length; ++i) {
            data[base + static_cast<std::size_t>(i) * step] =
                static_cast<std::uint16_t>((sum + width / 2) / width);
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < length) sum += scratch[enter];
            if (leave >= 0) sum -= scratch[leave];
        }
    }
}

}  // namespace

void blurAlphaMask(QImage& mask, double sigma) {
    if (sigma <= 0.0 || mask.isNull()) return;
    if (mask.format() != QImage::Format_Alpha8) mask = mask.convertToFormat(QImage::Format_Alpha8);
    const int w = mask.width();
    const int h = mask.height();
    std::vector<std::uint16_t> data(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) data[static_cast<std::size_t>(y) * w + x] = row[x];
    }
    std::vector<std::uint16_t> scratch(static_cast<std::size_t>(std::max(w, h)));
    for (int boxWidth : boxWidthsForGauss(sigma)) {
        const int radius = (boxWidth - 1) / 2;
        // A box of width 1 changes nothing; sigma 0.5 yields three of them, so such a mask stays
        // sharp.
        if (radius == 0) continue;
        boxPass(data, scratch, h, w, 1, w, radius);
        boxPass(data, scratch, w, h, w, 1, radius);
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = static_cast<uchar>(
                std::min<std::uint16_t>(255, data[static_cast<std::size_t>(y) * w + x]));
    }
}

void GlowCache::paintGlow(QPainter& painter, const QPainterPath& logicalPath, double strokeWidth,
                          const QColor& color, double blurRadius) {
    if (logicalPath.isEmpty() || color.alpha() == 0) return;
    // On a high-density screen the image is made at the screen's own resolution.
    const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPainterPath devicePath =
        dpr == 1.0 ? logicalPath : QTransform::fromScale(dpr, dpr).map(logicalPath);
    const double blur = blurRadius * dpr;
    strokeWidth *= dpr;
    const double sigma = std::max(0.0, blur) / 2.0;
    const QRectF bounds = devicePath.boundingRect();
    // floor leaves the fraction of a pixel in the key: left edges at 10.3 and 50.3 both store 1
    // quarter, while 10.6 stores 2.
    const QPointF origin(std::floor(bounds.left()), std::floor(bounds.top()));

    // The key holds the path relative to its whole-pixel origin (to a quarter pixel), so the
    // same shape anywhere on the canvas shares one image.
    QByteArray key;
    key.reserve(32 + devicePath.elementCount() * 9);
    auto put = [&key](std::int32_t v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(static_cast<std::int32_t>(color.rgba()));
    put(static_cast<std::int32_t>(std::lround(sigma * 8)));
    put(static_cast<std::int32_t>(std::lround(strokeWidth * 8)));
    for (int i = 0; i < devicePath.elementCount(); ++i) {
        const QPainterPath::Element e = devicePath.elementAt(i);
        key.append(static_cast<char>(e.type));
        put(static_cast<std::int32_t>(std::lround((e.x - origin.x()) * 4)));
        put(static_cast<std::int32_t>(std::lround((e.y - origin.y()) * 4)));
    }

    auto found = images_.find(key);
    if (found == images_.end()) {
        // Room for the blur to fade out. A fill with sigma 4 gets 14 pixels, while its boxes of 7,
        // 7 and 9 reach 3 + 3 + 4 = 10.
        const int margin = static_cast<int>(std::ceil(3.0 * sigma + strokeWidth / 2.0)) + 2;
        const int w = static_cast<int>(std::ceil(bounds.right() - origin.x())) + 2 * margin;
        const int h = static_cast<int>(std::ceil(bounds.bottom() - origin.y())) + 2 * margin;
        QImage mask(std::max(w, 1), std::max(h, 1), QImage::Format_Alpha8);
        // A new QImage has undefined contents, and coverage has to start from zero.
        mask.fill(0);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.translate(margin - origin.x(), margin - origin.y());
            if (strokeWidth > 0) {
                mp.strokePath(devicePath, QPen(Qt::black, strokeWidth, Qt::SolidLine, Qt::RoundCap,
                                               Qt::RoundJoin));
            } else {
                mp.fillPath(devicePath, Qt::black);
            }
        }
        blurAlphaMask(mask, sigma);

        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(color);
        {
            QPainter tp(&tinted);
            // DestinationIn keeps the fill colour and scales its alpha by the mask's, so the
            // colour's own alpha still counts.
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, mask);
        }
        tinted.setDevicePixelRatio(dpr);
        // Clearing comes before the insert, which then gives found a valid iterator for the draw
        // below.
        if (images_.size() >= MAX_CACHED_GLOWS) images_.clear();
        found = images_.insert(key, Entry{std::move(tinted), QPoint(-margin, -margin)});
    }

    painter.save();
    // The position is already in device pixels, so the transform is dropped and the division by
    // dpr turns it into the painter's units.
    painter.resetTransform();
    painter.drawImage(QPointF(origin.x() + found->offset.x(), origin.y() + found->offset.y()) / dpr,
                      found->image);
    painter.restore();
}

}  // namespace voltaro
