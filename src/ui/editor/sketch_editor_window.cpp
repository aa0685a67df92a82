/*
 * Opens a separate window for one board's sketch, with the editor and an error box above a
 * resizable serial monitor. Sketch text travels through a SketchBinding, while this window's own
 * subscription refreshes the error box and serial lines and sends typed serial input to the store.
 * The window is tied to the project that was active when it was made and to its board; once either
 * is gone, follow() hides it and schedules its deletion.
 */
#include "ui/editor/sketch_editor_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include "model/parts/catalog.h"
#include "ui/editor/serial_monitor.h"
#include "ui/editor/sketch_binding.h"
#include "ui/editor/sketch_editor.h"
#include "ui/editor/sketch_parts.h"

namespace voltaro {

namespace {

bool hasPart(const CircuitState& state, const std::string& id) {
    return findComponentById(*state.components, id) != nullptr;
}

}  // namespace

SketchEditorWindow::SketchEditorWindow(CircuitStore& store, std::string boardId,
                                       QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window),
      store_(store),
      boardId_(std::move(boardId)),
      projectId_(store.state().activeProjectId) {
    setObjectName(QStringLiteral("sketchEditorWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("themeRole", "inspector");
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Sketch (C++) — %1 — Voltaro")
                       .arg(QString::fromStdString(componentLabel("esp32"))));
    resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    // The editor takes the room; the serial monitor can be pulled taller.
    auto* split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    auto* top = new QWidget;
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(8);
    editor_ = new SketchEditor;
    editor_->setObjectName(QStringLiteral("largeSketchEditor"));
    // The binding makes the editor its parent, so it is deleted with the editor and needs no
    // pointer here.
    new SketchBinding(store_, boardId_, editor_);
    topColumn->addWidget(editor_, 1);
    topColumn->addWidget(makeSketchHint());
    error_ = makeWarningBox("sketchError");
    topColumn->addWidget(error_);
    split->addWidget(top);
    serial_ = new SerialMonitor;
    split->addWidget(serial_);
    connect(serial_, &SerialMonitor::sendRequested, this,
            [this](const std::string& text) { store_.queueSerialInput(boardId_, text); });
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    column->addWidget(split, 1);

    unsubscribe_ = store_.subscribe(
        [this](const CircuitState& now, const CircuitState& before) { follow(now, before); });
    // follow() reacts to differences between two states, so the first state is shown directly.
    showState(store_.state());
    // Comes after resize(), because the placement uses the window's width.
    if (mainWindow) placeBeside(mainWindow);
}

SketchEditorWindow::~SketchEditorWindow() {
    if (unsubscribe_) unsubscribe_();
}

QHBoxLayout* SketchEditorWindow::serialHeadingRow() const {
    return serial_->headingRow();
}

void SketchEditorWindow::follow(const CircuitState& now, const CircuitState& before) {
    if (now.activeProjectId != projectId_ ||
        (now.components != before.components && !hasPart(now, boardId_))) {
        // Closed after this notification: the window may be what called the store.
        if (unsubscribe_) unsubscribe_();
        hide();
        deleteLater();
        return;
    }
    // Other changes, such as a moved part, leave the box and the monitor untouched.
    if (now.esp32Errors != before.esp32Errors || now.esp32Serial != before.esp32Serial)
        showState(now);
}

void SketchEditorWindow::showState(const CircuitState& state) {
    const std::string error = boardError(state, boardId_);
    error_->setVisible(!error.empty());
    error_->setText(QString::fromStdString("⚠ " + error));
    serial_->showBoard(state, boardId_);
}

void SketchEditorWindow::placeBeside(const QWidget* mainWindow) {
    const QRect main = mainWindow->frameGeometry();
    const QScreen* screen =
        mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(main.topLeft(), size());
    const int height = std::min(DEFAULT_HEIGHT, room.height());
    int x = main.right() + 8;
    // If the right side has no room, the window overlaps the main one, right edges nearly aligned.
    // With a main right edge at 1199 and a width of 500, x is 1207; on a screen ending at 1599
    // that does not fit, so x becomes 699.
    if (x + width() > room.right()) x = std::max(room.left(), main.right() - width());
    // std::clamp needs a lower bound no greater than the upper. For a window as tall as a screen
    // spanning 0 to 799, the upper one would be 799 - 800 = -1, so it is raised to the top.
    const int y = std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() - height));
    setGeometry(x, y, width(), height);
}

}  // namespace voltaro
