#include "ui/window/open_project_file.h"

#include <QFile>
#include <QFileInfo>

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
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        return refuse(QStringLiteral("That file could not be read."));
    }
    // Refused before reading, so a huge file never fills memory.
    if (info.size() > MAX_IMPORT_BYTES) return refuse(invalid);
    // Bounded by what is read, not by the size a file claims.
    const QByteArray bytes = file.read(MAX_IMPORT_BYTES + 1);
    if (file.error() != QFileDevice::NoError) {
        return refuse(QStringLiteral("That file could not be read: %1").arg(file.errorString()));
    }
    if (bytes.size() > MAX_IMPORT_BYTES) return refuse(invalid);
    if (!store.importAndOpenProject(std::string_view(bytes.constData(), bytes.size())))
        return refuse(invalid);
    notices.removeNotice(key);
    return true;
}

}  // namespace voltaro
