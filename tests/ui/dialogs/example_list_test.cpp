/*
 * Tests the built-in example projects: the catalogue is filled in, opening an example adds a copy
 * to the store and makes it the active project, and each drawing is in view once opened. The
 * window tests first give the My Projects frame a content factory whose dialog uses a file chooser
 * without native dialogs. They then open examples through the dialog's list and read the result
 * from the store and the canvas.
 */
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "model/drawing/hit_test.h"
#include "ui/canvas/canvas_frame.h"
#include "ui/canvas/canvas_view.h"

#include "dialog_fixture.h"
#include "shell_fixture.h"
#include "ui/dialogs/example_list.h"
#include "ui/dialogs/projects_dialog.h"

namespace voltaro::testing {
namespace {

// Answers with an empty path, as a cancelled file dialog does, so no test waits for a native
// dialog.
class NoFiles : public ProjectFileChooser {
  public:
    QString chooseExportPath(QWidget*, const QString&) override { return {}; }
    QString chooseImportPath(QWidget*) override { return {}; }
};

class ExampleListTest : public DialogTest {
  protected:
    // TearDown destroys the window before this member goes; without that, the chooser would be
    // destroyed ahead of the base class's window.
    NoFiles chooser;
};

TEST(BundledExamples, EveryExampleIsBuiltInWithItsNameAndDescription) {
    const auto examples = bundledExamples();
    // An empty catalogue would let the loop below pass without checking anything.
    ASSERT_FALSE(examples.empty());
    for (const ExampleProject& example : examples) {
        EXPECT_TRUE(example.resource.startsWith(":/examples/")) << example.resource.toStdString();
        EXPECT_FALSE(example.name.isEmpty()) << example.resource.toStdString();
        EXPECT_FALSE(example.description.isEmpty()) << example.resource.toStdString();
    }
}

TEST_F(ExampleListTest, OpenAnExampleImportsACopyAndOpensIt) {
    openWindow();
    // Has to come before open(), which shows whatever content the frame's factory makes.
    frame(DialogId::MyProjects)->setContentFactory([this](DialogFrame&) {
        return new ProjectsDialog(*store, clock, chooser);
    });
    auto* dialog = open<ProjectsDialog>("My Projects", DialogId::MyProjects);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->exampleList()->isVisible());
    QTest::mouseClick(dialog->examplesButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->exampleList()->isVisible());
    EXPECT_EQ(dialog->examplesButton()->text(), QString::fromUtf8("Open an example\u2026"));
    screenshot("dialog-my-projects-examples");
    applyTheme("midnight");
    screenshot("dialog-my-projects-examples");
    applyTheme("light");

    // A copy, because opening the example changes the active id.
    const std::string before = *store->state().activeProjectId;
    const auto projectsBefore = store->state().projects->size();
    QPushButton* openBlink = dialog->exampleList()->openButton(":/examples/07-blink.json");
    ASSERT_NE(openBlink, nullptr);
    QTest::mouseClick(openBlink, Qt::LeftButton);
    ASSERT_EQ(store->state().projects->size(), projectsBefore + 1);
    ASSERT_NE(*store->state().activeProjectId, before);
    const Project* opened = findProject(store->state().projects, *store->state().activeProjectId);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->name, "Blink");
    EXPECT_EQ(store->state().components->size(), 4u);
    frame(DialogId::MyProjects)->closeDialog();
    screenshot("window-example-blink");
    // Each opening is a new copy; the first stays as the user left it.
    dialog = open<ProjectsDialog>("My Projects", DialogId::MyProjects);
    ASSERT_NE(dialog, nullptr);
    // The same resource again adds a project instead of going back to the first copy: from 1
    // project, say, the count goes to 2 and then 3.
    EXPECT_TRUE(dialog->exampleList()->openExample(":/examples/07-blink.json"));
    EXPECT_EQ(store->state().projects->size(), projectsBefore + 2);
}

// Each example fits the plain drawing surface with room to spare (nothing grows it) and opens
// with all of its parts in view; the screenshots, in a light and a dark theme, are for people
// to look at.
TEST_F(ExampleListTest, EachExampleOpensWithEveryPartInView) {
    openWindow();
    frame(DialogId::MyProjects)->setContentFactory([this](DialogFrame&) {
        return new ProjectsDialog(*store, clock, chooser);
    });
    for (const ExampleProject& example : bundledExamples()) {
        SCOPED_TRACE(example.resource.toStdString());
        auto* dialog = open<ProjectsDialog>("My Projects", DialogId::MyProjects);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->exampleList()->openExample(example.resource));
        frame(DialogId::MyProjects)->closeDialog();
        settle();
        EXPECT_EQ(drawingArea(*store->state().components),
                  QRectF(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT));
        // Read after settle(), so that pending layout work cannot move the view between this line
        // and the checks.
        const QRectF shown = window->canvas()->visibleCanvasRect();
        for (const Component& part : *store->state().components) {
            const Bounds box = componentBounds(part);
            EXPECT_TRUE(shown.contains(QRectF(box.left, box.top, box.width, box.height)))
                << part.id << " is out of view";
        }
        // ":/examples/07-blink.json" gives "07-blink". screenshot() appends the active theme, so
        // the two calls with one name write two files.
        const QString name = QFileInfo(example.resource).baseName();
        screenshot("example-" + name);
        applyTheme("dark");
        screenshot("example-" + name);
        // Back to light, so that the next example's first picture is again the light one.
        applyTheme("light");
    }
}

}  // namespace
}  // namespace voltaro::testing
