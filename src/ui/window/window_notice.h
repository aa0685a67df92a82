#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace voltaro {

// Notices across the top of the window about the user's work: what was set aside and where,
// that changes cannot be saved and why. Each stays, its text whole, until dismissed.
// A button on a notice: what it says and what it does; the notice goes once it is pressed.
struct NoticeAction {
    QString label;
    std::function<void()> run;
};

class WindowNotices : public QWidget {
    Q_OBJECT
  public:
    explicit WindowNotices(QWidget* parent = nullptr);

    // Shows text under key, in place of an earlier notice with the same key (even one that
    // was dismissed: a new text is news).
    void showNotice(const QString& key, const QString& text,
                    std::vector<NoticeAction> actions = {});
    void removeNotice(const QString& key);

    // The texts on show, oldest first.
    QStringList texts() const;
    QPushButton* dismissButton(const QString& key) const;
    // The notice's action button with that label; null when there is none.
    QPushButton* actionButton(const QString& key, const QString& label) const;

  private:
    QWidget* find(const QString& key) const;
    QVBoxLayout* column_;
};

// Elides text to the label's width and keeps the whole text as its tooltip.
void setElidedText(QLabel* label, const QString& text, int width);

}  // namespace voltaro
