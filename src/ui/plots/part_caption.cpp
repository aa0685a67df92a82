/*
 * Converts the model's readable name for a part into the QString the plots' widgets take.
 */
#include "ui/plots/part_caption.h"

#include "model/parts/part_names.h"

namespace voltaro {

QString partCaption(const std::vector<Component>& components, const Component& component) {
    return QString::fromStdString(readablePartName(components, component.id));
}

}  // namespace voltaro
