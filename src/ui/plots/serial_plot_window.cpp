/*
 * Plots the numbers one board prints as live lines against simulation time. A history change with
 * a new last snapshot makes the window read the board's lines from the circuit store into data_;
 * if that brings in anything, the chart lines and axis ranges are redrawn, otherwise just the note
 * is. Pausing stops the reading, and resuming resets the reading position first. The window
 * deletes itself on close, and its destructor ends the history subscription.
 */
#include "ui/plots/serial_plot_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>

#include <algorithm>

#include "ui/plots/chart_style.h"
#include "ui/plots/csv_export.h"
#include "ui/plots/part_caption.h"
#include "ui/plots/plot_lines.h"

namespace voltaro {

namespace {

// The result points into the state's own component list, so use it before that list can change.
// Null means no part has the id, as after the board was deleted.
const Component* findPart(const CircuitState& state, const std::string& id) {
    for (const Component& component : *state.components) {
        if (component.id == id) return &component;
    }
    return nullptr;
}

}  // namespace

SerialPlotWindow* SerialPlotWindow::open(CircuitStore& store, HistoryStore& history,
                                         const std::string& boardId, QWidget* parent) {
    // The main window owns them, also when a window of its own (the large editor) asks.
    QWidget* owner = parent ? parent->window() : nullptr;
    while (owner && owner->parentWidget()) owner = owner->parentWidget()->window();
    // Without an owner there is nothing to search, so each call then makes a new window. The store
    // is compared as well as the id, so a window on the same id in another store is not reused.
    if (owner) {
        for (SerialPlotWindow* window : owner->findChildren<SerialPlotWindow*>()) {
            if (window->boardId() == boardId && &window->store_ == &store) {
                window->show();
                window->raise();
                window->activateWindow();
                return window;
            }
        }
    }
    auto* window = new SerialPlotWindow(store, history, boardId, owner);
    window->show();
    return window;
}

SerialPlotWindow::SerialPlotWindow(CircuitStore& store, HistoryStore& history, std::string boardId,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), history_(history), boardId_(std::move(boardId)) {
    // Closing destroys the window, so pointers returned by open() end with it and a reopened plot
    // starts without the old points.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("themeRole", "dialogBox");
    const Component* board = findPart(store_.state(), boardId_);
    setWindowTitle(QStringLiteral("Serial Plotter — %1")
                       .arg(board ? partCaption(*store_.state().components, *board)
                                  : QString::fromStdString(boardId_)));
    resize(640, 420);

    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    axisX_ = newTickedAxis();
    axisX_->setTitleText(QStringLiteral("t (s)"));
    axisY_ = newTickedAxis();
    // Qt attaches a series only to axes its chart already holds, so both go in before PlotLines is
    // made.
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    setRanges(*axisX_, *axisY_, fittedRanges(Extent{}, 1.0));
    lines_ = new PlotLines(*chart_, *axisX_, *axisY_);
    view_ = new QChartView(chart_);
    // Thousands of points repainted every tick: straight lines are fast enough and sharp.
    view_->setRenderHint(QPainter::Antialiasing, false);

    pauseButton_ = new QPushButton(QString::fromUtf8(PAUSE_TEXT));
    exportButton_ = new QPushButton(QString::fromUtf8(EXPORT_TEXT));
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("plotNote"));
    note_->setWordWrap(true);
    connect(pauseButton_, &QPushButton::clicked, this, [this]() { setPaused(!paused_); });
    connect(exportButton_, &QPushButton::clicked, this, [this]() { exportToFile(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pauseButton_);
    buttons->addWidget(exportButton_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(note_);
    layout->addWidget(view_, 1);

    applyColors();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, this,
            [this]() { applyColors(); });
    follow(0);  // takes the place: the plot shows what the board prints from now on
    refreshChart();
    // Subscribed last, so that a callback finds the chart, lines and note already built.
    unsubscribe_ = history_.subscribe(
        [this](const HistoryState& now, const HistoryState& before) { onHistory(now, before); });
}

// The subscribed lambda holds this, so the subscription must not outlive the window.
SerialPlotWindow::~SerialPlotWindow() {
    if (unsubscribe_) unsubscribe_();
}

void SerialPlotWindow::setPaused(bool paused) {
    // Stops a repeated call from resetting the reading position of a plot that is already running.
    if (paused == paused_) return;
    paused_ = paused;
    pauseButton_->setText(QString::fromUtf8(paused_ ? RESUME_TEXT : PAUSE_TEXT));
    if (!paused_) {
        // Lines printed during the pause are left out rather than drawn at the wrong time.
        data_.resetFollow();
        // As in the constructor, this takes the place from which later ticks read on, so the count
        // is ignored and the chart left as it is.
        follow(0);
    }
}

// isVisible() is also false while the window itself is hidden, so the text is empty then too.
QString SerialPlotWindow::noteText() const {
    return note_->isVisible() ? note_->text() : QString();
}

void SerialPlotWindow::onHistory(const HistoryState& now, const HistoryState& before) {
    // One pushed snapshot is one tick; a cleared or scrubbed history brings no new lines.
    if (now.snapshots.empty()) return;
    // Comparing the last entry rather than the count also notices a push into a list whose length
    // stays the same.
    if (!before.snapshots.empty() && now.snapshots.back() == before.snapshots.back()) return;
    // The points stand still during a pause, but the note must still tell when the board is
    // deleted.
    if (paused_) {
        refreshNote();
        return;
    }
    if (follow(now.snapshots.back()->tMs) > 0) {
        refreshChart();
    } else {
        refreshNote();
    }
}

std::size_t SerialPlotWindow::follow(double tMs) {
    const CircuitState& state = store_.state();
    // Stands in for a board with no entry in the store, without building an empty list on every
    // tick.
    static const std::vector<std::string> NO_LINES;
    auto lines = state.esp32Serial.find(boardId_);
    auto count = state.esp32SerialCount.find(boardId_);
    return data_.follow(tMs, lines == state.esp32Serial.end() ? NO_LINES : lines->second,
                        count == state.esp32SerialCount.end() ? 0 : count->second);
}

void SerialPlotWindow::refreshChart() {
    const ThemeColors& colors = activeThemeColors();
    const std::vector<SerialSeries>& series = data_.series();
    while (lines_->lineCount() < series.size()) {
        const std::size_t k = lines_->lineCount();
        lines_->addLine(QString::fromStdString(series[k].name),
                        seriesColor(static_cast<int>(k), colors));
    }
    for (std::size_t k = 0; k < series.size(); ++k) lines_->show(k, series[k]);
    const PlotRanges current = rangesOf(*axisX_, *axisY_);
    // The next ranges are worked out from the current ones, and the axes are left alone when
    // nothing changes.
    const PlotRanges next = followedRanges(current, lines_->extent(), 1.0);
    if (next != current) setRanges(*axisX_, *axisY_, next);
    refreshNote();
}

QList<QPointF> SerialPlotWindow::shownPoints(std::size_t series) const {
    return lines_->points(series);
}

QColor SerialPlotWindow::shownColor(std::size_t series) const {
    return lines_->color(series);
}

// Shows one text by rank: a missing board hides an export message, which in turn hides the waiting
// hint.
void SerialPlotWindow::refreshNote() {
    QString text;
    if (!findPart(store_.state(), boardId_)) {
        text = QString::fromUtf8(BOARD_GONE_TEXT);
    } else if (!exportMessage_.isEmpty()) {
        text = exportMessage_;
    } else if (data_.series().empty()) {
        text = QString::fromUtf8(WAITING_TEXT);
    }
    // exportFailed_ is set only together with a message that is not empty, so an empty note cannot
    // count as an error.
    const bool isError = text == exportMessage_ && exportFailed_;
    showPlotNote(*note_, text, isError);
}

// Lines keep the colour they were added with, so a theme change has to recolour them here, by the
// same index as in refreshChart.
void SerialPlotWindow::applyColors() {
    const ThemeColors& colors = activeThemeColors();
    applyChartTheme(*chart_, colors);
    for (std::size_t k = 0; k < lines_->lineCount(); ++k)
        lines_->setColor(k, seriesColor(static_cast<int>(k), colors));
    view_->setBackgroundBrush(colors.panelBg);
}

void SerialPlotWindow::exportToFile() {
    const ExportOutcome outcome = exportCsv(this, QStringLiteral("serial-plot.csv"), data_.toCsv());
    // An empty message leaves the previous export's note and its error state standing.
    if (outcome.message.isEmpty()) return;
    exportMessage_ = outcome.message;
    exportFailed_ = !outcome.saved;
    refreshNote();
}

}  // namespace voltaro
