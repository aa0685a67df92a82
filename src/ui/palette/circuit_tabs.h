#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include "state/circuit_store.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace voltaro {

// One circuit's tab: its name (or the rename field) and, in a project of several circuits,
// the "×" shown while the pointer is over it.
class CircuitTab : public QFrame {
    Q_OBJECT
  public:
    static constexpr int NAME_WIDTH = 128;
    static constexpr int EDIT_WIDTH = 96;

    CircuitTab(std::string circuitId, QWidget* parent = nullptr);

    const std::string& circuitId() const { return circuitId_; }
    void setName(const QString& name);
    QString name() const { return name_; }
    void setActive(bool active);
    void setDeletable(bool deletable);

    void startEditing();
    bool isEditing() const;
    QLineEdit* editor() const { return editor_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* nameLabel() const { return label_; }

  signals:
    void clicked(const std::string& id);
    void doubleClicked(const std::string& id);
    void renameFinished(const std::string& id, const QString& text);
    void deleteRequested(const std::string& id);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void finishEditing(bool keep);
    void updateElidedName();

    std::string circuitId_;
    QString name_;
    bool deletable_ = false;
    bool hovered_ = false;
    QLabel* label_ = nullptr;
    QLineEdit* editor_ = nullptr;
    QPushButton* delete_ = nullptr;
};

// The row of the active project's circuits under the toolbar, with "+" at its end. Hidden
// while no project is active.
class CircuitTabs : public QFrame {
    Q_OBJECT
  public:
    explicit CircuitTabs(CircuitStore& store, QWidget* parent = nullptr);
    ~CircuitTabs() override;

    std::vector<CircuitTab*> tabs() const;
    CircuitTab* tabFor(const std::string& circuitId) const;
    QPushButton* addButton() const { return add_; }
    // The circuit whose name is being edited, if any.
    std::optional<std::string> editingId() const;

  signals:
    // A circuit was opened, added or deleted from the row: the canvas should take the keys,
    // since the tab the focus was on may be gone and the user's next keys are for the circuit.
    void canvasFocusRequested();

  private:
    void refresh();
    void onRenameFinished(const std::string& id, const QString& text);
    void onDeleteRequested(const std::string& id);
    void onAdd();

    CircuitStore& store_;
    QHBoxLayout* row_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<CircuitTab*> tabs_;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
