#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>

#include <string_view>
#include <vector>

#include "model/drawing/surface.h"

namespace voltaro {

// Laid-out texts by font and content. A frame draws the same few hundred labels again and
// again; laying each out once and drawing it as static text keeps text off the frame's
// critical path.
class TextLayoutCache {
  public:
    struct Layout {
        QStaticText text;
        double width = 0;
        double ascent = 0;
        double descent = 0;
    };

    const QFont& font(const Font& font);
    const Layout& layout(const Font& font, std::string_view text);

    int size() const { return static_cast<int>(layouts_.size()); }

  private:
    struct CachedFont {
        Font key;
        QFont font;
    };
    std::vector<CachedFont> fonts_;
    QHash<QByteArray, Layout> layouts_;
};

}  // namespace voltaro
