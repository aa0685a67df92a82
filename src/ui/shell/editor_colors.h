#pragma once

#include <string_view>

#include <QColor>
#include <QString>

namespace voltaro {

// The colours of the sketch editor and the serial monitor in a theme: their face, the line
// number gutter, and one colour per kind of sketch text the highlighter tells apart.
struct EditorColors {
    QColor background;
    QColor text;
    QColor gutterBackground;
    QColor gutterText;
    QColor keyword;
    QColor type;
    QColor number;
    QColor string;
    QColor comment;
    QColor preprocessor;
    QColor builtin;
    QColor error;  // the error line's mark and underline
};

// The light colours for a key that is not a theme.
const EditorColors& editorColors(std::string_view themeKey);

// Style rules for the editor and serial monitor faces in these colours.
QString editorStyleSheet(const EditorColors& colors);

}  // namespace voltaro
