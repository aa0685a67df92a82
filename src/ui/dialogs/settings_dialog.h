#pragma once

#include <vector>

#include <QWidget>

#include "state/circuit_store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace voltaro {

// The Settings dialog's content: appearance, simulation and project defaults. It holds no
// state: every control shows the store's settings and each change writes its one field
// through updateSettings at once.
class SettingsDialog : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsDialog(CircuitStore& store, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // One per theme key, in THEMES order.
    const std::vector<QPushButton*>& themeButtons() const { return themeButtons_; }
    QCheckBox* gridBox() const { return grid_; }
    QComboBox* speedBox() const { return speed_; }
    QCheckBox* confirmBox() const { return confirm_; }
    QCheckBox* autoSaveBox() const { return autoSave_; }

  private:
    void showSettings();

    CircuitStore& store_;
    std::vector<QPushButton*> themeButtons_;
    std::vector<QLabel*> headings_;
    QLabel* speedLabel_ = nullptr;
    QCheckBox* grid_ = nullptr;
    QComboBox* speed_ = nullptr;
    QCheckBox* confirm_ = nullptr;
    QCheckBox* autoSave_ = nullptr;
    Unsubscribe unsubscribe_;
};

}  // namespace voltaro
