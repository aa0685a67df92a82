#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/circuit_store.h"
#include "state/history_store.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace voltaro {

// Where snapshots taken at these times (ms, ascending) stand on the plot's time axis: seconds
// before the newest, counting only the time the simulation ran. A pause far longer than the
// usual tick (a past moment viewed, the window asleep) counts as one tick and is marked in
// gapBefore, so the line breaks there and the axis does not stretch over it.
std::vector<double> runningSeconds(const std::vector<double>& tMs, std::vector<bool>& gapBefore);

// One reading over the whole time-travel window, for the Time Travel dialog: the branch
// current of a chosen part, or the voltage across its first two terminals. A vertical cursor
// marks the shown snapshot; a click (or a drag) on the plot picks the nearest snapshot. The
// time axis is in seconds before the newest snapshot, without the pauses (runningSeconds).
class ReadingsPlot : public QWidget {
    Q_OBJECT

  public:
    enum class Quantity { Current, Voltage };

    static constexpr const char* CURRENT_TEXT = "Current";
    static constexpr const char* VOLTAGE_TEXT = "Voltage";
    static constexpr const char* EXPORT_TEXT = "Export CSV…";
    static constexpr const char* NO_PARTS_TEXT = "No electrical parts to plot.";

    ReadingsPlot(CircuitStore& store, HistoryStore& history, QWidget* parent = nullptr);
    ~ReadingsPlot() override;

    // Picks the part (by id) and the quantity; an id that is not an electrical part of the
    // circuit changes nothing.
    void choose(const std::string& componentId, Quantity quantity);
    std::optional<std::string> chosenId() const;
    Quantity quantity() const;

    // The plotted readings: seconds before the newest snapshot, and the value in amperes or
    // volts, of every snapshot that has one. The chart draws them in the prefixed unit its
    // axis names (mA, µA, mV, …).
    QList<QPointF> points() const;
    // Where the cursor stands (seconds before the newest snapshot); none without snapshots.
    std::optional<double> cursorX() const;
    // The snapshot nearest to a point of the chart view; none outside the plot area.
    std::optional<std::size_t> snapshotAt(QPoint viewPos) const;
    // What a click on the plot does with the snapshot under it; by default it picks it in the
    // history (a dialog that owns the slider passes its own way of scrubbing).
    void setScrubHandler(std::function<void(std::size_t index)> handler);

    QComboBox* partBox() const { return partBox_; }
    QComboBox* quantityBox() const { return quantityBox_; }
    QPushButton* exportButton() const { return exportButton_; }
    QChartView* chartView() const { return view_; }
    QChart* chart() const { return chart_; }
    QString noteText() const;

  private:
    void onCircuit(const CircuitState& now, const CircuitState& before);
    void onHistory(const HistoryState& now, const HistoryState& before);
    void refreshParts();
    void refreshNodes();
    void refreshPoints();
    void refreshCursor();
    void applyColors();
    void scrubTo(QPoint viewPos);
    void exportToFile();
    std::optional<double> readingOf(const Snapshot& snapshot) const;

    CircuitStore& store_;
    HistoryStore& history_;
    // Nodes of the chosen part's first two terminals in the circuit as it stands now.
    std::optional<std::string> node0_;
    std::optional<std::string> node1_;
    QList<QPointF> points_;
    std::vector<double> xs_;  // each snapshot's place on the time axis
    std::vector<bool> gapBefore_;

    QComboBox* partBox_ = nullptr;
    QComboBox* quantityBox_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* note_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    // A gap in the readings (a failed solve) splits the line: one series per run of values.
    std::vector<QLineSeries*> segments_;
    QLineSeries* cursor_ = nullptr;
    std::function<void(std::size_t)> scrub_;
    Unsubscribe unsubscribeCircuit_;
    Unsubscribe unsubscribeHistory_;
};

}  // namespace voltaro
