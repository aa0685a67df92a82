#pragma once

#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "model/files/json_reader.h"
#include "state/circuit_store.h"
#include "state/clock.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace voltaro {

class ExampleList;

// The age label of a project: "just now" under a minute (and for times in the future), then
// whole minutes, hours or days, each rounded with halves going up ("5m ago", "2h ago").
QString formatRelativeTime(double nowMs, double updatedAtMs);

// The export file's name: the project's name with every character a file name cannot hold
// replaced by "_", followed by ".json".
QString exportFileName(const std::string& projectName);

// Files larger than this are refused before reading: the reader's own bound, so that every
// project the store can hold, once exported, imports again.
inline constexpr qint64 MAX_IMPORT_BYTES = static_cast<qint64>(MAX_JSON_TEXT_BYTES);

// Where the dialog asks for files: the platform's own file dialogs in the application, a
// stand-in in tests. An empty path means the user cancelled.
class ProjectFileChooser {
  public:
    virtual ~ProjectFileChooser() = default;
    virtual QString chooseExportPath(QWidget* parent, const QString& proposedPath) = 0;
    virtual QString chooseImportPath(QWidget* parent) = 0;
};

// QFileDialog, limited to JSON files.
class NativeProjectFileChooser : public ProjectFileChooser {
  public:
    QString chooseExportPath(QWidget* parent, const QString& proposedPath) override;
    QString chooseImportPath(QWidget* parent) override;
};

// The My Projects dialog's content: every project, newest first, with its age, the active
// one highlighted; rename in place, duplicate, export, delete; and New Project and Import.
class ProjectsDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* INVALID_IMPORT_TEXT = "That file is not a valid project export.";

    // The store, clock and chooser must outlive the dialog.
    ProjectsDialog(CircuitStore& store, const Clock& clock, ProjectFileChooser& chooser,
                   QWidget* parent = nullptr);
    ~ProjectsDialog() override;

    // The rows, top to bottom, by project id.
    QStringList rowIds() const;
    QWidget* row(const std::string& projectId) const;
    // A row's buttons and texts: "open" (the name button), "Rename", "Duplicate", "Export",
    // "Delete"; the name field while editing.
    QPushButton* rowButton(const std::string& projectId, const QString& which) const;
    QLineEdit* nameField() const;
    QPushButton* newProjectButton() const { return newProject_; }
    QPushButton* importButton() const { return import_; }
    // "Open an example…" and the list it shows.
    QPushButton* examplesButton() const { return examples_; }
    ExampleList* exampleList() const { return exampleList_; }
    // The line beside the footer buttons: the import message or a failed export.
    QLabel* messageLabel() const { return message_; }

    void exportProjectFile(const std::string& projectId);
    void importProjectFile();

  signals:
    // An export was written to this file.
    void exported(const QString& path);

  private:
    void rebuild();
    QWidget* makeRow(const Project& project, bool active);
    void startRename(const std::string& projectId);
    void finishRename();
    void deleteWithConfirmation(const std::string& projectId);
    void showMessage(const QString& text);

    CircuitStore& store_;
    const Clock& clock_;
    ProjectFileChooser& chooser_;
    // The one name being edited, with its text.
    std::optional<std::string> editingId_;
    QString editingText_;
    QPushButton* examples_ = nullptr;
    ExampleList* exampleList_ = nullptr;
    QWidget* exampleScroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QPushButton* newProject_ = nullptr;
    QPushButton* import_ = nullptr;
    QLabel* message_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
