/*
 * Builds the button, appends it to the caller's row and ties its click to SerialPlotWindow::open.
 */
#include "ui/plots/plot_button.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/plots/serial_plot_window.h"

namespace voltaro {

QPushButton* addSerialPlotButton(QHBoxLayout& headingRow, CircuitStore& store,
                                 HistoryStore& history, const std::string& boardId) {
    auto* button = new QPushButton(QString::fromUtf8(PLOT_BUTTON_TEXT));
    button->setObjectName(QStringLiteral("serialPlotButton"));
    button->setToolTip(QStringLiteral("Plot the numbers this board prints"));
    // As small as the heading beside it.
    button->setProperty("plotButton", true);
    headingRow.addWidget(button);
    // The stores are captured by reference and must outlive the button; boardId is copied, since
    // the caller's string may be gone by the time of a click.
    QObject::connect(button, &QPushButton::clicked, button, [&store, &history, boardId, button]() {
        SerialPlotWindow::open(store, history, boardId, button);
    });
    return button;
}

}  // namespace voltaro
