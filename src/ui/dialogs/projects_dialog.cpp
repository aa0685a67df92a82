/*
 * Shows the store's projects as rows, newest first, and turns clicks into store calls, file
 * exports and imports. Data flows one way: a button changes the store, the subscription notices
 * that the list or the active project differs, and rebuild makes all rows anew. Rows therefore
 * hold no state of their own; a rename in progress lives in the dialog's editingId_ and
 * editingText_, from which each rebuild recreates the field. Since replaced rows are deleted
 * later, lookups walk the layout, which holds only current ones. File work goes through the
 * chooser, and its failures appear in the footer message.
 */
#include "ui/dialogs/projects_dialog.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/example_list.h"
#include "ui/dialogs/project_file_read.h"
#include "ui/shell/confirm_delete.h"
#include "ui/shell/file_folders.h"

namespace voltaro {

namespace {

// Halves go towards positive infinity, so 2.5 gives 3 and -0.5 gives 0, whereas std::round would
// take -0.5 to -1.
double roundHalfUp(double value) {
    return std::floor(value + 0.5);
}

const QString JSON_FILTER = QStringLiteral("Voltaro projects (*.json *.voltaro)");

// A one-line label that cuts its text with an ellipsis in the middle instead of widening its row.
class ElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // A minimum width of zero lets the layout squeeze the label below its text's width; with
    // QLabel's own hint a long name would hold the row wide and never be cut.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    // Replaces QLabel's painting altogether, so the text is drawn literally on one line, with the
    // colour taken from the palette. The cut is worked out at each paint and follows the current
    // width.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        // Cut in the middle: names that differ only at their end stay apart. The button
        // around it shows the whole name as its tooltip.
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

// A flat button as tall as the label it holds, whatever font the theme gives the label.
class RowOpenButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    // A push button sizes itself by its own text and icon and ignores a layout inside it, so both
    // hints ask the layout instead. Without a layout they return an invalid size, which means no
    // recommendation.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
};

struct RowAction {
    const char* text;
    const char* objectName;
};
// The text does more than label the button: the click handler in makeRow compares it to choose the
// action, and rowButton finds buttons by it. A changed or added text must be matched in that
// handler, where whatever is not Rename, Duplicate or Export goes to deletion.
const RowAction ROW_ACTIONS[] = {{"Rename", "projectRename"},
                                 {"Duplicate", "projectDuplicate"},
                                 {"Export", "projectExport"},
                                 {"Delete", "projectDelete"}};

}  // namespace

// Each unit is rounded from the already rounded smaller one, and the limits are tested after
// rounding. So 29 seconds is "just now" and 30 seconds "1m ago"; 59.5 minutes rounds to 60 and
// becomes "1h ago"; 2130 minutes is 35.5 hours, rounded to 36, then 1.5 days, shown as "2d ago".
QString formatRelativeTime(double nowMs, double updatedAtMs) {
    const double minutes = roundHalfUp((nowMs - updatedAtMs) / 60000.0);
    // Also a time in the future, or one that is not a number.
    if (!(minutes >= 1)) return QStringLiteral("just now");
    if (minutes < 60) return QStringLiteral("%1m ago").arg(minutes, 0, 'f', 0);
    const double hours = roundHalfUp(minutes / 60.0);
    if (hours < 24) return QStringLiteral("%1h ago").arg(hours, 0, 'f', 0);
    return QStringLiteral("%1d ago").arg(roundHalfUp(hours / 24.0), 0, 'f', 0);
}

// Replaces control characters and those that Windows forbids in file names one for one, so "a/b:c"
// becomes "a_b_c.json" and the name can't add a folder to the proposed path.
QString exportFileName(const std::string& projectName) {
    QString name = QString::fromStdString(projectName);
    for (QChar& c : name) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    if (name.trimmed().isEmpty()) name = QStringLiteral("Untitled Project");
    return name + QStringLiteral(".json");
}

QString NativeProjectFileChooser::chooseExportPath(QWidget* parent, const QString& proposedPath) {
    // Cancelling the dialog gives an empty path, which the caller takes as the sign to stop.
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export project"),
                                                      proposedPath, JSON_FILTER);
    rememberFileFolder(path);
    return path;
}

QString NativeProjectFileChooser::chooseImportPath(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Import project"),
                                                      recentFileFolder(), JSON_FILTER);
    rememberFileFolder(path);
    return path;
}

// Builds the list, the footer and the hidden examples, then subscribes, and fills the list last,
// when the layout and message that later calls use exist. The store, clock and chooser are held by
// reference and must outlive the dialog.
ProjectsDialog::ProjectsDialog(CircuitStore& store, const Clock& clock, ProjectFileChooser& chooser,
                               QWidget* parent)
    : QWidget(parent), store_(store), clock_(clock), chooser_(chooser) {
    setObjectName(QStringLiteral("projectsDialog"));
    auto* column = plainColumn(this, 12);

    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("projectList"));
    listLayout_ = plainColumn(list_, 8);
    // Keeps a few rows together at the top instead of spreading them over the free height.
    listLayout_->setAlignment(Qt::AlignTop);
    // Only the list scrolls; the footer stays in view under it.
    auto* listScroll = new FittedScrollArea(48);
    listScroll->setObjectName(QStringLiteral("projectListScroll"));
    listScroll->setWidget(list_);
    column->addWidget(listScroll, 1);

    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("projectsFooterLine"));
    line->setFixedHeight(1);
    line->setProperty("themeRole", "divider");
    column->addWidget(line);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    newProject_ = new QPushButton(QStringLiteral("New Project"));
    newProject_->setObjectName(QStringLiteral("projectsNew"));
    import_ = new QPushButton(QStringLiteral("Import"));
    import_->setObjectName(QStringLiteral("projectsImport"));
    examples_ = new QPushButton(QStringLiteral("Open an example\u2026"));
    examples_->setObjectName(QStringLiteral("projectsExamples"));
    for (QPushButton* button : {newProject_, import_, examples_}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        footer->addWidget(button);
    }
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("projectsMessage"));
    message_->setWordWrap(true);
    message_->hide();
    footer->addWidget(message_, 1);
    // Keeps the buttons at the left while the message is hidden.
    footer->addStretch(0);
    column->addLayout(footer);
    // Under the footer, shown by "Open an example…"; it scrolls on its own, as the list does.
    exampleList_ = new ExampleList(store_);
    auto* exampleScroll = new FittedScrollArea(48, 320);
    exampleScroll->setObjectName(QStringLiteral("exampleListScroll"));
    exampleScroll->setWidget(exampleList_);
    exampleScroll_ = exampleScroll;
    exampleScroll_->hide();
    column->addWidget(exampleScroll_, 1);
    connect(examples_, &QPushButton::clicked, this, [this]() {
        // The same button opens and closes the examples. The dialog is refitted afterwards because
        // its content has just gained or lost that area.
        exampleScroll_->setVisible(!exampleScroll_->isVisible());
        refitDialogOf(this);
    });
    // Nothing is added to the list by hand; the new row comes from the store's change notice.
    connect(newProject_, &QPushButton::clicked, this,
            [this]() { store_.createProject("Untitled Project"); });
    connect(import_, &QPushButton::clicked, this, &ProjectsDialog::importProjectFile);

    setTextStyle(message_, "error", 12);
    // Other state changes are ignored, so they don't replace the rows, or a name field being typed
    // in. It also means that the ages shown are those of the last rebuild.
    unsubscribe_ = store_.subscribe([this](const CircuitState& now, const CircuitState& before) {
        if (now.projects != before.projects || now.activeProjectId != before.activeProjectId) {
            rebuild();
        }
    });
    rebuild();
}

ProjectsDialog::~ProjectsDialog() {
    // The subscribed function captures this, so it has to be withdrawn before the dialog is gone,
    // or the next store change would call into a destroyed object.
    if (unsubscribe_) unsubscribe_();
}

// Draws every row from the store's current state and the rename fields. It is the one place that
// fills the list, so a caller that changes editingId_ must see to it that this runs.
void ProjectsDialog::rebuild() {
    // The old rows go later: this may run inside a signal of one of their widgets. Their
    // fields are silenced first, so that losing focus while hidden renames nothing.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            for (auto* field : old->findChildren<QLineEdit*>()) field->blockSignals(true);
            old->hide();
            old->deleteLater();
        }
        // The layout gives up ownership of the item it hands out, and an item doesn't own its
        // widget, so the two are disposed of separately.
        delete item;
    }
    const CircuitState& state = store_.state();
    const std::vector<Project>& projects = *state.projects;
    // Positions are sorted rather than projects, since the store's list is const here. With update
    // times 5, 9 and 5 the order becomes 1, 0, 2.
    std::vector<std::size_t> order(projects.size());
    std::iota(order.begin(), order.end(), 0);
    // Newest first; equal times keep the store's order.
    std::stable_sort(order.begin(), order.end(), [&projects](std::size_t a, std::size_t b) {
        return projects[a].updatedAt > projects[b].updatedAt;
    });
    for (std::size_t index : order) {
        const Project& project = projects[index];
        listLayout_->addWidget(makeRow(project, state.activeProjectId == project.id));
    }
    // The field is a new widget after each rebuild, so it needs the focus again. Focus is also
    // what ends the editing, since losing it is one way to reach finishRename.
    if (QLineEdit* field = nameField()) {
        field->show();
        field->setFocus(Qt::OtherFocusReason);
    }
}

// Makes one row, with either a name field or an open button on its first line. The project is only
// borrowed for the duration of the call, so handlers that run later capture copies of its id, not
// the reference.
QWidget* ProjectsDialog::makeRow(const Project& project, bool active) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("projectRow"));
    row->setProperty("projectId", QString::fromStdString(project.id));
    row->setProperty("active", active);
    // The active row has its own pale face, where the fixed colours stay; elsewhere the
    // theme makes them read on its panel.
    row->setProperty("ownFace", active);
    // The name takes the row's whole width on its first line; its circuit count, its age and
    // the row's actions share the second.
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(8, 6, 8, 6);
    lines->setSpacing(2);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(4);

    // With no rename under way the optional is empty and equals no id, so each row gets its open
    // button.
    if (editingId_ == project.id) {
        auto* field = new QLineEdit(editingText_);
        field->setObjectName(QStringLiteral("projectNameField"));
        // Mirrors each keystroke into the dialog, so a rebuild in the middle of typing, say after
        // another project changes, brings the field back with the text so far.
        connect(field, &QLineEdit::textEdited, this,
                [this](const QString& text) { editingText_ = text; });
        // Enter leaves the field; leaving it ends the editing.
        connect(field, &QLineEdit::returnPressed, field, [field]() { field->clearFocus(); });
        connect(field, &QLineEdit::editingFinished, this, &ProjectsDialog::finishRename);
        lines->addWidget(field);
    } else {
        auto* open = new RowOpenButton;
        open->setObjectName(QStringLiteral("projectOpen"));
        open->setCursor(Qt::PointingHandCursor);
        open->setToolTip(QString::fromStdString(project.name));
        auto* inside = new QHBoxLayout(open);
        inside->setContentsMargins(0, 0, 0, 0);
        auto* name = new ElidedLabel(QString::fromStdString(project.name));
        name->setObjectName(QStringLiteral("projectName"));
        // Without this QLabel could take a name such as "<b>x</b>" for rich text and measure it
        // differently from the literal text that is painted.
        name->setTextFormat(Qt::PlainText);
        // Lets clicks and hovering pass through to the button beneath, which the label otherwise
        // covers.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(name, 1);
        open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        const std::string id = project.id;
        connect(open, &QPushButton::clicked, this, [this, id]() { store_.switchProject(id); });
        lines->addWidget(open);
    }
    const std::size_t circuits = project.circuits.size();
    auto* count = new QLabel(circuits == 1 ? QStringLiteral("1 circuit")
                                           : QStringLiteral("%1 circuits").arg(circuits));
    count->setObjectName(QStringLiteral("projectCircuits"));
    // Worked out once, when the row is made; no timer moves it on.
    auto* age = new QLabel(formatRelativeTime(clock_.wallMs(), project.updatedAt));
    age->setObjectName(QStringLiteral("projectAge"));
    for (QLabel* label : {count, age}) {
        setTextStyle(label, "secondary", 12);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    lines->addLayout(layout);

    for (const RowAction& action : ROW_ACTIONS) {
        auto* button = new QPushButton(QString::fromLatin1(action.text));
        button->setObjectName(QString::fromLatin1(action.objectName));
        button->setProperty("rowAction", true);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
        const std::string id = project.id;
        const QString which = QString::fromLatin1(action.text);
        // Most of these actions can replace the rows, including the button whose click is being
        // handled, which is why rebuild defers deleting them.
        connect(button, &QPushButton::clicked, this, [this, id, which]() {
            if (which == QLatin1String("Rename")) {
                startRename(id);
            } else if (which == QLatin1String("Duplicate")) {
                store_.duplicateProject(id);
            } else if (which == QLatin1String("Export")) {
                exportProjectFile(id);
            } else {
                deleteWithConfirmation(id);
            }
        });
    }
    return row;
}

// Gives the ids in the order shown, newest first, not in the store's order.
QStringList ProjectsDialog::rowIds() const {
    QStringList ids;
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (QWidget* row = listLayout_->itemAt(i)->widget()) {
            ids << row->property("projectId").toString();
        }
    }
    return ids;
}

// Gives null for an id without a row. The pointer is good only until the next rebuild, which
// replaces every row.
QWidget* ProjectsDialog::row(const std::string& projectId) const {
    const QString id = QString::fromStdString(projectId);
    for (int i = 0; i < listLayout_->count(); ++i) {
        QWidget* candidate = listLayout_->itemAt(i)->widget();
        if (candidate && candidate->property("projectId").toString() == id) return candidate;
    }
    return nullptr;
}

QPushButton* ProjectsDialog::rowButton(const std::string& projectId, const QString& which) const {
    QWidget* found = row(projectId);
    if (!found) return nullptr;
    // The open button has no text of its own, as its name sits in a label inside, so it is found
    // by object name. While its row is being renamed there is none, and the result is null.
    if (which == QLatin1String("open")) return found->findChild<QPushButton*>("projectOpen");
    for (auto* button : found->findChildren<QPushButton*>()) {
        if (button->text() == which) return button;
    }
    return nullptr;
}

// Searches the rows in the layout rather than all children of the list, where a replaced row with
// its old field can linger until its deferred deletion.
QLineEdit* ProjectsDialog::nameField() const {
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (QWidget* candidate = listLayout_->itemAt(i)->widget()) {
            if (auto* field = candidate->findChild<QLineEdit*>("projectNameField")) return field;
        }
    }
    return nullptr;
}

// Starts from the stored name and leaves the store alone until finishRename. There is one id for
// the whole dialog, so at most one project is being edited, and an unknown id changes nothing.
void ProjectsDialog::startRename(const std::string& projectId) {
    const Project* project = findProject(store_.state().projects, projectId);
    if (!project) return;
    editingId_ = projectId;
    editingText_ = QString::fromStdString(project->name);
    rebuild();
}

void ProjectsDialog::finishRename() {
    // One edit can end more than once, as both Enter and the loss of focus finish it; the first
    // call clears the id and later ones stop here.
    if (!editingId_) return;
    const std::string id = *editingId_;
    const QString name = editingText_.trimmed();
    // Cleared before the store is called, because the rebuild that a rename sets off would
    // otherwise find the id and draw the field again. The id and the trimmed name are copied out
    // first for the same reason.
    editingId_.reset();
    editingText_.clear();
    // A blank name keeps the old one. Renaming changes the list, which rebuilds the rows;
    // otherwise the field goes here.
    const Project* project = findProject(store_.state().projects, id);
    // A project that went away during editing gives null and just redraws the list. For a project
    // called "Lamp", typing " Lamp " trims to the same name, so no rename reaches the store.
    if (!name.isEmpty() && project && project->name != name.toStdString()) {
        store_.renameProject(id, name.toStdString());
    } else {
        rebuild();
    }
}

void ProjectsDialog::deleteWithConfirmation(const std::string& projectId) {
    const Project* project = findProject(store_.state().projects, projectId);
    if (!project) return;
    const QString message =
        QStringLiteral("Delete project \"%1\"?").arg(QString::fromStdString(project->name));
    // The question is built beforehand, so the project pointer isn't needed once the confirmation
    // has run; only the id is used after it.
    if (!confirmDeleteIfNeeded(store_.state().settings.confirmBeforeDelete, message, this)) return;
    store_.deleteProject(projectId);
}

// An empty text hides the label, which is how callers clear an earlier message.
void ProjectsDialog::showMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

void ProjectsDialog::exportProjectFile(const std::string& projectId) {
    const Project* project = findProject(store_.state().projects, projectId);
    if (!project) return;
    const QString proposed = QDir(recentFileFolder()).filePath(exportFileName(project->name));
    // The text and the proposed name are both taken before the chooser opens, so the file holds
    // the project as it was at the click, and the pointer isn't used after the dialog.
    const auto text = store_.exportProject(projectId);
    if (!text) return;
    const QString path = chooser_.chooseExportPath(this, proposed);
    if (path.isEmpty()) return;
    // Written to a temporary file and renamed into place, so a failed write never leaves
    // half a file under the chosen name.
    QSaveFile file(path);
    const QByteArray bytes = QByteArray::fromStdString(*text);
    // The steps run in order and stop at the first failure; a short write counts as one. Without
    // commit nothing would appear under the chosen name, since QSaveFile drops its temporary file
    // when destroyed uncommitted.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        showMessage(QStringLiteral("The export could not be written: %1").arg(file.errorString()));
        return;
    }
    showMessage(QString());
    emit exported(QDir::toNativeSeparators(path));
}

void ProjectsDialog::importProjectFile() {
    const QString path = chooser_.chooseImportPath(this);
    if (path.isEmpty()) return;
    // An earlier message goes only once a file is chosen, so cancelling leaves it in view.
    showMessage(QString());
    const ProjectFileRead read = readProjectFile(path);
    switch (read.problem) {
        case ProjectFileRead::Problem::None:
            // The length is passed along, so a zero byte in the file doesn't cut the text short.
            // The view points into read.bytes, which lives until this function returns. A refusal
            // by the store is reported with the same words as a file of the wrong kind or size.
            if (!store_.importProject(std::string_view(read.bytes.constData(), read.bytes.size())))
                showMessage(QString::fromLatin1(INVALID_IMPORT_TEXT));
            return;
        case ProjectFileRead::Problem::NotAFile:
        case ProjectFileRead::Problem::TooLarge:
            showMessage(QString::fromLatin1(INVALID_IMPORT_TEXT));
            return;
        case ProjectFileRead::Problem::CannotOpen:
        // Both cases carry the system's reason in read.error, which the user sees, unlike the
        // fixed text for the cases above.
        case ProjectFileRead::Problem::ReadFailed:
            showMessage(QStringLiteral("That file could not be read: %1").arg(read.error));
            return;
    }
}

}  // namespace voltaro
