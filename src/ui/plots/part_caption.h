#pragma once

#include <QString>

#include "model/circuit.h"

namespace voltaro {

// A part as the plots name it: its catalogue label and its id, a long id (a UUID) cut to its
// first characters.
QString partCaption(const Component& component);

}  // namespace voltaro
