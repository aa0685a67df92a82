#pragma once

#include <string>
#include <vector>

#include <QWidget>

#include "state/circuit_store.h"

class QPushButton;

namespace voltaro {

// An example project built into the program (examples/ of the source tree).
struct ExampleProject {
    QString resource;  // ":/examples/<file>.json"
    QString name;
    QString description;
};

// The built-in examples, in file order (their names start with their number).
std::vector<ExampleProject> bundledExamples();

// My Projects' "Open an example…" list: one row per example with its name and description and
// an "Open" button that imports a copy of it as a new project and opens it.
class ExampleList : public QWidget {
    Q_OBJECT
  public:
    explicit ExampleList(CircuitStore& store, QWidget* parent = nullptr);

    // The "Open" button of the example with the given resource, or null.
    QPushButton* openButton(const QString& resource) const;
    // Imports a copy of the example and opens it; false when it could not be read.
    bool openExample(const QString& resource);

  private:
    CircuitStore& store_;
};

}  // namespace voltaro
