#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace voltaro {

struct CircuitState;

// A board's serial output: a heading row ("Serial Monitor", "Clear", with room for more
// buttons at its right) over a 96-pixel box that lists the lines oldest first, or "No output
// yet." while there are none. Like a terminal, the box follows new lines while it is scrolled
// to the bottom and stays where the reader scrolled to otherwise. Lines printed by an earlier
// sketch stay above a marker line. Under the box, a line input sends text to the board: Send
// or Enter hands the text and the chosen line ending to whoever listens (the board's receive
// buffer gets it at the next tick) and empties the field.
class SerialMonitor : public QWidget {
    Q_OBJECT
  public:
    static constexpr int BOX_HEIGHT = 96;
    static constexpr const char* EMPTY_TEXT = "No output yet.";
    static constexpr const char* RESTART_MARKER = "— sketch restarted —";

    struct LineEnding {
        const char* label;
        std::string_view suffix;
    };
    static constexpr std::array<LineEnding, 4> LINE_ENDINGS{{
        {"None", ""},
        {"LF", "\n"},
        {"CR", "\r"},
        {"CR LF", "\r\n"},
    }};
    static constexpr std::size_t DEFAULT_LINE_ENDING = 1;  // LF, as terminals send
    static constexpr const char* INPUT_PLACEHOLDER = "Message";

    explicit SerialMonitor(QWidget* parent = nullptr);

    // Shows the board's lines as the store has them. New lines (told apart by the store's
    // count of printed lines) are added under what is shown; a changed sketch puts the marker
    // line before the first line it prints.
    void showBoard(const CircuitState& state, const std::string& boardId);
    // Shows exactly these lines (as the board's whole list), with no marker.
    void setLines(const std::vector<std::string>& lines);
    // Empties the box; only lines printed afterwards are shown.
    void clear();
    const std::vector<std::string>& lines() const { return lines_; }
    // The rows the box lists (empty while it shows the empty text).
    QStringList shownLines() const;
    bool showsEmptyText() const;

    // The heading row: its label first, then a stretch; buttons added after the stretch sit
    // at the right end (for instance a plot button).
    QHBoxLayout* headingRow() const { return headingRow_; }
    QPlainTextEdit* box() const { return box_; }
    QLineEdit* inputField() const { return input_; }
    QComboBox* lineEndingBox() const { return ending_; }
    QPushButton* sendButton() const { return send_; }

  signals:
    // UTF-8 text with its line ending, never empty.
    void sendRequested(const std::string& text);

  private:
    void show(std::vector<std::string> rows);
    std::string pendingText() const;
    void send();
    void updateSendEnabled();

    std::vector<std::string> lines_;  // the rows shown, markers included
    std::optional<std::uint64_t> printed_;
    std::optional<std::string> code_;
    bool restartPending_ = false;
    QHBoxLayout* headingRow_ = nullptr;
    QLabel* empty_ = nullptr;
    QPlainTextEdit* box_ = nullptr;
    QLineEdit* input_ = nullptr;
    QComboBox* ending_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace voltaro
