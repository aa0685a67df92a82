#include "ui/shell/file_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace voltaro {

namespace {

// The window's one list of recent folders, held for as long as it runs.
QString& remembered() {
    static QString folder;
    return folder;
}

}  // namespace

QString recentFileFolder() {
    if (!remembered().isEmpty() && QFileInfo(remembered()).isDir()) return remembered();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A Documents folder that does not exist is no place to start.
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void rememberFileFolder(const QString& filePath) {
    if (filePath.isEmpty()) return;
    remembered() = QFileInfo(filePath).absolutePath();
}

void forgetFileFolder() {
    remembered().clear();
}

}  // namespace voltaro
