/*
 * Lists the example projects found in the program's resources and opens them as projects of the
 * user. Each example's JSON is read once for its name and description when the list is built, and
 * its bytes are read again when the user opens it. The resource path ties the two steps together:
 * it is held by the button's click handler and as a property by which a button can be found.
 */
#include "ui/dialogs/example_list.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_style.h"

namespace voltaro {

namespace {

QByteArray resourceBytes(const QString& resource) {
    QFile file(resource);
    // A file that can't be opened gives empty bytes, the same as an empty file; callers leave it
    // to the parse or the import to reject them.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

std::vector<ExampleProject> bundledExamples() {
    std::vector<ExampleProject> examples;
    const QDir folder(QStringLiteral(":/examples"));
    for (const QString& file :
         folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString resource = folder.filePath(file);
        const QByteArray bytes = resourceBytes(resource);
        // With exceptions turned off, malformed or empty input gives a discarded value, which is
        // not an object, so the check below skips that file and the others still load.
        const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                                nullptr, false);
        if (!json.is_object()) continue;
        // A missing key or a value that isn't a string gives an empty text, so the example is
        // still listed; get() on another type would throw.
        auto text = [&json](const char* key) {
            auto it = json.find(key);
            return it != json.end() && it->is_string()
                       ? QString::fromStdString(it->get<std::string>())
                       : QString();
        };
        examples.push_back({resource, text("name"), text("description")});
    }
    return examples;
}

ExampleList::ExampleList(CircuitStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("exampleList"));
    QVBoxLayout* column = plainColumn(this, 8);
    for (const ExampleProject& example : bundledExamples()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(example.name);
        setTextStyle(name, "strong", 12, "semibold");
        auto* description = new QLabel(example.description);
        description->setWordWrap(true);
        setTextStyle(description, "secondary", 11);
        texts->addWidget(name);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        auto* open = new QPushButton(QStringLiteral("Open"));
        open->setObjectName(QStringLiteral("exampleOpen"));
        open->setProperty("exampleResource", example.resource);
        open->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The lambda holds its own copy of the path, because the loop's example is gone by the
        // time of the click.
        connect(open, &QPushButton::clicked, this,
                [this, resource = example.resource]() { openExample(resource); });
        row->addWidget(open, 0, Qt::AlignTop);
        column->addLayout(row);
    }
}

QPushButton* ExampleList::openButton(const QString& resource) const {
    // The buttons share one object name, so the resource property tells them apart.
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("exampleOpen"))) {
        if (button->property("exampleResource").toString() == resource) return button;
    }
    return nullptr;
}

bool ExampleList::openExample(const QString& resource) {
    const QByteArray bytes = resourceBytes(resource);
    // A copy: the project is the user's to change, the example stays as it is.
    auto id = store_.importProject(std::string_view(bytes.constData(), bytes.size()));
    if (!id) return false;
    store_.switchProject(*id);
    return true;
}

}  // namespace voltaro
