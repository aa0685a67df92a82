#pragma once

#include <QString>

#include "state/circuit_store.h"

namespace voltaro {

class WindowNotices;

// Opens a project file given to the program (its command line, the desktop's "Open with", a
// later start handing over to this window): imported as My Projects' Import does and made the
// open project. A file that cannot be imported leaves a notice saying which and why.
bool openProjectFile(CircuitStore& store, WindowNotices& notices, const QString& path);

}  // namespace voltaro
