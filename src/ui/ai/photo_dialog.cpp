/*
 * Takes a chosen image file through reading, preview, upload and import. Once the size check has
 * passed, choosePhoto clears the previous outcome, reads the bytes, shows a scaled preview and
 * sends them to the client as a data URL; the answer lands in reconstruction_ or errorText_.
 * importIntoCircuit then converts the held answer and adds it to the circuit store. Those two
 * fields, analysing_flag_ and importedFlag_ are the state from which refresh works out the visible
 * boxes, so code that changes them calls refresh afterwards.
 */
#include "ui/ai/photo_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "ai/ai_errors.h"
#include "ai/reconstruction.h"
#include "state/ids.h"
#include "ui/ai/ai_widgets.h"
#include "ui/dialogs/dialog_style.h"

namespace voltaro {

namespace {

// Builds the pattern list from the formats Qt can read here: with png and jpg it gives "Images
// (*.png *.jpg)".
QString imageFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString nativeChooser(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a photo"), QString(),
                                        imageFilter());
}

// The type check comes before get because the answer is outside data: a number or a list under
// "notes" counts as no notes instead of a failed conversion.
std::optional<std::string> notesOf(const AiJson& reconstruction) {
    auto it = reconstruction.find("notes");
    if (it == reconstruction.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

PhotoDialog::PhotoDialog(ApiClient& client, CircuitStore& circuit, QWidget* parent)
    : QWidget(parent), client_(client), circuit_(circuit), chooser_(nativeChooser) {
    setObjectName(QStringLiteral("photoDialog"));
    QVBoxLayout* column = plainColumn(this, 12);
    column->addWidget(greyLabel(QString::fromUtf8(NOTE_TEXT), 11));

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    choose_ = new QPushButton(QStringLiteral("Choose File"));
    choose_->setObjectName(QStringLiteral("photoChoose"));
    row->addWidget(choose_);
    fileName_ = plainLabel(QStringLiteral("No file chosen"));
    fileName_->setObjectName(QStringLiteral("photoFileName"));
    fileName_->setWordWrap(false);
    row->addWidget(fileName_, 1);
    column->addLayout(row);

    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("photoPreview"));
    preview_->setAccessibleName(QStringLiteral("Uploaded circuit photo"));
    preview_->setAccessibleDescription(QStringLiteral("Uploaded circuit photo"));
    preview_->hide();
    column->addWidget(preview_);

    analysing_ = greyLabel(QStringLiteral("Analyzing photo\u2026"), 12);
    analysing_->setObjectName(QStringLiteral("photoAnalysing"));
    column->addWidget(analysing_);
    error_ = errorLabel();
    error_->setObjectName(QStringLiteral("photoError"));
    column->addWidget(error_);

    none_ = new QFrame;
    none_->setObjectName(QStringLiteral("photoNone"));
    none_->setProperty("faceRole", "amber");
    auto* noneColumn = new QVBoxLayout(none_);
    noneColumn->setContentsMargins(12, 8, 12, 8);
    QLabel* noneText =
        plainLabel(QStringLiteral("Didn\u2019t find a recognizable circuit in that photo."));
    setTextStyle(noneText, "", 12);
    noneColumn->addWidget(noneText);
    noneNotes_ = plainLabel();
    setTextStyle(noneNotes_, "", 12, nullptr, true);
    noneNotes_->setProperty("faceText", "muted");
    noneColumn->addWidget(noneNotes_);
    column->addWidget(none_);

    found_ = new QFrame;
    found_->setObjectName(QStringLiteral("photoFound"));
    found_->setProperty("faceRole", "white");
    auto* foundColumn = new QVBoxLayout(found_);
    foundColumn->setContentsMargins(12, 8, 12, 8);
    foundColumn->setSpacing(6);
    foundCount_ = plainLabel();
    foundCount_->setObjectName(QStringLiteral("photoFoundCount"));
    setTextStyle(foundCount_, "", 12, "semibold");
    foundColumn->addWidget(foundCount_);
    foundNotes_ = plainLabel();
    setTextStyle(foundNotes_, "", 12, nullptr, true);
    foundNotes_->setProperty("faceText", "muted");
    foundColumn->addWidget(foundNotes_);
    import_ = new QPushButton(QStringLiteral("Import into circuit"));
    import_->setObjectName(QStringLiteral("photoImport"));
    foundColumn->addLayout(buttonRow(import_));
    column->addWidget(found_);

    imported_ = plainLabel(QString::fromUtf8(IMPORTED_TEXT));
    imported_->setObjectName(QStringLiteral("photoImported"));
    setTextStyle(imported_, "success", 12);
    column->addWidget(imported_);
    // What the conversion skipped, so the user knows what to fix by hand.
    conversionNotes_ = greyLabel(QString(), 11);
    conversionNotes_->setObjectName(QStringLiteral("photoConversionNotes"));
    column->addWidget(conversionNotes_);
    column->addStretch(1);

    connect(choose_, &QPushButton::clicked, this, [this]() {
        // chooser_ is read at each click, so a chooser set after construction is used. A cancelled
        // dialog gives an empty path and leaves everything as it was.
        const QString path = chooser_(this);
        if (!path.isEmpty()) choosePhoto(path);
    });
    connect(import_, &QPushButton::clicked, this, &PhotoDialog::importIntoCircuit);
    // refresh does not manage this line, so it starts hidden here and is later switched by
    // choosePhoto and importIntoCircuit.
    conversionNotes_->hide();
    refresh();
}

void PhotoDialog::choosePhoto(const QString& path) {
    QFile file(path);
    // Checked before the other state changes, so refusing an oversized file keeps the file name,
    // preview and reconstruction of the photo before it. A missing file has size 0 and passes
    // here, then fails at the open check below.
    if (file.size() > static_cast<qint64>(MAX_PHOTO_BYTES)) {
        errorText_ = PHOTO_TOO_LARGE_MESSAGE;
        refresh();
        return;
    }
    fileName_->setText(QFileInfo(path).fileName());
    errorText_.reset();
    reconstruction_.reset();
    importedFlag_ = false;
    conversionNotes_->hide();
    analysing_flag_ = true;
    // Raised before reading, so even a photo that then fails to load makes answers to earlier ones
    // stale.
    const unsigned request = ++request_;

    QByteArray bytes;
    // Read to one byte past the limit: a pipe or a device has no size to check beforehand.
    const auto limit = static_cast<qint64>(MAX_PHOTO_BYTES);
    if (file.open(QIODevice::ReadOnly)) bytes = file.read(limit + 1);
    // The extra byte tells a file of exactly the limit, which passes, from a longer one, without
    // reading the rest.
    if (bytes.size() > limit) {
        analysing_flag_ = false;
        errorText_ = PHOTO_TOO_LARGE_MESSAGE;
        refresh();
        return;
    }
    // A file that cannot be read fails like the request.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        analysing_flag_ = false;
        errorText_ = UNREACHABLE_MESSAGE;
        refresh();
        return;
    }
    QPixmap picture;
    // A photo Qt cannot decode only loses its preview; its bytes are still sent.
    picture.loadFromData(bytes);
    if (!picture.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scaled to device pixels and then marked with the ratio, to stay sharp on a dense screen:
        // at ratio 2 a 1000 by 800 photo becomes 480 by 384 pixels, shown as 240 by 192. A photo
        // no taller than the limit keeps its own pixels.
        QPixmap shown = picture.height() > MAX_PREVIEW_HEIGHT
                            ? picture.scaledToHeight(qRound(MAX_PREVIEW_HEIGHT * ratio),
                                                     Qt::SmoothTransformation)
                            : picture;
        if (picture.height() > MAX_PREVIEW_HEIGHT) shown.setDevicePixelRatio(ratio);
        // Never wider than the dialog: a wide photo keeps its proportions at the box's width.
        const int available = std::max(1, width());
        if (shown.deviceIndependentSize().width() > available) {
            // Starts again from the full picture, not the already reduced one, so detail is lost
            // only once. With 200 available at ratio 2, the photo above becomes 400 by 320 pixels,
            // shown as 200 by 160.
            shown = picture.scaledToWidth(qRound(available * ratio), Qt::SmoothTransformation);
            shown.setDevicePixelRatio(ratio);
        }
        preview_->setPixmap(shown);
    } else {
        preview_->clear();
    }
    preview_->setVisible(!picture.isNull());

    const std::string dataUrl =
        imageDataUrl(imageMediaType(path.toStdString()),
                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    bytes.clear();
    refresh();

    std::weak_ptr<bool> alive = alive_;
    client_.apiReconstructCircuit(dataUrl, [this, alive, request](ApiResult result) {
        // The order matters: the callback can outlive the dialog, and alive_ goes with it, so
        // request_ may be read only after the expired test. An answer carrying 1 that finds
        // request_ at 2 belongs to a replaced photo.
        if (alive.expired() || request != request_) return;
        analysing_flag_ = false;
        if (result.ok()) {
            reconstruction_ = result.answer();
        } else {
            errorText_ = describePhotoError(result);
        }
        refresh();
    });
}

void PhotoDialog::importIntoCircuit() {
    // An import happens once per answer; a second run would add the same parts again.
    if (!reconstruction_ || importedFlag_) return;
    const ConvertedCircuit converted =
        convertReconstruction(*reconstruction_, newId, *circuit_.getCircuit().components);
    circuit_.importCircuit(converted.components, converted.wires);
    importedFlag_ = true;
    QStringList notes;
    for (const std::string& note : converted.notes) notes << fromUtf8(note);
    conversionNotes_->setText(notes.join(QLatin1Char('\n')));
    conversionNotes_->setVisible(!notes.isEmpty());
    refresh();
}

void PhotoDialog::refresh() {
    analysing_->setVisible(analysing_flag_);
    showError(error_, errorText_);
    // An answer counts as held from its arrival until its import. While it is held exactly one box
    // shows: 0 components give the none box, 3 the found box; otherwise both are hidden.
    const bool held = reconstruction_.has_value() && !importedFlag_;
    const std::size_t components = held ? reconstructedComponentCount(*reconstruction_) : 0;
    const std::optional<std::string> notes = held ? notesOf(*reconstruction_) : std::nullopt;
    none_->setVisible(held && components == 0);
    found_->setVisible(held && components > 0);
    noneNotes_->setText(notes ? fromUtf8(*notes) : QString());
    noneNotes_->setVisible(notes.has_value());
    foundNotes_->setText(noneNotes_->text());
    foundNotes_->setVisible(notes.has_value());
    if (held) {
        foundCount_->setText(QStringLiteral("Found %1 component(s), %2 connection(s)")
                                 .arg(components)
                                 .arg(reconstructedConnectionCount(*reconstruction_)));
    }
    imported_->setVisible(importedFlag_);
    refitDialogOf(this);
}

}  // namespace voltaro
