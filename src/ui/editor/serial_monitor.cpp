/*
 * Displays a board's serial output and collects text to send to it. showBoard compares the board's
 * running count of printed lines with the count it saw last and appends only the difference to the
 * monitor's own rows, which can therefore be cleared or carry restart markers without touching the
 * store. New rows go through show, which updates the text box and keeps the scroll position. In
 * the other direction, send joins the typed text and the chosen line ending and emits
 * sendRequested; delivering it is left to whoever is connected.
 */
#include "ui/editor/serial_monitor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "runtime/board_runtime.h"
#include "state/circuit_outputs.h"
#include "state/circuit_store.h"
#include "ui/editor/sketch_editor.h"
#include "ui/editor/sketch_parts.h"

namespace voltaro {

SerialMonitor::SerialMonitor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("serialMonitor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    headingRow_ = new QHBoxLayout;
    headingRow_->setContentsMargins(0, 0, 0, 0);
    headingRow_->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Serial Monitor"));
    heading->setProperty("inspectorRole", "label");
    headingRow_->addWidget(heading);
    headingRow_->addStretch(1);
    auto* clearButton = new QPushButton(QStringLiteral("Clear"));
    clearButton->setObjectName(QStringLiteral("serialClear"));
    clearButton->setProperty("plotButton", true);
    clearButton->setToolTip(QStringLiteral("Clear the serial monitor"));
    headingRow_->addWidget(clearButton);
    connect(clearButton, &QPushButton::clicked, this, &SerialMonitor::clear);
    column->addLayout(headingRow_);

    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("serialBox"));
    frame->setProperty("sketchRole", "serial");
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setFixedHeight(BOX_HEIGHT);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(QString::fromUtf8(EMPTY_TEXT));
    empty_->setObjectName(QStringLiteral("serialEmpty"));
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    empty_->setContentsMargins(6, 4, 6, 4);
    empty_->setFont(monospaceFont(11, true));
    inside->addWidget(empty_);
    box_ = new QPlainTextEdit;
    box_->setObjectName(QStringLiteral("serialLines"));
    box_->setProperty("sketchRole", "serialLines");
    box_->setReadOnly(true);
    box_->setLineWrapMode(QPlainTextEdit::NoWrap);
    box_->setFrameShape(QFrame::NoFrame);
    box_->setFont(monospaceFont(11));
    box_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Hidden from the start to match the empty lines_. show returns early when nothing differs, so
    // a first call with no rows would not set this up.
    box_->hide();
    inside->addWidget(box_);
    column->addWidget(frame);

    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->setSpacing(4);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("serialInput"));
    input_->setPlaceholderText(QString::fromUtf8(INPUT_PLACEHOLDER));
    input_->setAccessibleName(QStringLiteral("Serial input"));
    input_->setFont(monospaceFont(11));
    // A pasted line is what the board could ever hold, no more.
    input_->setMaxLength(static_cast<int>(MAX_SERIAL_INPUT_UNITS));
    inputRow->addWidget(input_, 1);
    ending_ = new QComboBox;
    ending_->setObjectName(QStringLiteral("serialLineEnding"));
    ending_->setAccessibleName(QStringLiteral("Line ending"));
    ending_->setToolTip(QStringLiteral("Line ending sent after the text"));
    // Items are added in table order, because pendingText uses the box's index to look up the
    // suffix.
    for (const LineEnding& ending : LINE_ENDINGS) ending_->addItem(QString::fromUtf8(ending.label));
    ending_->setCurrentIndex(static_cast<int>(DEFAULT_LINE_ENDING));
    inputRow->addWidget(ending_);
    send_ = new QPushButton(QStringLiteral("Send"));
    send_->setObjectName(QStringLiteral("serialSend"));
    send_->setProperty("inspectorRole", "small");
    send_->setToolTip(QStringLiteral("Send the text to the board's serial input"));
    inputRow->addWidget(send_);
    column->addLayout(inputRow);
    connect(send_, &QPushButton::clicked, this, &SerialMonitor::send);
    connect(input_, &QLineEdit::returnPressed, this, &SerialMonitor::send);
    // Both the text and the line ending decide whether there is anything to send, so either change
    // rechecks the button.
    connect(input_, &QLineEdit::textChanged, this, &SerialMonitor::updateSendEnabled);
    connect(ending_, &QComboBox::currentIndexChanged, this, &SerialMonitor::updateSendEnabled);
    updateSendEnabled();
}

// With "on" typed and a suffix of "\n" the result is "on\n". An index outside the table, such as
// -1 for no choice, adds nothing.
std::string SerialMonitor::pendingText() const {
    std::string text = input_->text().toStdString();
    const int index = ending_->currentIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < LINE_ENDINGS.size())
        text += LINE_ENDINGS[static_cast<std::size_t>(index)].suffix;
    return text;
}

void SerialMonitor::send() {
    // Taken before the field is cleared, or only the ending would be left. Enter in the field also
    // arrives here without passing the Send button, so the empty case has to be checked again.
    std::string text = pendingText();
    // An empty field with a line ending still sends the ending, as a terminal's Enter does.
    if (text.empty()) return;
    input_->clear();
    emit sendRequested(text);
}

void SerialMonitor::updateSendEnabled() {
    send_->setEnabled(!pendingText().empty());
}

void SerialMonitor::showBoard(const CircuitState& state, const std::string& boardId) {
    const std::vector<std::string>& lines = boardSerial(state, boardId);
    const auto count = state.esp32SerialCount.find(boardId);
    // A board without an entry has printed nothing yet.
    const std::uint64_t printed = count == state.esp32SerialCount.end() ? 0 : count->second;
    const std::string code = boardCode(state, boardId);
    // A change of code only notes a restart; the marker waits for the next new line, even if
    // several calls bring none. The first code seen is not a change, as code_ is still empty.
    if (code_ && *code_ != code) restartPending_ = true;
    code_ = code;
    // The first look, or a count that went back (another circuit came on screen): the store's
    // list is all there is to show.
    if (!printed_ || printed < *printed_) {
        printed_ = printed;
        restartPending_ = false;
        show(lines);
        return;
    }
    // The subtraction cannot wrap, since a smaller count returned above. Going from 10 to 13 gives
    // the last 3 lines. If more were printed than the list still holds, the whole list is taken
    // and the lines between are not shown.
    const std::uint64_t fresh = std::min<std::uint64_t>(printed - *printed_, lines.size());
    printed_ = printed;
    if (fresh == 0) return;
    // Works on a copy, because show compares the new rows with lines_ and would skip the redraw if
    // lines_ had been changed in place.
    std::vector<std::string> rows = lines_;
    // The marker separates old output from new, so with no rows above it none is added.
    if (restartPending_ && !rows.empty()) rows.emplace_back(RESTART_MARKER);
    restartPending_ = false;
    rows.insert(rows.end(), lines.end() - static_cast<std::ptrdiff_t>(fresh), lines.end());
    // As many rows as the store keeps lines, markers counted.
    if (rows.size() > SERIAL_HISTORY_LINES) {
        // The oldest rows go first, from the front.
        rows.erase(rows.begin(),
                   rows.begin() + static_cast<std::ptrdiff_t>(rows.size() - SERIAL_HISTORY_LINES));
    }
    show(std::move(rows));
}

// Forgetting the count makes the next showBoard a first look, which replaces these lines with the
// store's list.
void SerialMonitor::setLines(const std::vector<std::string>& lines) {
    printed_.reset();
    show(lines);
}

// printed_ is kept, so cleared lines do not come back: after clearing at a count of 40, a count of
// 42 brings just the two new lines.
void SerialMonitor::clear() {
    restartPending_ = false;
    show({});
}

void SerialMonitor::show(std::vector<std::string> rows) {
    if (rows == lines_) return;
    lines_ = std::move(rows);
    empty_->setVisible(lines_.empty());
    box_->setVisible(!lines_.empty());
    QStringList text;
    text.reserve(static_cast<qsizetype>(lines_.size()));
    for (const std::string& line : lines_) text << QString::fromStdString(line);
    QScrollBar* vertical = box_->verticalScrollBar();
    // At the bottom (or with nothing to scroll yet) the box follows new lines; scrolled up,
    // the reader stays where they are.
    const bool following = vertical->value() >= vertical->maximum();
    // Both positions are read before setPlainText replaces the document and disturbs them.
    // Afterwards the maximum belongs to the new text, which is why it is asked for again when
    // following.
    const int top = vertical->value();
    const int horizontal = box_->horizontalScrollBar()->value();
    box_->setPlainText(text.join(QLatin1Char('\n')));
    vertical->setValue(following ? vertical->maximum() : top);
    box_->horizontalScrollBar()->setValue(horizontal);
}

QStringList SerialMonitor::shownLines() const {
    // Splitting an empty text would give one empty line instead of none.
    if (lines_.empty()) return {};
    return box_->toPlainText().split(QLatin1Char('\n'));
}

bool SerialMonitor::showsEmptyText() const {
    // Holds even while the monitor itself is not on screen, as only visibility relative to it
    // counts.
    return empty_->isVisibleTo(this);
}

}  // namespace voltaro
