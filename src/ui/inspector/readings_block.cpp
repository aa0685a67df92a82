/*
 * Shows one part's readings as a heading above a single label with a line per reading. Each call
 * to show refreshes the kept node numbers if needed, finds the part in the component list, formats
 * its readings and hides the whole block when there are none.
 */
#include "ui/inspector/readings_block.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "analysis/part_readings.h"

namespace voltaro {

ReadingsBlock::ReadingsBlock(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("block-readings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    heading_ = new QLabel(QStringLiteral("Readings"));
    heading_->setProperty("inspectorRole", "label");
    column->addWidget(heading_);
    lines_ = new QLabel;
    lines_->setObjectName(QStringLiteral("readings"));
    lines_->setWordWrap(true);
    lines_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(lines_);
}

void ReadingsBlock::show(const CircuitState& state, const Component& part,
                         const SolveResult& result) {
    // Nodes are assigned from the components and wires alone, so a call that brings only a new
    // solve result reuses the kept ones.
    if (state.components != components_ || state.wires != wires_) {
        components_ = state.components;
        wires_ = state.wires;
        nodes_ = assignNodes(*components_, *wires_);
    }
    const auto& parts = *state.components;
    // partReadings takes an index, so the part is looked up by id: the third component gives 2. An
    // id that is not in the list leaves the text empty.
    const auto found = std::find_if(parts.begin(), parts.end(),
                                    [&](const Component& c) { return c.id == part.id; });
    QStringList text;
    if (found != parts.end()) {
        const PartReadings readings =
            partReadings(parts, nodes_, static_cast<std::size_t>(found - parts.begin()), result);
        for (const std::string& line : readingLines(part, readings))
            text << QString::fromStdString(line);
    }
    lines_->setText(text.join(QLatin1Char('\n')));
    lines_->setAccessibleName(QStringLiteral("Readings: ") + text.join(QStringLiteral(", ")));
    setVisible(!text.isEmpty());
}

QString ReadingsBlock::text() const {
    // Asked relative to the parent, so the lines are still returned while the parent itself is not
    // on screen.
    return isVisibleTo(parentWidget()) ? lines_->text() : QString();
}

}  // namespace voltaro
