#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "state/history_store.h"

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace voltaro {

// The age of the shown snapshot behind the newest, as the dialog labels it: "now" within
// 0.05 s, otherwise a minus sign, the seconds to one decimal and "s" ("-2.5s").
QString formatOffset(double newestMs, double shownMs);

// The Time Travel dialog's content: a slider over the history, its offset label, "● Live"
// and the two step buttons, the serial output of the shown moment and the note. Picking a
// moment sets the history's scrubIndex, which pauses the simulation on that snapshot.
//
// Made afresh each time the dialog opens. A readings plot goes into readingsPlotSlot(), under
// the slider (connect to the frame's opened() and cast frame.content()); it follows the
// shown moment through shownIndexChanged() and moves it with scrubTo().
class TimeTravelDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* NOT_ENOUGH_TEXT =
        "Not enough simulation history yet — give it a few seconds.";
    static constexpr const char* SERIAL_HEADING = "Serial output at this point";
    static constexpr const char* NOTE_TEXT =
        "Scrubbing pauses the live simulation on the canvas. Component glow/animation and any "
        "wired OLED reflect exactly what they looked like at this point in time.";

    explicit TimeTravelDialog(HistoryStore& history, QWidget* parent = nullptr);
    ~TimeTravelDialog() override;

    // The index of the shown snapshot (scrubIndex, or the newest while live); none while
    // there are fewer than two snapshots.
    std::optional<std::size_t> shownIndex() const;
    // Shows (and pauses on) the snapshot at index, clamped to the history.
    void scrubTo(std::size_t index);

    QVBoxLayout* readingsPlotSlot() const { return readingsPlotSlot_; }
    QSlider* slider() const { return slider_; }
    QLabel* offsetLabel() const { return offset_; }
    QPushButton* liveButton() const { return live_; }
    QPushButton* stepBackButton() const { return back_; }
    QPushButton* stepForwardButton() const { return forward_; }
    QLabel* notEnoughLabel() const { return notEnough_; }
    QLabel* serialHeading() const { return serialHeading_; }
    QLabel* serialText() const { return serialText_; }
    QWidget* historyPanel() const { return panel_; }

  signals:
    // The shown snapshot's index whenever it changes (-1 while there is too little history).
    void shownIndexChanged(int index);

  private:
    void refresh();

    HistoryStore& history_;
    QLabel* notEnough_ = nullptr;
    QWidget* panel_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* offset_ = nullptr;
    QPushButton* live_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QVBoxLayout* readingsPlotSlot_ = nullptr;
    QLabel* serialHeading_ = nullptr;
    QWidget* serialBox_ = nullptr;
    QLabel* serialText_ = nullptr;
    QLabel* note_ = nullptr;
    int lastShown_ = -2;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
