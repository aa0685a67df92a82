#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "state/key_value_store.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace voltaro {

// The Learn dialog's content: the progress count, the levels with their lessons on the left
// and the chosen lesson on the right, with the tick box that marks it complete. The progress
// is read afresh from the store at every opening and written back at every mark.
class LearnDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* PICK_TEXT = "Pick a lesson from the list to get started.";

    explicit LearnDialog(KeyValueStore& kv, QWidget* parent = nullptr);

    QString countText() const;
    // One per lesson, in catalogue order.
    const std::vector<QPushButton*>& lessonButtons() const { return lessonButtons_; }
    // The lesson page's parts; null while no lesson is chosen.
    QLabel* placeholder() const { return placeholder_; }
    QCheckBox* completeBox() const { return complete_; }
    QLabel* lessonTitle() const { return title_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* errorLabel() const { return error_; }

    void showLesson(std::size_t levelIndex, std::size_t lessonIndex);

  private:
    void buildList(QVBoxLayout* column);
    void refreshMarks();
    void markShown(bool complete);
    bool isComplete(const std::string& key) const;

    KeyValueStore& kv_;
    std::vector<std::string> completed_;
    std::optional<std::pair<std::size_t, std::size_t>> shown_;

    QLabel* count_ = nullptr;
    std::vector<QPushButton*> lessonButtons_;
    std::vector<QLabel*> levelTitles_;
    std::vector<QLabel*> levelDescriptions_;
    QWidget* page_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* goal_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* hint_ = nullptr;
    QCheckBox* complete_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace voltaro
