/*
 * Gathers the facts for the About box, words them as plain text and opens that text in a message
 * box. Gathering and wording are separate, so the box shows whatever facts its caller passes.
 */
#include "ui/window/about_box.h"

#include <QMessageBox>
#include <QtGlobal>

#include "ai/api_base_url.h"
#include "voltaro_version.h"

namespace voltaro {

AboutFacts aboutFacts(const QString& storePath) {
    return {QString::fromUtf8(VOLTARO_VERSION), QStringLiteral("GPL-3.0-or-later"), storePath,
            QString::fromStdString(apiBaseUrl()), QString::fromLatin1(qVersion())};
}

QString aboutText(const AboutFacts& facts) {
    // The multi-argument arg() fills the places in one pass, so a "%4" inside the store path stays
    // as it is.
    return QStringLiteral(
               "Voltaro %1\n"
               "A circuit simulator with a microcontroller sandbox.\n\n"
               "Licence: %2 (GNU General Public License, version 3 or later)\n"
               "Store: %3\n"
               "AI backend: %4\n"
               "Qt: %5")
        .arg(facts.version, facts.licence,
             facts.storePath.isEmpty() ? QStringLiteral("(none)") : facts.storePath,
             facts.backendAddress, facts.qtVersion);
}

QMessageBox* showAboutBox(QWidget* parent, const AboutFacts& facts) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Voltaro"),
                                aboutText(facts), QMessageBox::Close, parent);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the returned pointer is good only until the box is closed.
    box->open();
    return box;
}

}  // namespace voltaro
