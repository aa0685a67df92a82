/*
 * Draws a sliding window of points with a fixed ring of chart lines that are reused as the window
 * moves on. Points are numbered by ordinals that keep counting while old ones drop out, so a piece
 * keeps its number and its slot for as long as it is shown. show compares each slot's stored index
 * and ends with what it should hold and refills only those that differ; clear forgets them, and
 * points puts the slots back in order.
 */
#include "ui/plots/chunked_line.h"

#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <map>

namespace voltaro {

namespace {

// Enough slots for every piece that SERIAL_PLOT_POINTS points can touch at once.
constexpr std::size_t SLOTS = SERIAL_PLOT_POINTS / ChunkedLine::PIECE_POINTS + 2;

// The chart takes ownership of the line. It must hold the line before axes can be attached and
// before its legend has a marker to hide.
QLineSeries* addLine(QChart& chart, QValueAxis& x, QValueAxis& y, bool inLegend) {
    auto* line = new QLineSeries;
    chart.addSeries(line);
    line->attachAxis(&x);
    line->attachAxis(&y);
    if (!inLegend) {
        for (QLegendMarker* marker : chart.legend()->markers(line)) marker->setVisible(false);
    }
    return line;
}

}  // namespace

ChunkedLine::ChunkedLine(QChart& chart, QValueAxis& x, QValueAxis& y, const QString& name) {
    legend_ = addLine(chart, x, y, true);
    legend_->setName(name);
    pieces_.resize(SLOTS);
    for (Piece& piece : pieces_) piece.line = addLine(chart, x, y, false);
}

void ChunkedLine::show(const SerialSeries& series) {
    if (series.points.empty()) {
        clear();
        return;
    }
    const std::uint64_t firstOrdinal = series.dropped;
    const std::uint64_t lastOrdinal = series.dropped + series.points.size() - 1;
    const std::uint64_t firstPiece = firstOrdinal / PIECE_POINTS;
    const std::uint64_t lastPiece = lastOrdinal / PIECE_POINTS;
    for (std::size_t slot = 0; slot < pieces_.size(); ++slot) {
        Piece& piece = pieces_[slot];
        // The one piece in [firstPiece, lastPiece] that belongs to this slot, if any.
        const std::uint64_t offset = (slot + SLOTS - firstPiece % SLOTS) % SLOTS;
        // With 12 slots and firstPiece 14, slot 2 gets offset 0 and piece 14, while slot 1 gets
        // offset 11 and piece 25.
        const std::uint64_t index = firstPiece + offset;
        if (index > lastPiece) {
            if (piece.index) {
                piece.line->clear();
                piece.index.reset();
            }
            continue;
        }
        const std::uint64_t first = std::max(index * PIECE_POINTS, firstOrdinal);
        // The end is inclusive and reaches the next piece's first point: piece 2 covers ordinals
        // 100 to 150 and piece 3 starts at 150.
        const std::uint64_t last = std::min((index + 1) * PIECE_POINTS, lastOrdinal);
        // Only ordinals are compared, not values, so a point must not change once shown. Another
        // series with the same numbering needs clear() first.
        if (piece.index == index && piece.first == first && piece.last == last) continue;
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(last - first + 1));
        for (std::uint64_t ordinal = first; ordinal <= last; ++ordinal) {
            const SerialPoint& point =
                series.points[static_cast<std::size_t>(ordinal - firstOrdinal)];
            points.append(QPointF(point.tMs / 1000.0, point.value));
        }
        piece.line->replace(points);
        piece.index = index;
        piece.first = first;
        piece.last = last;
    }
}

void ChunkedLine::clear() {
    for (Piece& piece : pieces_) {
        if (!piece.index) continue;
        piece.line->clear();
        piece.index.reset();
    }
}

void ChunkedLine::setColor(const QColor& color) {
    color_ = color;
    const QPen pen(color, 1);
    // The legend line has no points, but its pen gives the legend marker its colour.
    legend_->setPen(pen);
    for (Piece& piece : pieces_) piece.line->setPen(pen);
}

QList<QPointF> ChunkedLine::points() const {
    // Slot order stops being age order once the ring wraps, so the map sorts the pieces by their
    // number.
    std::map<std::uint64_t, const Piece*> shown;
    for (const Piece& piece : pieces_) {
        if (piece.index) shown.emplace(*piece.index, &piece);
    }
    QList<QPointF> points;
    for (const auto& [index, piece] : shown) {
        const QList<QPointF> own = piece->line->points();
        // Each piece starts on the point the one before it ended with.
        const qsizetype skip = points.isEmpty() ? 0 : 1;
        for (qsizetype k = skip; k < own.size(); ++k) points.append(own[k]);
    }
    return points;
}

}  // namespace voltaro
