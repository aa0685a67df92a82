#include "ui/plots/part_caption.h"

#include "model/parts/catalog.h"

namespace voltaro {

QString partCaption(const Component& component) {
    QString id = QString::fromStdString(component.id);
    if (id.size() > 12) id = id.left(8) + QChar(0x2026);
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(componentLabel(component.type)),
                                         id);
}

}  // namespace voltaro
