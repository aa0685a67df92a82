#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/shell/dialog_table.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace voltaro {

// The shared dialog frame: a backdrop of black at 30 % over the whole window, a centred box
// with the title and "Close" in its first row, and the dialog's content below. Only "Close"
// closes it: clicks on the backdrop and keys do nothing, and nothing behind it takes input.
// The content is made afresh on every opening and destroyed on closing, so whatever the
// dialog held itself is discarded.
class DialogFrame : public QWidget {
    Q_OBJECT
  public:
    using ContentFactory = std::function<QWidget*(DialogFrame& frame)>;

    DialogFrame(const QString& title, DialogGeometry geometry, QWidget* window);
    ~DialogFrame() override;

    void setContentFactory(ContentFactory factory);
    // A further small button beside "Close" (for instance "Clear").
    void addHeaderButton(QPushButton* button);

    void openDialog();
    void closeDialog();
    // Fits the open box to its content again. The frame does this by itself whenever the
    // content's layout changes; callers need not.
    void refit();
    bool isOpen() const { return isVisible(); }

    QString title() const;
    QWidget* box() const { return box_; }
    QWidget* content() const { return content_; }
    QPushButton* closeButton() const { return closeButton_; }

  signals:
    void opened();
    void closed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go round the dialog's own widgets, never to the window behind.
    bool focusNextPrevChild(bool next) override;

  private:
    // centre: on opening and on window resizes; otherwise the top edge is kept.
    void placeBox(bool centre);
    void scheduleRefit();
    int contentHeight(int width) const;
    bool watchesLayoutOf(QObject* watched) const;
    bool isInside(QObject* object) const;

    DialogGeometry geometry_;
    ContentFactory factory_;
    QWidget* box_ = nullptr;
    QVBoxLayout* boxLayout_ = nullptr;
    QHBoxLayout* headerButtons_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPointer<QWidget> content_;
    QWidget* body_ = nullptr;
    QPointer<QWidget> opener_;
    bool refitPending_ = false;
};

}  // namespace voltaro
