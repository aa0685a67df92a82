/*
 * Swaps the type word that opens a one-part finding's message for the part's readable name.
 */
#include "analysis/finding_text.h"

#include <algorithm>

#include "model/parts/part_names.h"

namespace voltaro {

std::string readableFindingMessage(const Finding& finding,
                                   const std::vector<Component>& components) {
    if (finding.componentIds.size() != 1) return finding.message;
    const std::string& id = finding.componentIds.front();
    const Component* part = findComponentById(components, id);
    if (!part) return finding.message;
    for (const std::string& opening : {part->type, shortTypeName(part->type)}) {
        // The added space makes only a whole word match. Just the word is cut, so " isn't wired…"
        // keeps its own leading space after the name.
        const std::string prefix = opening + ' ';
        if (!opening.empty() && finding.message.starts_with(prefix)) {
            return readablePartName(components, id) + finding.message.substr(opening.size());
        }
    }
    return finding.message;
}

}  // namespace voltaro
