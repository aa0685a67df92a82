#include "ui/editor/sketch_highlighter.h"

#include <QSet>

namespace voltaro {

namespace {

const QSet<QString>& keywords() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and later lookups cost no rebuilding.
    static const QSet<QString> words = {
        QStringLiteral("if"),       QStringLiteral("else"),      QStringLiteral("for"),
        QStringLiteral("while"),    QStringLiteral("do"),        QStringLiteral("return"),
        QStringLiteral("break"),    QStringLiteral("continue"),  QStringLiteral("switch"),
        QStringLiteral("case"),     QStringLiteral("default"),   QStringLiteral("const"),
        QStringLiteral("unsigned"), QStringLiteral("signed"),    QStringLiteral("static"),
        QStringLiteral("volatile"), QStringLiteral("true"),      QStringLiteral("false"),
        QStringLiteral("null"),     QStringLiteral("undefined"), QStringLiteral("NULL"),
        QStringLiteral("struct"),   QStringLiteral("sizeof"),    QStringLiteral("new")};
    return words;
}

const QSet<QString>& types() {
    // Matching is exact, case included: String is coloured as a type, string is not.
    static const QSet<QString> words = {
        QStringLiteral("void"),    QStringLiteral("int"),      QStringLiteral("long"),
        QStringLiteral("short"),   QStringLiteral("float"),    QStringLiteral("double"),
        QStringLiteral("byte"),    QStringLiteral("bool"),     QStringLiteral("boolean"),
        QStringLiteral("char"),    QStringLiteral("String"),   QStringLiteral("word"),
        QStringLiteral("uint8_t"), QStringLiteral("uint16_t"), QStringLiteral("uint32_t"),
        QStringLiteral("int8_t"),  QStringLiteral("int16_t"),  QStringLiteral("int32_t"),
        QStringLiteral("size_t")};
    return words;
}

// The board's constants, functions and objects (the sketch language's built-in names).
const QSet<QString>& builtins() {
    static const QSet<QString> words = [] {
        QSet<QString> set = {QStringLiteral("HIGH"),          QStringLiteral("LOW"),
                             QStringLiteral("INPUT"),         QStringLiteral("OUTPUT"),
                             QStringLiteral("INPUT_PULLUP"),  QStringLiteral("SSD1306_WHITE"),
                             QStringLiteral("SSD1306_BLACK"), QStringLiteral("VIN"),
                             QStringLiteral("GND"),           QStringLiteral("RST"),
                             QStringLiteral("AREF"),          QStringLiteral("pinMode"),
                             QStringLiteral("digitalWrite"),  QStringLiteral("digitalRead"),
                             QStringLiteral("analogRead"),    QStringLiteral("analogWrite"),
                             QStringLiteral("pulseIn"),       QStringLiteral("millis"),
                             QStringLiteral("delay"),         QStringLiteral("delayMicroseconds"),
                             QStringLiteral("Serial"),        QStringLiteral("display"),
                             QStringLiteral("setup"),         QStringLiteral("loop")};
        // Adds the pin names D0 to D13 and A0 to A7. Both loops include their upper bound, so that
        // makes 14 and 8 names; D14 and A8 stay uncoloured.
        for (int i = 0; i <= 13; ++i) set.insert(QStringLiteral("D%1").arg(i));
        for (int i = 0; i <= 7; ++i) set.insert(QStringLiteral("A%1").arg(i));
        return set;
    }();
    return words;
}

// Digits are left out here and allowed in isIdentifierPart, so 1abc starts as a number while abc1
// is one word.
bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Length of the number at i: decimal with an optional fraction, or hexadecimal, with any of
// the suffixes u, l and f.
int numberLength(QStringView line, int i) {
    const int n = static_cast<int>(line.size());
    int j = i;
    // The look-ahead at j + 1 is bounded first, so a lone 0 at the end of the line falls through
    // to the decimal branch.
    if (j + 1 < n && line[j] == QLatin1Char('0') &&
        (line[j + 1] == QLatin1Char('x') || line[j + 1] == QLatin1Char('X'))) {
        j += 2;
        // Hex digits are taken before suffixes, so an f here counts as a digit: 0xFFul gives 2 for
        // the prefix, 2 digits and 2 suffix letters, length 6.
        while (j < n && (line[j].isDigit() || QStringLiteral("abcdefABCDEF").contains(line[j])))
            ++j;
    } else {
        while (j < n && line[j].isDigit()) ++j;
        // A number may also begin with its point: for .5 the digit loop above takes nothing, then
        // the point and the 5 make length 2.
        if (j < n && line[j] == QLatin1Char('.')) {
            ++j;
            while (j < n && line[j].isDigit()) ++j;
        }
    }
    while (j < n && QStringLiteral("uUlLfF").contains(line[j])) ++j;
    // At least 1 when i stands on a digit or on a point followed by a digit, as the caller checks;
    // a length of 0 would keep its loop on the same character for ever.
    return j - i;
}

}  // namespace

// Spans come out from left to right without overlapping, because every branch moves i past what it
// has just coloured. The order of the tests matters: comments and quoted text are taken whole, so
// keywords and numbers inside them are never looked at.
std::vector<SyntaxSpan> sketchSyntaxSpans(QStringView line, bool& inComment) {
    std::vector<SyntaxSpan> spans;
    const int n = static_cast<int>(line.size());
    int i = 0;
    if (inComment) {
        const auto end = line.indexOf(QStringLiteral("*/"));
        const int stop = end < 0 ? n : static_cast<int>(end) + 2;
        spans.push_back({0, stop, SyntaxKind::Comment});
        inComment = end < 0;
        i = stop;
    } else {
        // A line whose first visible character is # is a preprocessor line up to any comment.
        int first = 0;
        while (first < n && line[first].isSpace()) ++first;
        if (first < n && line[first] == QLatin1Char('#')) {
            auto comment = line.indexOf(QStringLiteral("//"), first);
            const auto block = line.indexOf(QStringLiteral("/*"), first);
            // Whichever comment opener comes first ends the preprocessor part; -1 means that
            // opener is absent and must not win the comparison.
            if (block >= 0 && (comment < 0 || block < comment)) comment = block;
            const int stop = comment < 0 ? n : static_cast<int>(comment);
            spans.push_back({first, stop - first, SyntaxKind::Preprocessor});
            i = stop;
        }
    }
    while (i < n) {
        const QChar c = line[i];
        if (c == QLatin1Char('/') && i + 1 < n && line[i + 1] == QLatin1Char('/')) {
            spans.push_back({i, n - i, SyntaxKind::Comment});
            break;
        }
        if (c == QLatin1Char('/') && i + 1 < n && line[i + 1] == QLatin1Char('*')) {
            const auto end = line.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? n : static_cast<int>(end) + 2;
            spans.push_back({i, stop - i, SyntaxKind::Comment});
            inComment = end < 0;
            i = stop;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A backslash keeps the next character, so \" does not end the text.
            int j = i + 1;
            while (j < n && line[j] != c) j += line[j] == QLatin1Char('\\') ? 2 : 1;
            // The loop can stop at n, or at n + 1 when a backslash is the last character, so the
            // end is clamped to the line. Text without a closing quote is coloured to the end of
            // its line and does not run on into the next.
            const int stop = std::min(n, j + 1);
            spans.push_back({i, stop - i, SyntaxKind::String});
            i = stop;
            continue;
        }
        // Tested before identifiers. Digits inside a name never get here, because the identifier
        // branch consumes the whole word: D13 is one builtin span of length 3, not a D and a
        // number.
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && line[i + 1].isDigit())) {
            const int length = numberLength(line, i);
            spans.push_back({i, length, SyntaxKind::Number});
            i += length;
            continue;
        }
        if (isIdentifierStart(c)) {
            int j = i + 1;
            while (j < n && isIdentifierPart(line[j])) ++j;
            const QString word = line.mid(i, j - i).toString();
            if (keywords().contains(word)) {
                spans.push_back({i, j - i, SyntaxKind::Keyword});
            } else if (types().contains(word)) {
                spans.push_back({i, j - i, SyntaxKind::Type});
            } else if (builtins().contains(word)) {
                spans.push_back({i, j - i, SyntaxKind::Builtin});
            }
            // The word is skipped even when no set holds it; otherwise the tail of an unknown name
            // could be matched as a word of its own.
            i = j;
            continue;
        }
        ++i;
    }
    return spans;
}

// Starts with the light colours, so text is coloured sensibly until setColors is called.
SketchHighlighter::SketchHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document), colors_(editorColors("light")) {}

// The colours are baked into the formats already set on the text, so a new palette shows only
// after every line has been highlighted again.
void SketchHighlighter::setColors(const EditorColors& colors) {
    colors_ = colors;
    rehighlight();
}

void SketchHighlighter::highlightBlock(const QString& text) {
    // Qt reports -1 for the block before the first one, so comparing with 1 makes the document
    // start outside a comment.
    bool inComment = previousBlockState() == 1;
    const std::vector<SyntaxSpan> spans = sketchSyntaxSpans(text, inComment);
    for (const SyntaxSpan& span : spans) {
        QTextCharFormat format;
        switch (span.kind) {
            case SyntaxKind::Keyword:
                format.setForeground(colors_.keyword);
                format.setFontWeight(QFont::DemiBold);
                break;
            case SyntaxKind::Type:
                format.setForeground(colors_.type);
                break;
            case SyntaxKind::Number:
                format.setForeground(colors_.number);
                break;
            case SyntaxKind::String:
                format.setForeground(colors_.string);
                break;
            case SyntaxKind::Comment:
                format.setForeground(colors_.comment);
                format.setFontItalic(true);
                break;
            case SyntaxKind::Preprocessor:
                format.setForeground(colors_.preprocessor);
                break;
            case SyntaxKind::Builtin:
                format.setForeground(colors_.builtin);
                break;
        }
        setFormat(span.start, span.length, format);
    }
    setCurrentBlockState(inComment ? 1 : 0);
}

}  // namespace voltaro
