/*
 * Keeps fonts and prepared static texts so that drawing the same label again costs a lookup
 * instead of a layout. A layout request builds a byte key from the font and the text, and on a
 * miss asks the font list for the matching QFont, measures the text and stores the result. Both
 * stores are bounded by being emptied in one go when full. Returned references point into those
 * stores, so use them before the next call that may add an entry.
 */
#include "ui/canvas/text_layout_cache.h"

#include <QFontMetricsF>

#include <cmath>
#include <cstring>

namespace voltaro {
namespace {

constexpr int MAX_CACHED_LAYOUTS = 2048;

QFont makeFont(const Font& font) {
    QFont qfont;
    if (font.family == FontFamily::Monospace) {
        qfont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Menlo"),
                           QStringLiteral("Consolas"), QStringLiteral("monospace")});
        qfont.setStyleHint(QFont::Monospace);
    } else {
        qfont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                           QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        qfont.setStyleHint(QFont::SansSerif);
    }
    // Whole pixel sizes render crisply and keep one glyph cache per size.
    const double size = std::isfinite(font.pixelSize) ? font.pixelSize : 10;
    // A size of 12.6 becomes 13, 0.2 rounds to 0 and is raised to 1, and an infinite size has
    // already become 10.
    qfont.setPixelSize(std::clamp(static_cast<int>(std::lround(size)), 1, 512));
    qfont.setBold(font.bold);
    return qfont;
}

}  // namespace

const QFont& TextLayoutCache::font(const Font& font) {
    for (const CachedFont& cached : fonts_)
        if (cached.key == font) return cached.font;
    if (fonts_.size() >= 64) fonts_.clear();
    fonts_.push_back(CachedFont{font, makeFont(font)});
    return fonts_.back().font;
}

const TextLayoutCache::Layout& TextLayoutCache::layout(const Font& font, std::string_view text) {
    QByteArray key;
    key.reserve(static_cast<qsizetype>(text.size() + 16));
    const double size = font.pixelSize;
    // The size's bytes and two one-letter tags form a prefix of fixed length, so the text after it
    // can't be mistaken for part of the font.
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(font.bold ? 'b' : 'n');
    key.append(font.family == FontFamily::Monospace ? 'm' : 's');
    key.append(text.data(), static_cast<qsizetype>(text.size()));

    auto found = layouts_.find(key);
    if (found != layouts_.end()) return *found;

    // Clearing happens before the insert, so the reference returned below points at an entry that
    // is still there.
    if (layouts_.size() >= MAX_CACHED_LAYOUTS) layouts_.clear();
    const QFont& qfont = this->font(font);
    const QFontMetricsF metrics(qfont);
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    Layout layout;
    layout.text.setText(qtext);
    layout.text.setTextFormat(Qt::PlainText);
    layout.text.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.text.prepare(QTransform(), qfont);
    layout.width = metrics.horizontalAdvance(qtext);
    layout.ascent = metrics.ascent();
    layout.descent = metrics.descent();
    return *layouts_.insert(key, std::move(layout));
}

}  // namespace voltaro
