#pragma once
// Reading a project file to import it, bounded by MAX_IMPORT_BYTES: one place for the checks
// that My Projects' Import and a file given to the window both make.

#include <QByteArray>
#include <QString>

namespace voltaro {

struct ProjectFileRead {
    enum class Problem {
        None,
        NotAFile,    // no such file, or a folder
        CannotOpen,  // `error` says why
        TooLarge,    // larger than MAX_IMPORT_BYTES, said by its size or found while reading
        ReadFailed,  // `error` says why
    };
    Problem problem = Problem::None;
    QString error;
    QByteArray bytes;  // the whole file when there is no problem
};

// A file claiming more than the bound is refused before reading, and the read stops past
// it, so a huge file never fills memory whatever size it claims.
ProjectFileRead readProjectFile(const QString& path);

}  // namespace voltaro
