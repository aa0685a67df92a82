#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;

namespace voltaro {

// A board's serial output: a heading row ("Serial Monitor", with room for more buttons at its
// right) over a 96-pixel box that lists the lines oldest first, or "No output yet." while
// there are none. New lines never move the box's scroll position.
class SerialMonitor : public QWidget {
    Q_OBJECT
  public:
    static constexpr int BOX_HEIGHT = 96;
    static constexpr const char* EMPTY_TEXT = "No output yet.";

    explicit SerialMonitor(QWidget* parent = nullptr);

    void setLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& lines() const { return lines_; }
    // The rows the box lists (empty while it shows the empty text).
    QStringList shownLines() const;
    bool showsEmptyText() const;

    // The heading row: its label first, then a stretch; buttons added after the stretch sit
    // at the right end (for instance a plot button).
    QHBoxLayout* headingRow() const { return headingRow_; }
    QPlainTextEdit* box() const { return box_; }

  private:
    std::vector<std::string> lines_;
    QHBoxLayout* headingRow_ = nullptr;
    QLabel* empty_ = nullptr;
    QPlainTextEdit* box_ = nullptr;
};

}  // namespace voltaro
