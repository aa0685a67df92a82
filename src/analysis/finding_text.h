#pragma once

#include <string>
#include <vector>

#include "analysis/diagnostics.h"
#include "model/circuit.h"

namespace voltaro {

// A finding's message as people read it: a message about one part that opens with its type
// key ("led isn't wired…"), or "LED" for the series-resistor rule, opens with the part's
// readable name instead ("LED 2 isn't wired…"). Any other message is kept as it is. The
// findings themselves keep their messages: they are compared and sent by them.
std::string readableFindingMessage(const Finding& finding,
                                   const std::vector<Component>& components);

}  // namespace voltaro
