#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "ai/api_client.h"
#include "state/circuit_store.h"

class QLabel;
class QPushButton;

namespace voltaro {

// The "Import from Photo" dialog's content: a photo goes to the backend, whose description is
// checked against the catalogue and added to the open circuit as one undo step.
class PhotoDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* NOTE_TEXT =
        "Photograph a real breadboard circuit and the AI will try to rebuild it here. This is "
        "genuinely hard for any model \u2014 expect to fix up connections it gets wrong, "
        "especially on busy or poorly-lit photos.";
    static constexpr const char* IMPORTED_TEXT =
        "\u2705 Imported \u2014 check the canvas and fix up anything that looks wrong.";
    static constexpr int MAX_PREVIEW_HEIGHT = 192;

    // Asks the user for an image file; an empty text when they cancel.
    using FileChooser = std::function<QString(QWidget* parent)>;

    PhotoDialog(ApiClient& client, CircuitStore& circuit, QWidget* parent = nullptr);

    // The native chooser by default; tests hand in their own.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    // What choosing a file does (the chooser's button calls it with the chosen path).
    void choosePhoto(const QString& path);

    QPushButton* chooseButton() const { return choose_; }
    QLabel* preview() const { return preview_; }
    QLabel* analysingLine() const { return analysing_; }
    QLabel* errorLine() const { return error_; }
    QWidget* foundBox() const { return found_; }
    QWidget* noneBox() const { return none_; }
    QLabel* foundCount() const { return foundCount_; }
    QPushButton* importButton() const { return import_; }
    QLabel* importedLine() const { return imported_; }
    QLabel* conversionNotes() const { return conversionNotes_; }

  private:
    void importIntoCircuit();
    void refresh();

    ApiClient& client_;
    CircuitStore& circuit_;
    FileChooser chooser_;
    std::optional<AiJson> reconstruction_;
    bool analysing_flag_ = false;
    std::optional<std::string> errorText_;
    bool importedFlag_ = false;
    // Only the answer to the latest photo is shown; an earlier one arriving late is dropped.
    unsigned request_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QPushButton* choose_ = nullptr;
    QLabel* fileName_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* analysing_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* none_ = nullptr;
    QLabel* noneNotes_ = nullptr;
    QWidget* found_ = nullptr;
    QLabel* foundCount_ = nullptr;
    QLabel* foundNotes_ = nullptr;
    QPushButton* import_ = nullptr;
    QLabel* imported_ = nullptr;
    QLabel* conversionNotes_ = nullptr;
};

}  // namespace voltaro
