#pragma once

#include <vector>

#include <QStringView>
#include <QSyntaxHighlighter>

#include "ui/shell/editor_colors.h"

namespace voltaro {

enum class SyntaxKind { Keyword, Type, Number, String, Comment, Preprocessor, Builtin };

struct SyntaxSpan {
    int start = 0;
    int length = 0;
    SyntaxKind kind = SyntaxKind::Keyword;
    bool operator==(const SyntaxSpan&) const = default;
};

// The highlighted pieces of one line of a sketch. inComment says whether the line starts
// inside a /* */ comment and is left saying whether the next one does.
std::vector<SyntaxSpan> sketchSyntaxSpans(QStringView line, bool& inComment);

// Colours a sketch document: keywords, types, numbers, texts, comments, preprocessor lines
// and the board's built-in names, in the active theme's editor colours.
class SketchHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    explicit SketchHighlighter(QTextDocument* document);
    void setColors(const EditorColors& colors);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    EditorColors colors_;
};

}  // namespace voltaro
