/*
 * Opens the about box twice, with F1 and with a click on the toolbar's mark, finding it each time
 * by object name among the window's children. The first box's text is searched for the facts it
 * has to state.
 */
#include <QMessageBox>
#include <QTest>

#include "dialogs/dialog_fixture.h"
#include "ui/window/about_box.h"
#include "voltaro_version.h"

namespace voltaro::testing {
namespace {

class AboutBoxTest : public DialogTest {};

TEST_F(AboutBoxTest, F1AndTheMarkOpenTheFactsAboutThisProgram) {
    openWindow();
    // The store's path is handed over before the box opens, since the text is expected to name it.
    window->showStoreNotices({storePath(), "", ""});
    QTest::keyClick(window.get(), Qt::Key_F1);
    auto* box = window->findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    const QString text = box->text();
    for (const QString& fact :
         {QStringLiteral("Voltaro ") + QString::fromUtf8(VOLTARO_VERSION),
          QStringLiteral("GPL-3.0-or-later"), QString::fromStdString(storePath()),
          QStringLiteral("AI backend: ") + aboutFacts({}).backendAddress,
          QStringLiteral("Qt: ") + QString::fromLatin1(qVersion())}) {
        EXPECT_TRUE(text.contains(fact)) << fact.toStdString() << " in " << text.toStdString();
    }
    // The second lookup uses the same name, so the first box is closed beforehand; left open, it
    // would pass the checks below even if the click did nothing.
    box->close();
    QApplication::processEvents();

    QWidget* mark = window->findChild<QWidget*>(QStringLiteral("toolbarBrand"));
    ASSERT_NE(mark, nullptr);
    QTest::mouseClick(mark, Qt::LeftButton);
    box = window->findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    QTest::qWait(50);
    box->grab().save(QStringLiteral("screenshots/about-box.png"));
}

}  // namespace
}  // namespace voltaro::testing
