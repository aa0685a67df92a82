#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/serial_plot.h"

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QValueAxis;

namespace voltaro {

class PlotLines;

// The serial plotter of one board: a window of its own beside the main window, showing the
// last points of every series the board prints, against the tick time. It reads a board's new
// lines once per simulation tick (each history snapshot marks one), so it stands still while
// time travel views the past.
class SerialPlotWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* PAUSE_TEXT = "Pause";
    static constexpr const char* RESUME_TEXT = "Resume";
    static constexpr const char* EXPORT_TEXT = "Export CSV…";
    static constexpr const char* WAITING_TEXT =
        "Waiting for numbers — print lines such as a:1 b:2 from the sketch.";
    static constexpr const char* BOARD_GONE_TEXT = "This board is no longer in the circuit.";

    // The board's plot window of the main window that parent is in (or belongs to), raised, or
    // a new one shown beside it.
    static SerialPlotWindow* open(CircuitStore& store, HistoryStore& history,
                                  const std::string& boardId, QWidget* parent);

    SerialPlotWindow(CircuitStore& store, HistoryStore& history, std::string boardId,
                     QWidget* parent = nullptr);
    ~SerialPlotWindow() override;

    const std::string& boardId() const { return boardId_; }
    const SerialPlotData& data() const { return data_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    QChart* chart() const { return chart_; }
    QChartView* chartView() const { return view_; }
    QPushButton* pauseButton() const { return pauseButton_; }
    QPushButton* exportButton() const { return exportButton_; }
    // The points drawn for the k-th series (seconds, value), and its colour.
    QList<QPointF> shownPoints(std::size_t series) const;
    QColor shownColor(std::size_t series) const;
    // The hint or the last export's outcome under the buttons.
    QString noteText() const;

  private:
    void onHistory(const HistoryState& now, const HistoryState& before);
    // Takes the board's new lines at tMs from the store as it stands; how many.
    std::size_t follow(double tMs);
    void refreshChart();
    void refreshNote();
    void applyColors();
    void exportToFile();

    CircuitStore& store_;
    HistoryStore& history_;
    std::string boardId_;
    SerialPlotData data_;
    bool paused_ = false;
    QString exportMessage_;
    bool exportFailed_ = false;

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    PlotLines* lines_ = nullptr;  // owned by the chart; a line per series of data_, in order
    QPushButton* pauseButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* note_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
