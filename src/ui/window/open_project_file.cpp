/*
 * Reads the file, passes its bytes to the circuit store to import and open, and turns a failure at
 * either stage into a notice. The notice's key is built from the path, so each file has at most
 * one: another failure reuses it and a later success removes it.
 */
#include "ui/window/open_project_file.h"

#include "ui/dialogs/project_file_read.h"
#include "ui/dialogs/projects_dialog.h"
#include "ui/window/window_notice.h"

namespace voltaro {

bool openProjectFile(CircuitStore& store, WindowNotices& notices, const QString& path) {
    const QString key = QStringLiteral("open:") + path;
    auto refuse = [&](const QString& reason) {
        notices.showNotice(key, QStringLiteral("%1 could not be opened: %2").arg(path, reason));
        return false;
    };
    const QString invalid = QString::fromLatin1(ProjectsDialog::INVALID_IMPORT_TEXT);
    const ProjectFileRead read = readProjectFile(path);
    switch (read.problem) {
        case ProjectFileRead::Problem::None:
            break;
        case ProjectFileRead::Problem::NotAFile:
        case ProjectFileRead::Problem::CannotOpen:
            return refuse(QStringLiteral("That file could not be read."));
        case ProjectFileRead::Problem::TooLarge:
            return refuse(invalid);
        case ProjectFileRead::Problem::ReadFailed:
            return refuse(QStringLiteral("That file could not be read: %1").arg(read.error));
    }
    // The view only points into read.bytes, so read must live until the call returns.
    if (!store.importAndOpenProject(std::string_view(read.bytes.constData(), read.bytes.size())))
        return refuse(invalid);
    notices.removeNotice(key);
    return true;
}

}  // namespace voltaro
