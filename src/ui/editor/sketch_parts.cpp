/*
 * Reads a board's sketch, error and serial lines out of the circuit state and builds the hint and
 * warning labels shown with them. The readers give an empty result instead of failing when the
 * board or its entry is missing. The labels are created without a parent, so the caller has to put
 * them in a layout or otherwise own them.
 */
#include "ui/editor/sketch_parts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include <algorithm>

#include "model/parts/properties.h"
#include "ui/shell/readable_color.h"
#include "ui/shell/themes.h"

namespace voltaro {

std::string boardCode(const CircuitState& state, const std::string& boardId) {
    const auto& parts = *state.components;
    const auto found = std::find_if(parts.begin(), parts.end(),
                                    [&](const Component& c) { return c.id == boardId; });
    if (found == parts.end()) return {};
    return textProperty(found->properties, "code").value_or(std::string());
}

std::string boardError(const CircuitState& state, const std::string& boardId) {
    const auto found = state.esp32Errors.find(boardId);
    // An entry may exist and hold no error, so both cases count as none.
    if (found == state.esp32Errors.end() || !found->second) return {};
    return *found->second;
}

const std::vector<std::string>& boardSerial(const CircuitState& state, const std::string& boardId) {
    // The function returns a reference, so a board without output needs an empty list that
    // outlives the call. For other boards the reference points into the given state and is good
    // only as long as that entry is.
    static const std::vector<std::string> none;
    const auto found = state.esp32Serial.find(boardId);
    return found == state.esp32Serial.end() ? none : found->second;
}

QString sketchLanguagePage() {
    const QString installed =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../" VOLTARO_INSTALL_DOCDIR "/sketch-language.md"));
    for (const QString& candidate :
         {installed, QStringLiteral(VOLTARO_SOURCE_DOCDIR "/sketch-language.md")}) {
        // The installed page wins over the source tree's. The canonical path removes the .. from
        // the installed candidate.
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

namespace {

// The hint, with its link drawn in `link`: a style-sheet theme leaves rich-text links at the
// platform's dark blue, unreadable on the dark panels.
QString sketchHintText(const QColor& link) {
    QString text = QString::fromUtf8(SKETCH_HINT).toHtmlEscaped() + QLatin1Char(' ') +
                   QString::fromUtf8(SKETCH_HINT_MORE).toHtmlEscaped();
    const QString page = sketchLanguagePage();
    if (!page.isEmpty()) {
        // All three values go in with one arg call, so percent signs in the encoded address, such
        // as %20, are not mistaken for place markers. With no page found the sentence is left out,
        // so there is no dead link.
        text +=
            QStringLiteral(" See <a href=\"%1\" style=\"color: %2\">%3</a> for supported syntax.")
                .arg(QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded),
                     link.name(QColor::HexRgb), QString::fromUtf8(SKETCH_HINT_LINK_TEXT));
    }
    return text;
}

// Read from the active theme at each call, so the result must not be kept across a theme change.
QColor readableLinkColour() {
    return readableShade(QColor::fromRgb(0x155dfc), activeThemeColors().panelBg);
}

}  // namespace

QLabel* makeSketchHint() {
    auto* hint = new QLabel(sketchHintText(readableLinkColour()));
    hint->setObjectName(QStringLiteral("sketchHint"));
    hint->setTextFormat(Qt::RichText);
    hint->setWordWrap(true);
    hint->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    hint->setOpenExternalLinks(true);
    // The link colour is part of the text, so a new theme needs the text rebuilt. Passing the
    // label as context ends the connection when the label is deleted, so the captured pointer is
    // not used afterwards.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::themeApplied, hint,
                     [hint]() { hint->setText(sketchHintText(readableLinkColour())); });
    return hint;
}

QLabel* makeWarningBox(const char* objectName) {
    auto* box = new QLabel;
    box->setObjectName(QString::fromLatin1(objectName));
    box->setProperty("inspectorRole", "warning");
    box->setWordWrap(true);
    // Messages may contain < or &, which must appear as typed and not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->hide();
    return box;
}

}  // namespace voltaro
