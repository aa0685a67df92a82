#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace voltaro {

// What the About box says: the version, the licence, where the work is stored, which backend
// the assistant talks to and the Qt it runs on.
struct AboutFacts {
    QString version;
    QString licence;
    QString storePath;
    QString backendAddress;
    QString qtVersion;
};
AboutFacts aboutFacts(const QString& storePath);
QString aboutText(const AboutFacts& facts);

// Opens the About box over parent without blocking; it deletes itself when closed.
QMessageBox* showAboutBox(QWidget* parent, const AboutFacts& facts);

}  // namespace voltaro
