#pragma once
// Helpers shared by the window tests: the stores on an in-memory key-value store and a manual
// clock, the window built as the executable builds it, and a way to answer the delete
// confirmation while it is open.

#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "host/app_descriptor.h"
#include "state/circuit_store.h"
#include "state/history_store.h"
#include "state/manual_clock.h"
#include "state/memory_key_value_store.h"
#include "ui/shell/confirm_delete.h"
#include "ui/window/main_window.h"

namespace voltaro::testing {

// A memory store that can be told to refuse writes, as a full disk would.
class RefusableKeyValueStore : public MemoryKeyValueStore {
  public:
    WriteStatus set(std::string_view key, std::string_view value) override {
        if (refuse) return WriteStatus::failure("database or disk is full");
        return MemoryKeyValueStore::set(key, value);
    }
    WriteStatus remove(std::string_view key) override {
        if (refuse) return WriteStatus::failure("database or disk is full");
        return MemoryKeyValueStore::remove(key);
    }
    std::optional<std::string> value(std::string_view key) const {
        auto found = values().find(key);
        if (found == values().end()) return std::nullopt;
        return found->second;
    }
    bool refuse = false;
};

// Clicks a button of the delete confirmation as soon as it is open. Records the message it
// showed; stops looking when destroyed.
class ConfirmationAnswerer {
  public:
    explicit ConfirmationAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this]() { poll(); });
        timer_.start();
    }
    bool asked() const { return message_.has_value(); }
    QString message() const { return message_.value_or(QString()); }

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QString::fromLatin1(CONFIRM_DELETE_BOX_NAME)) return;
        timer_.stop();
        message_ = box->text();
        QTest::mouseClick(box->button(answer_), Qt::LeftButton);
    }

    QMessageBox::StandardButton answer_;
    QTimer timer_;
    std::optional<QString> message_;
};

inline QColor pixelAt(QWidget* widget, QPoint point) {
    return widget->grab().toImage().pixelColor(point);
}

// The window on fresh stores, shown, with the canvas opened (projects and settings loaded).
class ShellTest : public ::testing::Test {
  protected:
    void openWindow() {
        window = std::make_unique<MainWindow>(MAIN_WINDOW, store, history, kv, clock, clock);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    QPushButton* button(const char* text) const {
        QPushButton* found = window->toolbarButton(QString::fromUtf8(text));
        EXPECT_NE(found, nullptr) << text;
        return found;
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    RefusableKeyValueStore kv;
    ManualClock clock;
    CircuitStore store{kv, clock, clock};
    HistoryStore history;
    std::unique_ptr<MainWindow> window;
};

}  // namespace voltaro::testing
