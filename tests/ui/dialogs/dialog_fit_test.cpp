// Every dialog opens at its content's height: with realistic content that fits in 80 % of the
// window nothing scrolls, also after a theme switch while open, and the box follows content
// that grows or shrinks while it is open.
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "dialog_fixture.h"
#include "ui/dialogs/projects_dialog.h"

namespace voltaro::testing {
namespace {

struct FitCase {
    const char* button;
    DialogId id;
};

const FitCase FIT_CASES[] = {
    {"My Projects", DialogId::MyProjects},       {"Settings", DialogId::Settings},
    {"Diagnostics", DialogId::Diagnostics},      {"Time Travel", DialogId::TimeTravel},
    {"Challenge", DialogId::Challenge},          {"Import from Photo", DialogId::ImportPhoto},
    {"Live Narration", DialogId::LiveNarration},
};

class DialogFitTest : public DialogTest {
  protected:
    // Three projects, five findings (parts not wired), and history with serial output.
    void fill() {
        store->renameProject(store->state().projects->front().id, "Blinky on the bench");
        store->createProject("Night light with a photoresistor");
        store->createProject("Traffic lights");
        const char* parts[] = {"battery", "resistor", "led", "pushbutton", "buzzer"};
        int x = 120;
        for (const char* type : parts) {
            store->addComponent(type, x, 200);
            x += 120;
        }
        store->selectComponent(std::nullopt);
        history.clear();
        for (int i = 0; i < 6; ++i) {
            history.pushSnapshot(i * 100.0, emptySolveResult(), {}, {},
                                 {{"board", {"boot", "reading " + std::to_string(i)}}});
        }
        history.setScrubIndex(3);
    }

    // Scroll areas that would have to scroll to show their content.
    std::vector<QScrollArea*> scrolling(DialogId id) const {
        std::vector<QScrollArea*> found;
        for (auto* area : frame(id)->box()->findChildren<QScrollArea*>()) {
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 0) {
                found.push_back(area);
            }
        }
        return found;
    }

    void expectFitted(DialogId id) {
        settle();
        QWidget* box = frame(id)->box();
        EXPECT_LE(box->height(), window->height() * 0.8);
        for (QScrollArea* area : scrolling(id)) {
            ADD_FAILURE() << area->objectName().toStdString() << " scrolls by "
                          << area->verticalScrollBar()->maximum() << " in a box of "
                          << box->height();
        }
        expectNothingCut(id);
    }
};

TEST_F(DialogFitTest, EveryDialogOpensAtItsContentsHeightBeforeAndAfterAThemeSwitch) {
    openWindow();
    fill();
    for (const FitCase& c : FIT_CASES) {
        SCOPED_TRACE(c.button);
        ASSERT_NE(open<QWidget>(c.button, c.id), nullptr);
        expectFitted(c.id);
        store->updateSettings({.theme = "midnight"});
        expectFitted(c.id);
        store->updateSettings({.theme = "light"});
        expectFitted(c.id);
        close(c.id);
    }
}

TEST_F(DialogFitTest, TheBoxFollowsContentThatChangesWhileOpenWithItsTopEdgeKept) {
    openWindow();
    fill();
    ASSERT_NE(open<QWidget>("Diagnostics", DialogId::Diagnostics), nullptr);
    settle();
    QWidget* box = frame(DialogId::Diagnostics)->box();
    const int before = box->height();
    const int top = box->y();
    // Two more findings make the content taller: the box grows downwards.
    store->addComponent("motor", 200, 400);
    store->addComponent("fuse", 400, 400);
    expectFitted(DialogId::Diagnostics);
    EXPECT_GT(box->height(), before);
    EXPECT_EQ(box->y(), top);
    close(DialogId::Diagnostics);

    // Deleting a project shrinks My Projects to its content again.
    auto* projects = open<ProjectsDialog>("My Projects", DialogId::MyProjects);
    ASSERT_NE(projects, nullptr);
    settle();
    QWidget* projectsBox = frame(DialogId::MyProjects)->box();
    const int three = projectsBox->height();
    store->deleteProject(store->state().projects->front().id);
    expectFitted(DialogId::MyProjects);
    EXPECT_LT(projectsBox->height(), three);
    EXPECT_GE(projectsBox->height(), projectsBox->minimumSizeHint().height());
}

TEST_F(DialogFitTest, MyProjectsKeepsItsFooterUnderTheScrollingList) {
    openWindow();
    for (int i = 0; i < 30; ++i) store->createProject("Project " + std::to_string(i));
    auto* projects = open<ProjectsDialog>("My Projects", DialogId::MyProjects);
    ASSERT_NE(projects, nullptr);
    settle();
    QWidget* box = frame(DialogId::MyProjects)->box();
    EXPECT_EQ(box->height(), static_cast<int>(window->height() * 0.8));
    // The list scrolls; "New Project" and "Import" stay in view at the bottom of the box.
    auto* list = box->findChild<QScrollArea*>("projectListScroll");
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    for (const char* name : {"projectsNew", "projectsImport"}) {
        auto* button = box->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        const QRect shown(button->mapTo(box, QPoint(0, 0)), button->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), box->size()).contains(shown)) << name;
        EXPECT_FALSE(list->isAncestorOf(button)) << name;
    }
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    auto* button = box->findChild<QPushButton*>("projectsNew");
    EXPECT_TRUE(QRect(QPoint(0, 0), box->size())
                    .contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())));
}

}  // namespace
}  // namespace voltaro::testing
