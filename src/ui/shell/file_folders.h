#pragma once
// Where the window's file dialogs open: in the folder the user last chose a file in (export or
// import alike), or at first in Documents when there is such a folder, else the home folder.

#include <QString>

namespace voltaro {

// The folder to open a file dialog in.
QString recentFileFolder();
// Remembers the folder of a file the user just chose; an empty path changes nothing.
void rememberFileFolder(const QString& filePath);
// Forgets what was remembered (tests, a new session).
void forgetFileFolder();

}  // namespace voltaro
