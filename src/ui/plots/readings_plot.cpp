/*
 * Plots one part's current or voltage over the recorded snapshots and lets the user pick a
 * snapshot with the mouse. Store changes and the two combo boxes lead into a chain of refreshes:
 * the part list sets the chosen id, the id gives the two nodes, and the nodes and the history give
 * the points, with the cursor last. Each step reads what the one before it left in the widgets or
 * members, so the order has to be kept. Mouse positions go the other way, from view pixels through
 * the time axis to a snapshot index, which is handed to the scrub handler or the history store.
 */
#include "ui/plots/readings_plot.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>

#include "analysis/netlist.h"
#include "model/parts/catalog.h"
#include "state/readings_csv.h"
#include "ui/plots/chart_style.h"
#include "ui/plots/csv_export.h"
#include "ui/plots/part_caption.h"
#include "ui/shell/unit_scale.h"

namespace voltaro {

namespace {

// Presses and drags with the left button go to the plot, which scrubs.
class ScrubbingChartView : public QChartView {
  public:
    // The callback gets positions in the view's own pixels, which snapshotAt() later maps into the
    // chart.
    ScrubbingChartView(QChart* chart, std::function<void(QPoint)> onScrub)
        : QChartView(chart), onScrub_(std::move(onScrub)) {}

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The base class is not called for a left press, so the view's own mouse handling does
            // not act on the same gesture.
            onScrub_(event->position().toPoint());
            event->accept();
            return;
        }
        QChartView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move event reports no single button, so the held ones are tested through buttons().
        if (event->buttons() & Qt::LeftButton) {
            onScrub_(event->position().toPoint());
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }

  private:
    std::function<void(QPoint)> onScrub_;
};

// Without a scrub index the newest snapshot is the one shown. An empty history gives 0, which is
// no valid index, so callers check for that first; a stored scrub index is passed on unclamped.
std::size_t shownIndex(const HistoryState& history) {
    return history.scrubIndex.value_or(history.snapshots.empty() ? 0
                                                                 : history.snapshots.size() - 1);
}

}  // namespace

// Walks back from the newest time, which stands at 0, and adds up the excess of every pause met so
// far. Times 0, 100, 200, 5200, 5300 have a usual step of 100 and a pause limit of 1100; the step
// of 5000 removes 4900, so the places are -0.4, -0.3, -0.2, -0.1 and 0, with gapBefore set at
// index 3. Fewer than two times give zeros and no gaps.
std::vector<double> runningSeconds(const std::vector<double>& tMs, std::vector<bool>& gapBefore) {
    const std::size_t n = tMs.size();
    gapBefore.assign(n, false);
    std::vector<double> xs(n, 0.0);
    if (n < 2) return xs;
    std::vector<double> steps;
    steps.reserve(n - 1);
    for (std::size_t k = 1; k < n; ++k) steps.push_back(tMs[k] - tMs[k - 1]);
    std::vector<double> sorted = steps;
    // The median is hardly moved by a few long pauses, as a mean would be. Partial sorting is done
    // on a copy because the loop below needs the steps in time order.
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    // The floor of 1 ms keeps the usual step positive when the times are equal.
    const double usual = std::max(sorted[sorted.size() / 2], 1.0);
    // Jitter and a slow frame stay in the line; only a real pause is cut out.
    const double pause = std::max(4 * usual, usual + 1000);
    // Measured from the newest snapshot, less the pauses that lie between.
    double removed = 0;
    for (std::size_t k = n - 1; k > 0; --k) {
        const double step = steps[k - 1];
        // Written as a negation so that a NaN step also counts as a gap. A step that is not finite
        // adds nothing to the removed time, which would otherwise spoil every earlier place.
        if (!(step <= pause)) {
            gapBefore[k] = true;
            removed += std::isfinite(step) ? step - usual : 0;
        }
        xs[k - 1] = (tMs[k - 1] - tMs.back() + removed) / 1000.0;
    }
    return xs;
}

ReadingsPlot::ReadingsPlot(CircuitStore& store, HistoryStore& history, QWidget* parent)
    : QWidget(parent), store_(store), history_(history) {
    // The widgets are made without a parent; the layouts built below give them to this widget.
    partBox_ = new QComboBox;
    partBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    partBox_->setMinimumContentsLength(8);
    quantityBox_ = new QComboBox;
    // The order matters: quantity() and choose() take index 0 as current and index 1 as voltage.
    quantityBox_->addItem(QString::fromUtf8(CURRENT_TEXT));
    quantityBox_->addItem(QString::fromUtf8(VOLTAGE_TEXT));
    quantityBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    quantityBox_->setMinimumWidth(quantityBox_->sizeHint().width() + 16);
    exportButton_ = new QPushButton(QString::fromUtf8(EXPORT_TEXT));
    // The part list gives way first; the button keeps its whole label.
    exportButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("plotNote"));
    note_->setWordWrap(true);
    note_->hide();

    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->hide();
    chart_->setMargins(QMargins(2, 2, 2, 2));
    axisX_ = newTickedAxis();
    axisY_ = newTickedAxis();
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    cursor_ = new QLineSeries;
    chart_->addSeries(cursor_);
    cursor_->attachAxis(axisX_);
    cursor_->attachAxis(axisY_);
    view_ = new ScrubbingChartView(chart_, [this](QPoint pos) { scrubTo(pos); });
    view_->setMinimumHeight(150);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(partBox_, 1);
    controls->addWidget(quantityBox_);
    controls->addWidget(exportButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(controls);
    layout->addWidget(note_);
    layout->addWidget(view_, 1);

    // A new part has other nodes, and these must be found before its voltages can be read. A
    // change of quantity needs only the points, as the nodes are kept for both.
    connect(partBox_, &QComboBox::currentIndexChanged, this, [this]() {
        refreshNodes();
        refreshPoints();
    });
    connect(quantityBox_, &QComboBox::currentIndexChanged, this, [this]() { refreshPoints(); });
    connect(exportButton_, &QPushButton::clicked, this, [this]() { exportToFile(); });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, this,
            [this]() { applyColors(); });

    refreshParts();
    // The part the user is looking at, when it has a reading.
    if (const auto& selected = store_.state().selectedId) {
        const int index = partBox_->findData(QString::fromStdString(*selected));
        if (index >= 0) partBox_->setCurrentIndex(index);
    }
    // Called whatever happened above: refreshParts() blocks the box's signals, and setting an
    // index that is already current emits none.
    refreshNodes();
    applyColors();
    refreshPoints();
    unsubscribeCircuit_ = store_.subscribe(
        [this](const CircuitState& now, const CircuitState& before) { onCircuit(now, before); });
    unsubscribeHistory_ = history_.subscribe(
        [this](const HistoryState& now, const HistoryState& before) { onHistory(now, before); });
}

ReadingsPlot::~ReadingsPlot() {
    // The subscribed callbacks capture this, so they must end before the members go. Both stores
    // have to outlive the widget.
    if (unsubscribeCircuit_) unsubscribeCircuit_();
    if (unsubscribeHistory_) unsubscribeHistory_();
}

// Redraws through the boxes' change signals, so choosing what is already chosen does no work.
void ReadingsPlot::choose(const std::string& componentId, Quantity quantity) {
    const int index = partBox_->findData(QString::fromStdString(componentId));
    if (index < 0) return;
    partBox_->setCurrentIndex(index);
    quantityBox_->setCurrentIndex(quantity == Quantity::Current ? 0 : 1);
}

std::optional<std::string> ReadingsPlot::chosenId() const {
    if (partBox_->currentIndex() < 0) return std::nullopt;
    return partBox_->currentData().toString().toStdString();
}

ReadingsPlot::Quantity ReadingsPlot::quantity() const {
    return quantityBox_->currentIndex() == 1 ? Quantity::Voltage : Quantity::Current;
}

QList<QPointF> ReadingsPlot::points() const {
    return points_;
}

std::optional<double> ReadingsPlot::cursorX() const {
    if (cursor_->count() == 0) return std::nullopt;
    return cursor_->at(0).x();
}

// Qt counts a label as visible only when its ancestors are shown too, so the text is empty while
// the whole widget is hidden.
QString ReadingsPlot::noteText() const {
    return note_->isVisible() ? note_->text() : QString();
}

void ReadingsPlot::onCircuit(const CircuitState& now, const CircuitState& before) {
    // Other changes of the circuit state, such as a new selection, leave the plot as it is.
    if (now.components == before.components && now.wires == before.wires) return;
    refreshParts();
    refreshNodes();
    refreshPoints();
}

void ReadingsPlot::onHistory(const HistoryState& now, const HistoryState& before) {
    // Comparing the size and both ends avoids a walk over the history. The ends are needed because
    // a window that drops its oldest snapshot for each new one keeps its size.
    const bool sameSnapshots =
        now.snapshots.size() == before.snapshots.size() &&
        (now.snapshots.empty() || (now.snapshots.front() == before.snapshots.front() &&
                                   now.snapshots.back() == before.snapshots.back()));
    if (sameSnapshots) {
        refreshCursor();
    } else {
        refreshPoints();
    }
}

void ReadingsPlot::refreshParts() {
    const std::optional<std::string> chosen = chosenId();
    // Clearing and filling the box would emit index changes and redraw from a half-filled list.
    // With the signals blocked, callers must refresh the nodes and points themselves.
    const QSignalBlocker blocker(partBox_);
    partBox_->clear();
    const std::vector<Component>& components = *store_.state().components;
    for (const Component& component : components) {
        if (!isElectricalType(component.type)) continue;
        partBox_->addItem(partCaption(components, component), QString::fromStdString(component.id));
        partBox_->setItemData(partBox_->count() - 1,
                              QString::fromStdString(componentLabel(component.type)),
                              Qt::ToolTipRole);
    }
    // The choice is kept by id, since its row may have moved; if the part is gone, the first one
    // takes its place, or none when the list is empty.
    const int kept = chosen ? partBox_->findData(QString::fromStdString(*chosen)) : -1;
    partBox_->setCurrentIndex(kept >= 0 ? kept : (partBox_->count() > 0 ? 0 : -1));
    const bool any = partBox_->count() > 0;
    partBox_->setEnabled(any);
    quantityBox_->setEnabled(any);
    showPlotNote(*note_, any ? QString() : QString::fromUtf8(NO_PARTS_TEXT), false);
}

void ReadingsPlot::refreshNodes() {
    // Cleared first, so that no choice, or a part with fewer than two terminals, leaves no nodes
    // of the former part behind; such a part then has no voltage reading.
    node0_.reset();
    node1_.reset();
    const std::optional<std::string> id = chosenId();
    if (!id) return;
    const CircuitState& state = store_.state();
    const Netlist graph = buildGraph(*state.components, *state.wires);
    for (const Component& component : graph.components) {
        if (component.id != *id) continue;
        if (component.terminals.size() >= 2) {
            node0_ = component.terminals[0].nodeId;
            node1_ = component.terminals[1].nodeId;
        }
        return;
    }
}

// Gives no value for a snapshot without a solve result, one whose result lacks the part or either
// node, or a value that is not finite. Voltage is the first terminal's less the second's: 5 V and
// 3.2 V read as 1.8 V, and swapped terminals as -1.8 V.
std::optional<double> ReadingsPlot::readingOf(const Snapshot& snapshot) const {
    const std::optional<std::string> id = chosenId();
    if (!id || !snapshot.solveResult) return std::nullopt;
    const SolveResult& solve = *snapshot.solveResult;
    std::optional<double> value;
    if (quantity() == Quantity::Current) {
        if (auto it = solve.branchCurrents.find(*id); it != solve.branchCurrents.end())
            value = it->second;
    } else if (node0_ && node1_) {
        auto v0 = solve.nodeVoltages.find(*node0_);
        auto v1 = solve.nodeVoltages.find(*node1_);
        if (v0 != solve.nodeVoltages.end() && v1 != solve.nodeVoltages.end())
            value = v0->second - v1->second;
    }
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Rebuilds everything from the history: places on the time axis, runs of unbroken readings, unit,
// ranges and series. points_ takes its values before the scaling below, so it stays in amperes or
// volts while the runs are drawn in the prefixed unit.
void ReadingsPlot::refreshPoints() {
    const HistoryState& history = history_.state();
    std::vector<double> times;
    times.reserve(history.snapshots.size());
    for (const SnapshotRef& snapshot : history.snapshots) times.push_back(snapshot->tMs);
    xs_ = runningSeconds(times, gapBefore_);
    points_.clear();
    std::vector<QList<QPointF>> runs;
    bool inRun = false;
    Extent extent;
    for (std::size_t k = 0; k < history.snapshots.size(); ++k) {
        const std::optional<double> value = readingOf(*history.snapshots[k]);
        // A failed solve or a pause ends the line; the next reading starts a new one.
        if (gapBefore_[k]) inRun = false;
        if (!value) {
            inRun = false;
            continue;
        }
        const QPointF point(xs_[k], *value);
        if (!inRun) runs.emplace_back();
        inRun = true;
        runs.back().append(point);
        points_.append(point);
        extent.add(point);
    }

    // The axis reads in the prefixed unit that suits the largest reading: 13.6 mA, not
    // 0.0136 A.
    const bool current = quantity() == Quantity::Current;
    const UnitScale scale = unitScaleFor(std::max(std::abs(extent.minY), std::abs(extent.maxY)),
                                         current ? QStringLiteral("A") : QStringLiteral("V"));
    Extent shown;
    for (QList<QPointF>& run : runs) {
        for (QPointF& point : run) {
            point.setY(point.y() * scale.factor);
            shown.add(point);
        }
    }
    // The x axis spans the whole window even where no reading was taken.
    if (!history.snapshots.empty()) {
        // Both added points sit at the lowest shown value, so they widen only the time range;
        // without readings they sit at 0.
        shown.add(QPointF(xs_.front(), shown.empty ? 0 : shown.minY));
        shown.add(QPointF(0, shown.minY));
    }
    axisY_->setTitleText(scale.unit);
    // The constant is in amperes or volts, so it is scaled like the points.
    setRanges(*axisX_, *axisY_, fittedRanges(shown, (current ? 1e-3 : 0.1) * scale.factor),
              QStringLiteral("s"));

    const QColor color = seriesColor(0, activeThemeColors());
    // Series are added but never removed: with three runs after five, the last two series are
    // emptied below and wait for reuse. A new one gets its pen here, as applyColors() reaches only
    // those that exist; the two pens must stay alike.
    while (segments_.size() < runs.size()) {
        auto* segment = new QLineSeries;
        chart_->addSeries(segment);
        segment->attachAxis(axisX_);
        segment->attachAxis(axisY_);
        segment->setPen(QPen(color, 1.5));
        segments_.push_back(segment);
    }
    for (std::size_t k = 0; k < segments_.size(); ++k)
        segments_[k]->replace(k < runs.size() ? runs[k] : QList<QPointF>());
    // Comes after setRanges(), because the cursor line runs from the bottom to the top of the y
    // axis as it stands then.
    refreshCursor();
}

void ReadingsPlot::refreshCursor() {
    const HistoryState& history = history_.state();
    // xs_ is filled only by refreshPoints(), so a differing size means its places do not belong to
    // these snapshots and must not be indexed.
    if (history.snapshots.empty() || xs_.size() != history.snapshots.size()) {
        cursor_->clear();
        return;
    }
    const double x = xs_[std::min(shownIndex(history), history.snapshots.size() - 1)];
    cursor_->replace(QList<QPointF>{{x, axisY_->min()}, {x, axisY_->max()}});
}

std::optional<std::size_t> ReadingsPlot::snapshotAt(QPoint viewPos) const {
    const HistoryState& history = history_.state();
    if (history.snapshots.empty() || xs_.size() != history.snapshots.size()) return std::nullopt;
    // View pixels go through the scene into the chart's coordinates, the ones plotArea() uses.
    const QPointF inChart = chart_->mapFromScene(view_->mapToScene(viewPos));
    if (!chart_->plotArea().contains(inChart)) return std::nullopt;
    // The cursor series is there from the start and is attached to both axes, so it can convert
    // positions even when there are no readings.
    const double x = chart_->mapToValue(inChart, cursor_).x();
    std::size_t best = 0;
    for (std::size_t k = 1; k < xs_.size(); ++k) {
        // The strict comparison leaves a tie with the older snapshot. With places -0.3, -0.2 and
        // -0.1, a click at -0.26 picks the first, 0.04 away against 0.06.
        if (std::abs(xs_[k] - x) < std::abs(xs_[best] - x)) best = k;
    }
    return best;
}

// An empty function brings back the default of setting the index in the history store.
void ReadingsPlot::setScrubHandler(std::function<void(std::size_t index)> handler) {
    scrub_ = std::move(handler);
}

void ReadingsPlot::scrubTo(QPoint viewPos) {
    const std::optional<std::size_t> index = snapshotAt(viewPos);
    // A drag that leaves the plot area keeps the last snapshot picked.
    if (!index) return;
    if (scrub_) {
        scrub_(*index);
    } else {
        history_.setScrubIndex(*index);
    }
}

void ReadingsPlot::applyColors() {
    const ThemeColors& colors = activeThemeColors();
    applyChartTheme(*chart_, colors);
    const QColor color = seriesColor(0, colors);
    for (QLineSeries* segment : segments_) segment->setPen(QPen(color, 1.5));
    QPen cursorPen(cursorColor(colors), 1.5);
    cursorPen.setStyle(Qt::DashLine);
    cursor_->setPen(cursorPen);
    view_->setBackgroundBrush(colors.panelBg);
}

void ReadingsPlot::exportToFile() {
    const ReadableColumns names =
        readableColumns(*store_.state().components, *store_.state().wires);
    // The chosen part and quantity are not passed on: the export is made from the whole history.
    const ExportOutcome outcome =
        exportCsv(this, QStringLiteral("readings.csv"),
                  historyCsv(*store_.state().components, history_.state(), &names));
    // An empty message leaves the present note standing.
    if (!outcome.message.isEmpty()) showPlotNote(*note_, outcome.message, !outcome.saved);
}

}  // namespace voltaro
