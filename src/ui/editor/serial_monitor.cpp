#include "ui/editor/serial_monitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/editor/sketch_editor.h"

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
    box_->hide();
    inside->addWidget(box_);
    column->addWidget(frame);
}

void SerialMonitor::setLines(const std::vector<std::string>& lines) {
    if (lines == lines_) return;
    lines_ = lines;
    empty_->setVisible(lines_.empty());
    box_->setVisible(!lines_.empty());
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(lines_.size()));
    for (const std::string& line : lines_) rows << QString::fromStdString(line);
    // Where the reader scrolled to stays put: the box does not follow new lines.
    const int vertical = box_->verticalScrollBar()->value();
    const int horizontal = box_->horizontalScrollBar()->value();
    box_->setPlainText(rows.join(QLatin1Char('\n')));
    box_->verticalScrollBar()->setValue(vertical);
    box_->horizontalScrollBar()->setValue(horizontal);
}

QStringList SerialMonitor::shownLines() const {
    if (lines_.empty()) return {};
    return box_->toPlainText().split(QLatin1Char('\n'));
}

bool SerialMonitor::showsEmptyText() const {
    return empty_->isVisibleTo(this);
}

}  // namespace voltaro
