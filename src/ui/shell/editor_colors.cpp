/*
 * Holds one row of editor colours per theme key and turns a row into style rules for the sketch
 * editor and serial monitor. editorColors finds the row; editorStyleSheet uses only its background
 * and text, and the other colours reach callers through the row itself. The table is built on
 * first use and never changes, so a returned reference stays good until the program ends.
 */
#include "ui/shell/editor_colors.h"

#include <map>
#include <string>

namespace voltaro {

namespace {

// Takes 0xRRGGBB: fromRgb ignores the alpha byte and makes the colour opaque.
QColor rgb(QRgb value) {
    return QColor::fromRgb(value);
}

// Light keeps the white fields of the window; the dark themes get an editor face of their
// own, as sketch IDEs do, with text colours picked to read on it.
const std::map<std::string, EditorColors, std::less<>>& editorTable() {
    // Values fill EditorColors by position, so reordering its fields shifts the meaning of every
    // row.
    static const std::map<std::string, EditorColors, std::less<>> table = {
        {"light",
         {rgb(0xffffff), rgb(0x1e2939), rgb(0xf3f4f6), rgb(0x4a5565), rgb(0x7c3aed), rgb(0x0369a1),
          rgb(0xb45309), rgb(0x15803d), rgb(0x6a7282), rgb(0xbe185d), rgb(0x0e7490),
          rgb(0xe40014)}},
        {"dark",
         {rgb(0x111111), rgb(0xededed), rgb(0x171717), rgb(0x9ca3af), rgb(0xc4b5fd), rgb(0x7dd3fc),
          rgb(0xfdba74), rgb(0x86efac), rgb(0x9ca3af), rgb(0xf9a8d4), rgb(0x67e8f9),
          rgb(0xff6467)}},
        {"midnight",
         {rgb(0x070a16), rgb(0xcbd5f5), rgb(0x0a0e1f), rgb(0x8b9bc8), rgb(0xc4b5fd), rgb(0x7dd3fc),
          rgb(0xfdba74), rgb(0x86efac), rgb(0x8b9bc8), rgb(0xf9a8d4), rgb(0x67e8f9),
          rgb(0xff6467)}},
        {"cyber",
         {rgb(0x050505), rgb(0x39ff14), rgb(0x0a0a0a), rgb(0x1fa80a), rgb(0xff4dff), rgb(0x00e5ff),
          rgb(0xffe600), rgb(0xb8ff9f), rgb(0x8a8a8a), rgb(0xff9e3d), rgb(0x7df9ff),
          rgb(0xff3b3b)}},
    };
    return table;
}

QString hex(const QColor& color) {
    return color.name(QColor::HexRgb);
}

}  // namespace

const EditorColors& editorColors(std::string_view themeKey) {
    const auto& table = editorTable();
    const auto found = table.find(themeKey);
    // The light row must stay in the table: its lookup is dereferenced unchecked.
    return found != table.end() ? found->second : table.find("light")->second;
}

QString editorStyleSheet(const EditorColors& c) {
    return QStringLiteral(
               "QPlainTextEdit[sketchRole=\"editor\"] { background-color: %1; color: %2;"
               " selection-background-color: #3b82f6; selection-color: #ffffff; }\n"
               "*[sketchRole=\"serial\"] { background-color: %1; }\n"
               "QPlainTextEdit[sketchRole=\"serialLines\"] { color: %2; }\n")
        .arg(hex(c.background), hex(c.text));
}

}  // namespace voltaro
