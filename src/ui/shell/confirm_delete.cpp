/*
 * Runs a modal message box over the caller's top-level window and turns the button pressed into
 * the answer a deletion waits for.
 */
#include "ui/shell/confirm_delete.h"

#include <QMessageBox>

namespace voltaro {

bool confirmDeleteIfNeeded(bool enabled, const QString& message, QWidget* parent) {
    if (!enabled) return true;
    QMessageBox box(parent ? parent->window() : nullptr);
    box.setObjectName(QString::fromLatin1(CONFIRM_DELETE_BOX_NAME));
    box.setWindowTitle(QStringLiteral("Voltaro"));
    box.setIcon(QMessageBox::Question);
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape or closing the box counts as Cancel, so neither lets the deletion go ahead.
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace voltaro
