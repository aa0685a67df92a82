#include <QLabel>
#include <QPushButton>

#include "dialog_fixture.h"
#include "shell_fixture.h"
#include "ui/dialogs/example_list.h"
#include "ui/dialogs/projects_dialog.h"

namespace voltaro::testing {
namespace {

class NoFiles : public ProjectFileChooser {
  public:
    QString chooseExportPath(QWidget*, const QString&) override { return {}; }
    QString chooseImportPath(QWidget*) override { return {}; }
};

class ExampleListTest : public DialogTest {
  protected:
    NoFiles chooser;
};

TEST(BundledExamples, EveryExampleIsBuiltInWithItsNameAndDescription) {
    const auto examples = bundledExamples();
    ASSERT_FALSE(examples.empty());
    for (const ExampleProject& example : examples) {
        EXPECT_TRUE(example.resource.startsWith(":/examples/")) << example.resource.toStdString();
        EXPECT_FALSE(example.name.isEmpty()) << example.resource.toStdString();
        EXPECT_FALSE(example.description.isEmpty()) << example.resource.toStdString();
    }
}

TEST_F(ExampleListTest, OpenAnExampleImportsACopyAndOpensIt) {
    openWindow();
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

    const std::string before = *store->state().activeProjectId;
    const auto projectsBefore = store->state().projects->size();
    QPushButton* openBlink = dialog->exampleList()->openButton(":/examples/06-blink.json");
    ASSERT_NE(openBlink, nullptr);
    QTest::mouseClick(openBlink, Qt::LeftButton);
    ASSERT_EQ(store->state().projects->size(), projectsBefore + 1);
    ASSERT_NE(*store->state().activeProjectId, before);
    const Project* opened = findProject(store->state().projects, *store->state().activeProjectId);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->name, "Blink");
    EXPECT_EQ(store->state().components->size(), 3u);
    frame(DialogId::MyProjects)->closeDialog();
    screenshot("window-example-blink");
    // Each opening is a new copy; the first stays as the user left it.
    dialog = open<ProjectsDialog>("My Projects", DialogId::MyProjects);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->exampleList()->openExample(":/examples/06-blink.json"));
    EXPECT_EQ(store->state().projects->size(), projectsBefore + 2);
}

}  // namespace
}  // namespace voltaro::testing
