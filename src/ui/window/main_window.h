#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "state/circuit_store.h"
#include "state/clock.h"
#include "state/history_store.h"
#include "state/key_value_store.h"
#include "state/scheduler.h"
#include "ui/shell/dialog_table.h"
#include "ui/shell/window_descriptor.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;

namespace voltaro {

struct AiServices;
class CanvasView;
class CircuitTabs;
class DialogFrame;
class InspectorPanel;
class PaletteView;
class ToolbarOverflow;
class WindowNotices;

// How the store was opened, for the notices the window shows about it.
struct StoreOpening {
    std::string path;
    std::string setAsidePath;    // where a damaged store file was moved; empty when none was
    std::string readOnlyReason;  // why the store can only be read; empty when it can be written
};

// How long "Saved" stays in the toolbar.
inline constexpr double SAVED_STATUS_MS = 1500;
// How long "Saved to …" stays after an export.
inline constexpr double EXPORT_STATUS_MS = 4000;

// The application's one window: toolbar, circuit tabs, and the work row of palette, canvas
// and inspector, with the dialogs drawn over all of it. It holds no circuit state: every
// command goes to the circuit store.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // The stores, clock and scheduler must outlive the window. kv is read for the start-up
    // theme before the first frame and mirrors the theme chosen later.
    MainWindow(const WindowDescriptor& descriptor, CircuitStore& store, HistoryStore& history,
               KeyValueStore& kv, const Clock& clock, Scheduler& scheduler,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The place and size of the last run, kept on the screen; the current size centred on a
    // first start, shrunk to fit a smaller screen. The host calls these around its run.
    void restoreSavedGeometry();
    void saveGeometryToStore();

    DialogFrame* dialog(DialogId id) const;
    // The dialog that is open, if any (at most one is).
    std::optional<DialogId> openDialog() const;
    // The toolbar button with the given text, or null.
    QPushButton* toolbarButton(const QString& text) const;
    // The whole status text, even when the toolbar shows it shortened.
    QString statusText() const;
    // Notices for a store that was set aside or can only be read; the path also goes into
    // the About box.
    void showStoreNotices(const StoreOpening& opening);
    // The About box (version, licence, store, backend, Qt), opened by F1 or the toolbar's mark.
    QMessageBox* showAbout();
    // A notice for a damaged journal found at start: what was wrong with it and where its copy
    // was kept (empty when none could be made).
    void showJournalNotice(const std::string& damage, const std::string& copyPath);
    WindowNotices* notices() const { return notices_; }

    CanvasView* canvas() const { return canvas_; }
    PaletteView* palette() const { return palette_; }
    CircuitTabs* circuitTabs() const { return tabs_; }
    InspectorPanel* inspector() const { return inspector_; }
    // The assistant (client and store) of this window, on the address apiBaseUrl() gave at
    // start-up.
    AiServices& ai() const { return *ai_; }
    QWidget* toolbar() const { return toolbar_; }
    ToolbarOverflow* toolbarOverflow() const { return overflow_; }
    QScrollArea* canvasArea() const { return canvasArea_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildToolbar();
    QWidget* buildWorkRow(const Clock& clock);
    void buildDialogs();
    QPushButton* addToolbarButton(const QString& text, const char* objectName);
    void addSeparator();
    void refreshToolbar();
    void fitToolbar();
    void refreshStatus();
    void refreshNotices(const CircuitState& now, const CircuitState& before);
    void fitStatus();
    void applyStoredTheme();
    void onThemeApplied();

    void rotateSelected();
    void deleteSelected();
    void save();
    // Shows the status text and clears it after ms, but only if it still reads so then.
    void showTransientStatus(const QString& text, double ms);

    CircuitStore& store_;
    HistoryStore& history_;
    KeyValueStore& kv_;
    const Clock& clock_;
    Scheduler& scheduler_;
    std::unique_ptr<AiServices> ai_;

    QWidget* toolbar_ = nullptr;
    QWidget* brand_ = nullptr;
    std::string storePath_;
    QLayout* toolbarRow_ = nullptr;
    QPushButton* rotate_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* status_ = nullptr;
    ToolbarOverflow* overflow_ = nullptr;
    QString statusShown_;
    WindowNotices* notices_ = nullptr;
    CircuitTabs* tabs_ = nullptr;
    PaletteView* palette_ = nullptr;
    QScrollArea* canvasArea_ = nullptr;
    CanvasView* canvas_ = nullptr;
    InspectorPanel* inspector_ = nullptr;
    std::array<DialogFrame*, DIALOGS.size()> dialogs_{};

    QString statusText_;
    // Every click's own clearing timer: each clears "Saved" only if it still reads so.
    std::vector<TimerId> statusTimers_;
    std::string mirroredTheme_;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
