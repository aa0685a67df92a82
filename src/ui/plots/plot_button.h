#pragma once

#include <string>

class QHBoxLayout;
class QPushButton;

namespace voltaro {

class CircuitStore;
class HistoryStore;

inline constexpr const char* PLOT_BUTTON_TEXT = "Plot";

// Adds a small "Plot" button at the right end of a serial monitor's heading row; it opens (or
// raises) the board's serial plot window beside the window the row is in.
QPushButton* addSerialPlotButton(QHBoxLayout& headingRow, CircuitStore& store,
                                 HistoryStore& history, const std::string& boardId);

}  // namespace voltaro
