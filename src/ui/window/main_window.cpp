/*
 * Builds the main window and ties its regions together: toolbar, notices and circuit tabs above a
 * row of palette, canvas and inspector. User actions go to the store, and the subscription made in
 * the constructor carries the resulting state changes back to the toolbar, the status line and the
 * notices. The status line shows either a passing message or the store's persistence error, fitted
 * to the room the buttons leave. Dialog frames are made up front, while their contents come from
 * factories. Lambdas handed to the store and the scheduler capture the window, so the destructor
 * withdraws them.
 */
#include "ui/window/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "ai/api_base_url.h"
#include "ui/ai/ai_services.h"
#include "ui/canvas/canvas_fit.h"
#include "ui/canvas/canvas_view.h"
#include "ui/dialogs/diagnostics_dialog.h"
#include "ui/dialogs/learn_dialog.h"
#include "ui/dialogs/projects_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/time_travel_dialog.h"
#include "ui/editor/sketch_editor_window.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/palette/circuit_tabs.h"
#include "ui/palette/palette_view.h"
#include "ui/plots/plot_button.h"
#include "ui/plots/readings_plot.h"
#include "ui/shell/confirm_delete.h"
#include "ui/shell/dialog_frame.h"
#include "ui/shell/mark_artwork.h"
#include "ui/shell/themes.h"
#include "ui/shell/wheel_guard.h"
#include "ui/window/about_box.h"
#include "ui/window/toolbar_overflow.h"
#include "ui/window/window_geometry.h"
#include "ui/window/window_notice.h"

namespace voltaro {

namespace {

// An id alone does not count as a selected part: a component in the state must carry it. An id
// whose component is gone gives false, as does no id.
bool hasPart(const CircuitState& state, const std::optional<std::string>& id) {
    if (!id) return false;
    return std::any_of(state.components->begin(), state.components->end(),
                       [&](const Component& c) { return c.id == *id; });
}

// State and cursor change together; a plain setEnabled() elsewhere would leave the cursor showing
// the earlier state.
void setEnabledWithCursor(QPushButton* button, bool enabled) {
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

}  // namespace

// The order of the build steps matters. buildWorkRow makes the canvas and the inspector, which
// onThemeApplied and buildDialogs dereference, and buildToolbar makes the buttons, overflow and
// status label that the refresh calls at the end use.
MainWindow::MainWindow(const WindowDescriptor& descriptor, CircuitStore& store,
                       HistoryStore& history, KeyValueStore& kv, const Clock& clock,
                       Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      store_(store),
      history_(history),
      kv_(kv),
      clock_(clock),
      scheduler_(scheduler),
      ai_(std::make_unique<AiServices>(apiBaseUrl())) {
    setObjectName(QString::fromUtf8(descriptor.label));
    setWindowTitle(QString::fromUtf8(descriptor.title));
    resize(descriptor.width, descriptor.height);
    setProperty("themeRole", "page");
    // A plain QWidget subclass does not paint a style sheet background by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    QFont face = font();
    face.setFamilies({QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    face.setStyleHint(QFont::SansSerif);
    setFont(face);

    // The stored theme shows from the first frame; the settings' theme follows when the
    // canvas loads them.
    applyStoredTheme();
    // The cast gives null when the running instance is not a QApplication, and then no guard is
    // installed. A second window does no harm, because the installation happens once per
    // application.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        installWheelGuard(*app);
    }
    store_.setThemeApplier([this](const std::string& theme) {
        // The theme is applied even when it is not mirrored. The mirror is written only for a
        // known key that differs from the last one, so applying "light" again over "light" writes
        // nothing. mirroredTheme_ moves on only when set() returns true, so after a refused write
        // the next apply tries again.
        applyTheme(theme);
        // Mirrored so that the next start opens in this theme before the settings load.
        if (isThemeKey(theme) && theme != mirroredTheme_ && kv_.set(THEME_STORAGE_KEY, theme)) {
            mirroredTheme_ = theme;
        }
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    notices_ = new WindowNotices(this);
    column->addWidget(notices_);
    tabs_ = new CircuitTabs(store_, this);
    column->addWidget(tabs_);
    column->addWidget(buildWorkRow(clock), 1);
    connect(tabs_, &CircuitTabs::canvasFocusRequested, this,
            [this]() { canvas_->setFocus(Qt::OtherFocusReason); });
    buildDialogs();

    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, this,
            &MainWindow::onThemeApplied);
    // The stored theme was applied before the canvas existed and before this connection was made,
    // so the canvas gets its first colours through this direct call.
    onThemeApplied();

    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        // These are the inputs of refreshToolbar. Components are among them because hasPart
        // searches them, and the sizes of past and future are enough because undo and redo depend
        // only on whether those are empty.
        if (now.selectedId != before.selectedId || now.selection != before.selection ||
            now.components != before.components || now.past.size() != before.past.size() ||
            now.future.size() != before.future.size() ||
            now.settings.autoSaveEnabled != before.settings.autoSaveEnabled) {
            refreshToolbar();
        }
        if (now.persistenceError != before.persistenceError) refreshStatus();
        refreshNotices(now, before);
    });
    // The listener acts on differences between two states, so the state the store already has is
    // shown by these direct calls.
    refreshToolbar();
    refreshStatus();
    // The canvas loaded the projects before this window listened.
    refreshNotices(store_.state(), CircuitState{});
}

// The subscription, the theme applier and the status timers hold lambdas that use this window.
// They are withdrawn here so that none of them runs on a destroyed object.
MainWindow::~MainWindow() {
    if (unsubscribe_) unsubscribe_();
    store_.setThemeApplier(nullptr);
    for (TimerId id : statusTimers_) scheduler_.cancel(id);
}

void MainWindow::applyStoredTheme() {
    const std::string theme = loadTheme(kv_);
    // Starting the mirror at the loaded key means the settings' theme is written back only if it
    // differs from it.
    mirroredTheme_ = theme;
    applyTheme(theme);
}

QWidget* MainWindow::buildToolbar() {
    toolbar_ = new QFrame(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setProperty("themeRole", "toolbar");
    // The row never widens the window: what does not fit goes into the overflow menu.
    toolbar_->setMinimumWidth(1);
    // Resizes of the toolbar arrive in eventFilter, which fits the buttons and the status text
    // again.
    toolbar_->installEventFilter(this);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    toolbarRow_ = row;

    // The product's mark and name open the About box, as F1 does.
    auto* brand = new QWidget;
    brand->setObjectName(QStringLiteral("toolbarBrand"));
    brand->setToolTip(QStringLiteral("About Voltaro"));
    brand->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter looks for the mouse release on brand_.
    // Releases over the mark and the name get there too, since labels without text interaction
    // leave mouse events to their parent.
    brand->installEventFilter(this);
    brand_ = brand;
    auto* aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(aboutKey, &QShortcut::activated, this, &MainWindow::showAbout);
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(8);
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("toolbarMark"));
    mark->setFixedSize(24, 24);
    mark->setPixmap(markPixmap(24, devicePixelRatioF()));
    brandRow->addWidget(mark);
    auto* name = new QLabel(QStringLiteral("Voltaro"));
    name->setObjectName(QStringLiteral("toolbarName"));
    brandRow->addWidget(name);
    row->addWidget(brand);

    addSeparator();
    rotate_ = addToolbarButton(QStringLiteral("Rotate"), "toolbarRotate");
    delete_ = addToolbarButton(QStringLiteral("Delete"), "toolbarDelete");
    addSeparator();
    undo_ = addToolbarButton(QStringLiteral("Undo"), "toolbarUndo");
    redo_ = addToolbarButton(QStringLiteral("Redo"), "toolbarRedo");
    connect(rotate_, &QPushButton::clicked, this, &MainWindow::rotateSelected);
    connect(delete_, &QPushButton::clicked, this, &MainWindow::deleteSelected);
    connect(undo_, &QPushButton::clicked, this, [this]() { store_.undo(); });
    connect(redo_, &QPushButton::clicked, this, [this]() { store_.redo(); });

    for (std::size_t i = 0; i < DIALOGS.size(); ++i) {
        // Projects and settings form one group, the other dialogs the next.
        if (DIALOGS[i].id == DialogId::MyProjects || DIALOGS[i].id == DialogId::Diagnostics) {
            addSeparator();
        }
        auto* button =
            addToolbarButton(QString::fromUtf8(DIALOGS[i].button), DIALOGS[i].objectName);
        // The lambda keeps the index and not a frame pointer, because dialogs_ is filled later, by
        // buildDialogs. The lookup happens at the click, when the frame exists.
        connect(button, &QPushButton::clicked, this, [this, i]() { dialogs_[i]->openDialog(); });
    }

    save_ = addToolbarButton(QStringLiteral("Save"), "toolbarSave");
    connect(save_, &QPushButton::clicked, this, &MainWindow::save);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("statusText"));
    // The status takes the room the buttons leave; a text longer than that is shortened,
    // with the whole of it as tooltip and in the notice (refreshStatus).
    status_->setMinimumWidth(
        status_->fontMetrics().horizontalAdvance(QStringLiteral("Your work could not be\u2026")));
    status_->installEventFilter(this);
    row->addWidget(status_, 1);

    // Collects what stands between the brand and the status, separators included, in row order.
    // This has to follow the last addWidget: before status_ is in the row, indexOf(status_) is -1
    // and the loop would collect nothing. The row holds only widgets up to there, so widget() is
    // not null.
    std::vector<QWidget*> movable;
    for (int i = row->indexOf(brand) + 1; i < row->indexOf(status_); ++i)
        movable.push_back(row->itemAt(i)->widget());
    overflow_ = new ToolbarOverflow(toolbar_, row, std::move(movable), row->indexOf(status_));
    return toolbar_;
}

QPushButton* MainWindow::addToolbarButton(const QString& text, const char* objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not move the focus, so after clicking Rotate the
    // keys still go to the canvas if it had the focus.
    button->setFocusPolicy(Qt::TabFocus);
    // Never squeezed below its text: a window too narrow even for the most compact row
    // clips the row's end instead.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toolbarRow_->addWidget(button);
    return button;
}

void MainWindow::addSeparator() {
    // A 1 × 20 line with 4 pixels of room on each side.
    auto* holder = new QWidget;
    holder->setFixedSize(9, 20);
    auto* line = new QFrame(holder);
    line->setProperty("themeRole", "separator");
    line->setGeometry(4, 0, 1, 20);
    toolbarRow_->addWidget(holder);
}

QWidget* MainWindow::buildWorkRow(const Clock& clock) {
    auto* work = new QWidget(this);
    work->setObjectName(QStringLiteral("workRow"));
    auto* row = new QHBoxLayout(work);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    palette_ = new PaletteView(work);
    // The palette and the inspector are added without stretch; the canvas area has stretch 1 and
    // so takes the width they leave.
    row->addWidget(palette_);

    canvasArea_ = new QScrollArea(work);
    canvasArea_->setObjectName(QStringLiteral("canvasArea"));
    // The canvas inside takes the keys; the area around it needs no stop of its own.
    canvasArea_->setFocusPolicy(Qt::NoFocus);
    canvasArea_->setFrameShape(QFrame::NoFrame);
    canvasArea_->setWidgetResizable(true);
    // The canvas scales to the room it has; only a very small window makes the area scroll.
    auto* area = new CanvasFit;
    canvas_ = new CanvasView(store_, history_, clock);
    canvas_->setObjectName(QStringLiteral("canvas"));
    // The canvas's short messages (a paste that found no circuit) show in the status line for
    // as long as "Saved" does.
    connect(canvas_, &CanvasView::noticeRequested, this, [this](const QString& text) {
        // Only the passing message is set here. If the store reports a persistence error,
        // refreshStatus keeps showing that instead.
        statusText_ = text;
        refreshStatus();
        statusTimers_.push_back(scheduler_.scheduleOnce(SAVED_STATUS_MS, [this, text]() {
            if (statusText_ == text) {
                statusText_.clear();
                refreshStatus();
            }
        }));
    });
    area->setCanvas(canvas_);
    // The keyboard's way onto the canvas: Enter on a palette item places the part in view,
    // and "/" on the canvas goes to the palette's search.
    connect(palette_, &PaletteView::placeRequested, this, [this](const std::string& type) {
        canvas_->placePart(type);
        // Moving the focus after placing lets the next keys act on the canvas instead of the
        // palette.
        canvas_->setFocus(Qt::OtherFocusReason);
    });
    connect(canvas_, &CanvasView::searchRequested, palette_, &PaletteView::focusSearch);
    // The scroll area takes ownership of the fitting widget, which was created without a parent.
    canvasArea_->setWidget(area);
    row->addWidget(canvasArea_, 1);

    inspector_ = new InspectorPanel(store_, work);
    inspector_->setHistory(&history_);
    row->addWidget(inspector_);
    // Every board shown gets a plot button beside its serial monitor.
    connect(inspector_, &InspectorPanel::sketchBlockShown, this, [this](const QString& boardId) {
        // The heading row may be null, and then no plot button is added. The board id is passed
        // along so that the button belongs to the board now shown.
        if (QHBoxLayout* headingRow = inspector_->serialHeadingRow())
            addSerialPlotButton(*headingRow, store_, history_, boardId.toStdString());
    });
    // The large editor has a heading row of its own, so it gets its own plot button, for the board
    // that editor reports.
    connect(inspector_, &InspectorPanel::largeEditorOpened, this,
            [this](SketchEditorWindow* editor) {
                if (QHBoxLayout* headingRow = editor->serialHeadingRow())
                    addSerialPlotButton(*headingRow, store_, history_, editor->boardId());
            });
    return work;
}

// Makes the frames first, since the factories and the installers below look them up through
// dialog(). Each frame is a child of the window and is deleted with it.
void MainWindow::buildDialogs() {
    for (std::size_t i = 0; i < DIALOGS.size(); ++i) {
        dialogs_[i] =
            new DialogFrame(QString::fromUtf8(DIALOGS[i].title), DIALOGS[i].geometry, this);
    }
    dialog(DialogId::MyProjects)->setContentFactory([this](DialogFrame&) {
        // Static, so the chooser outlives the factory call; a local one would be gone while the
        // dialog was still open.
        static NativeProjectFileChooser chooser;
        auto* projects = new ProjectsDialog(store_, clock_, chooser);
        connect(projects, &ProjectsDialog::exported, this, [this](const QString& path) {
            showTransientStatus(QStringLiteral("Saved to %1").arg(path), EXPORT_STATUS_MS);
        });
        return projects;
    });
    dialog(DialogId::Settings)->setContentFactory([this](DialogFrame&) {
        return new SettingsDialog(store_);
    });
    dialog(DialogId::Diagnostics)->setContentFactory([this](DialogFrame&) {
        return new DiagnosticsDialog(store_);
    });
    dialog(DialogId::Learn)->setContentFactory([this](DialogFrame&) {
        return new LearnDialog(kv_);
    });
    dialog(DialogId::TimeTravel)->setContentFactory([this](DialogFrame&) {
        auto* timeTravel = new TimeTravelDialog(history_);
        auto* readings = new ReadingsPlot(store_, history_);
        readings->setObjectName(QStringLiteral("readingsPlot"));
        // The plot steers the dialog it sits in: an index chosen in the plot is passed to scrubTo,
        // so both show the same moment.
        readings->setScrubHandler([timeTravel](std::size_t index) { timeTravel->scrubTo(index); });
        timeTravel->readingsPlotSlot()->addWidget(readings);
        return timeTravel;
    });
    // The AI dialogs receive a lookup function instead of the frames, and the call after it
    // dereferences inspector_. Both the loop above and buildWorkRow must therefore have run.
    installAiDialogs(*ai_, store_, clock_, [this](DialogId id) { return dialog(id); });
    installReviewBlock(*ai_, store_, *inspector_);
}

DialogFrame* MainWindow::dialog(DialogId id) const {
    // The enum value is the index, so DIALOGS must list its entries in the order of DialogId. A
    // new dialog needs the same position in both, or an id would open another dialog's frame.
    return dialogs_[static_cast<std::size_t>(id)];
}

// Gives the first open dialog in table order, or nullopt when none is open. If two were open, the
// one listed earlier would be reported.
std::optional<DialogId> MainWindow::openDialog() const {
    for (std::size_t i = 0; i < dialogs_.size(); ++i) {
        if (dialogs_[i]->isOpen()) return DIALOGS[i].id;
    }
    return std::nullopt;
}

// Matches the button's whole visible text, so renaming a button also changes what callers must
// pass. Gives null when no button under the toolbar has that text.
QPushButton* MainWindow::toolbarButton(const QString& text) const {
    for (auto* button : toolbar_->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

QString MainWindow::statusText() const {
    // isVisibleTo asks whether the label would show if the window did, so the answer also holds
    // before the window is shown. The full text is returned, not the shortened copy on the label.
    return status_->isVisibleTo(this) ? statusShown_ : QString();
}

void MainWindow::refreshToolbar() {
    const CircuitState& state = store_.state();
    // Either a selected part or a non-empty selection enables Rotate and Delete, matching the two
    // branches of rotateSelected and deleteSelected.
    const bool selected = hasPart(state, state.selectedId) || !state.selection.empty();
    setEnabledWithCursor(rotate_, selected);
    setEnabledWithCursor(delete_, selected);
    setEnabledWithCursor(undo_, !state.past.empty());
    setEnabledWithCursor(redo_, !state.future.empty());
    const bool saveShown = !state.settings.autoSaveEnabled;
    // Save is wanted only while auto-save is off. It goes through the overflow and not
    // setVisible(), because the overflow manages which buttons stand in the row.
    overflow_->setWanted(save_, saveShown);
}

void MainWindow::fitToolbar() {
    overflow_->fit();
}

// Watches without consuming: the events still go on to their widgets. A toolbar resize fits the
// whole row, but a resize of the label only shortens its text again. Calling fitStatus for the
// label could recurse, since fitStatus lays out the row and so may resize the label.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == toolbar_ && event->type() == QEvent::Resize) fitStatus();
    if (watched == brand_ && event->type() == QEvent::MouseButtonRelease) showAbout();
    if (watched == status_ && event->type() == QEvent::Resize) {
        setElidedText(status_, statusShown_, status_->width());
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::refreshStatus() {
    // A refused write outranks "Saved": the user must not be told their work is safe.
    const auto& error = store_.state().persistenceError;
    const QString text = error ? QString::fromStdString(*error) : statusText_;
    status_->setProperty("textRole", error ? "error" : "");
    // Qt does not look at property selectors again when a property changes, so the style is taken
    // off and put back to make the new textRole show.
    status_->style()->unpolish(status_);
    status_->style()->polish(status_);
    // Must be set before fitStatus, which reads the text from here and not from the label.
    statusShown_ = text;
    status_->setVisible(!text.isEmpty());
    fitStatus();
}

void MainWindow::fitStatus() {
    // The buttons make room for the whole text (a longer text leaves less room for them),
    // not for its shortened copy; what still does not fit is shortened, and the tooltip and
    // the notice hold it all.
    status_->setText(statusShown_);
    fitToolbar();
    // Lays out the row now instead of at the next event, so that width() on the next line is the
    // width left after the buttons were fitted.
    toolbarRow_->activate();
    setElidedText(status_, statusShown_, status_->width());
}

// Each notice follows a difference between the two states, so an unrelated change neither shows
// nor removes one. The constructor passes a default state as the earlier one, which makes
// conditions already present at start-up count as changes.
void MainWindow::refreshNotices(const CircuitState& now, const CircuitState& before) {
    if (now.persistenceError != before.persistenceError) {
        if (now.persistenceError) {
            notices_->showNotice(QStringLiteral("save-refused"),
                                 QString::fromStdString(*now.persistenceError));
        } else {
            notices_->removeNotice(QStringLiteral("save-refused"));
        }
    }
    if (now.storeReplaced != before.storeReplaced) {
        const QString key = QStringLiteral("store-replaced");
        // The buttons only call the store; the notice is taken away here when the flag clears.
        if (now.storeReplaced) {
            notices_->showNotice(
                key,
                QStringLiteral("The store file was deleted or replaced while Voltaro had it "
                               "open, so your changes are no longer saved. Everything you have "
                               "open is still here: save the open project into the file now "
                               "in its place, as a new project (nothing there is overwritten), "
                               "or keep working without saving."),
                {{QStringLiteral("Save into the new file"),
                  [this]() { store_.saveIntoReplacedStore(); }},
                 {QStringLiteral("Keep working read-only"),
                  [this]() { store_.keepWorkingWithoutSaving(); }}});
        } else {
            notices_->removeNotice(key);
        }
    }
    // There is no branch for removal: when the key becomes empty again, this function leaves the
    // notice alone.
    if (now.unreadableListKey && now.unreadableListKey != before.unreadableListKey) {
        notices_->showNotice(
            QStringLiteral("list-set-aside"),
            QStringLiteral("Your saved project list could not be read. It was kept in the store "
                           "under \"%1\" and a new project was started; nothing was deleted.")
                .arg(QString::fromStdString(*now.unreadableListKey)));
    }
}

QMessageBox* MainWindow::showAbout() {
    // Until showStoreNotices has run, storePath_ is empty and the box shows "(none)" for the
    // store.
    return showAboutBox(this, aboutFacts(QString::fromStdString(storePath_)));
}

void MainWindow::showStoreNotices(const StoreOpening& opening) {
    // The path is kept even when there is nothing to report, because the About box needs it. The
    // two conditions below are independent, so a single opening can produce both notices.
    storePath_ = opening.path;
    if (!opening.setAsidePath.empty()) {
        notices_->showNotice(
            QStringLiteral("store-set-aside"),
            QStringLiteral("Your store file could not be read. It was moved to %1 and a new "
                           "store was started; nothing was deleted.")
                .arg(QString::fromStdString(opening.setAsidePath)));
    }
    if (!opening.readOnlyReason.empty()) {
        notices_->showNotice(
            QStringLiteral("store-read-only"),
            QStringLiteral("Changes cannot be saved: the store %1 can only be read (%2). Your "
                           "work is shown as it was last saved.")
                .arg(QString::fromStdString(opening.path),
                     QString::fromStdString(opening.readOnlyReason)));
    }
}

void MainWindow::showJournalNotice(const std::string& damage, const std::string& copyPath) {
    // An empty damage text means there is nothing to report. An empty copyPath only changes the
    // second sentence to say that no copy was kept.
    if (damage.empty()) return;
    const QString copy = copyPath.empty()
                             ? QStringLiteral("No copy of it could be kept.")
                             : QStringLiteral("A copy of it was kept as %1; nothing was deleted.")
                                   .arg(QString::fromStdString(copyPath));
    notices_->showNotice(
        QStringLiteral("journal-set-aside"),
        QStringLiteral("The journal of your store was damaged (%1), so your last saved "
                       "changes may be missing. %2")
            .arg(QString::fromStdString(damage), copy));
}

void MainWindow::onThemeApplied() {
    // Reads the active colours and not the key in the signal, which lets the constructor call this
    // without a signal.
    const ThemeColors& colors = activeThemeColors();
    canvas_->setCanvasColors({colors.canvasBg, colors.gridLine});
}

void MainWindow::rotateSelected() {
    const auto id = store_.state().selectedId;
    // A single selected id takes precedence; the whole selection is rotated only when there is
    // none.
    if (id) {
        store_.rotateComponent(*id);
        return;
    }
    store_.rotateSelection();
}

void MainWindow::deleteSelected() {
    // The id is copied, so it stays the same even if the store's state changes while the question
    // below is open.
    const auto id = store_.state().selectedId;
    if (!id) {
        // Several parts, or wires: the canvas asks once and deletes them as one step.
        canvas_->deleteSelection();
        return;
    }
    if (!confirmDeleteIfNeeded(store_.state().settings.confirmBeforeDelete,
                               QStringLiteral("Delete this component?"), this)) {
        return;
    }
    store_.deleteComponent(*id);
}

// "Saved" is set without looking at the outcome; if the store holds a persistence error,
// refreshStatus shows the error in its place.
void MainWindow::save() {
    store_.saveActiveCircuit();
    showTransientStatus(QStringLiteral("Saved"), SAVED_STATUS_MS);
}

void MainWindow::showTransientStatus(const QString& text, double ms) {
    statusText_ = text;
    refreshStatus();
    // The timer clears only its own text. If "Saved" is followed by "Saved to ..." before the
    // first timer ends, that timer finds a different text and leaves it standing.
    const TimerId id = scheduler_.scheduleOnce(ms, [this, text]() {
        if (statusText_ == text) {
            statusText_.clear();
            refreshStatus();
        }
    });
    // Kept so that the destructor can cancel a timer that is still waiting.
    statusTimers_.push_back(id);
    // Timers that already ran are no longer worth cancelling.
    if (statusTimers_.size() > 16) statusTimers_.erase(statusTimers_.begin());
}

void MainWindow::restoreSavedGeometry() {
    const auto saved = loadWindowGeometry(kv_);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the available area is an empty rectangle, which placeWindow has to
    // accept.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect place = placeWindow(saved, size(), available);
    resize(place.size());
    move(place.topLeft());
    // Maximising comes after resize and move, so the window has its normal place to return to. The
    // flag is added to the present state, leaving other state flags as they are.
    if (saved && saved->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::saveGeometryToStore() {
    // The place it had before being maximised, so it comes back there when restored.
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    saveWindowGeometry(kv_, WindowGeometry{normal, isMaximized()});
}

// Only the pending edit is written here; the window's place is stored by saveGeometryToStore,
// which this handler does not call.
void MainWindow::closeEvent(QCloseEvent* event) {
    // An edit made in the last half second is written before the window goes.
    store_.flushPendingSave();
    QWidget::closeEvent(event);
}

}  // namespace voltaro
