/*
 * Turns a path into either the file's bytes or the problem that stopped it, returning at the first
 * check that fails.
 */
#include "ui/dialogs/project_file_read.h"

#include <QFile>
#include <QFileInfo>

#include "ui/dialogs/projects_dialog.h"

namespace voltaro {

ProjectFileRead readProjectFile(const QString& path) {
    using Problem = ProjectFileRead::Problem;
    ProjectFileRead read;
    const QFileInfo info(path);
    if (!info.isFile()) {
        read.problem = Problem::NotAFile;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.problem = Problem::CannotOpen;
        read.error = file.errorString();
        return read;
    }
    if (info.size() > MAX_IMPORT_BYTES) {
        read.problem = Problem::TooLarge;
        return read;
    }
    // Asks for one byte past the bound, so a file exactly at the bound passes while a longer one
    // shows itself.
    read.bytes = file.read(MAX_IMPORT_BYTES + 1);
    if (file.error() != QFileDevice::NoError) {
        read.problem = Problem::ReadFailed;
        read.error = file.errorString();
        // Drops what was read before the failure, so no partial content goes out.
        read.bytes.clear();
    } else if (read.bytes.size() > MAX_IMPORT_BYTES) {
        read.problem = Problem::TooLarge;
        read.bytes.clear();
    }
    return read;
}

}  // namespace voltaro
