/*
 * Tests the project list dialog and its helpers for ages, export file names and the folder where
 * file dialogs start. The window tests click the buttons of a row, then read the store and look
 * the row up again by project id, since names and order change. openProjects() installs a content
 * factory whose dialog asks FakeChooser for paths, and a test may change those paths between
 * clicks. Ages and sort order rest on the manual clock, so a test has to advance it wherever one
 * save must count as later than another.
 */
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

#include "dialog_fixture.h"
#include "model/files/circuit_json.h"
#include "shell_fixture.h"
#include "ui/dialogs/projects_dialog.h"
#include "ui/shell/file_folders.h"

namespace voltaro::testing {
namespace {

TEST(FormatRelativeTimeTest, RoundsMinutesHoursAndDaysWithHalvesUp) {
    struct Case {
        // How long before now the project was saved; a negative age is a time still to come, as
        // after a clock was set back.
        double ageMs;
        const char* label;
    };
    const double minute = 60'000;
    // The age is rounded in one unit before the next larger one is tried. 29 s is 0.48 minutes and
    // rounds to 0, "just now"; 30 s is 0.5 and rounds to 1. 59.5 minutes round to 60 and become
    // "1h ago", 90 minutes are 1.5 hours and give 2, 23.5 hours round to 24 and become "1d ago",
    // and 36 hours are 1.5 days and give 2.
    const Case cases[] = {
        {29'000, "just now"},           {30'000, "1m ago"},           {-5 * minute, "just now"},
        {59 * minute, "59m ago"},       {59.5 * minute, "1h ago"},    {90 * minute, "2h ago"},
        {23.5 * 60 * minute, "1d ago"}, {36 * 60 * minute, "2d ago"}, {0, "just now"},
    };
    // A double holds whole milliseconds of this size exactly, so the subtraction below does not
    // shift the half-way cases.
    const double now = 1'700'000'000'000.0;
    for (const Case& c : cases) {
        EXPECT_EQ(formatRelativeTime(now, now - c.ageMs).toStdString(), c.label) << c.ageMs;
    }
}

TEST(ExportFileNameTest, ReplacesWhatAFileNameCannotHold) {
    EXPECT_EQ(exportFileName("Blinky"), "Blinky.json");
    // Each of the nine characters becomes one underscore, so the length of the name stays the
    // same.
    EXPECT_EQ(exportFileName("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j.json");
    // Control characters are replaced as well.
    EXPECT_EQ(exportFileName("tab\there"), "tab_here.json");
    // Letters outside ASCII, spaces and the dash are kept.
    EXPECT_EQ(exportFileName("Ünïcode — ok"), "Ünïcode — ok.json");
    // An empty name would leave just ".json", so a default name takes its place.
    EXPECT_EQ(exportFileName(""), "Untitled Project.json");
}

// Answers the file dialogs with prepared paths and remembers what was proposed.
class FakeChooser : public ProjectFileChooser {
  public:
    QString chooseExportPath(QWidget*, const QString& proposedPath) override {
        proposed = proposedPath;
        return exportPath;
    }
    QString chooseImportPath(QWidget*) override { return importPath; }
    // Both paths start empty, which stands for a cancelled dialog until a test sets them.
    QString exportPath;
    QString importPath;
    QString proposed;
};

class ProjectsDialogTest : public DialogTest {
  protected:
    ProjectsDialog* openProjects() {
        // Installed on every call, because restart() and a rebuilt window bring a new frame
        // without this factory.
        frame(DialogId::MyProjects)->setContentFactory([this](DialogFrame&) {
            return new ProjectsDialog(*store, clock, chooser);
        });
        return open<ProjectsDialog>("My Projects", DialogId::MyProjects);
    }
    // Gives the first project of that name, or an empty string when there is none; the tests use
    // the empty string to see that a project is gone.
    std::string projectId(const std::string& name) const {
        for (const Project& p : *store->state().projects) {
            if (p.name == name) return p.id;
        }
        return {};
    }
    // Follows the order of the rows on screen. Each row's project must still be in the store,
    // because the result of the lookup is used without a check.
    QStringList rowNames(const ProjectsDialog& dialog) const {
        QStringList names;
        for (const QString& id : dialog.rowIds()) {
            names << QString::fromStdString(
                findProject(store->state().projects, id.toStdString())->name);
        }
        return names;
    }
    // Three projects saved a minute apart: "First" oldest; "Third" active.
    void threeProjects() {
        // createProject() also saves the project it leaves. Counting from minute 0, "First" is
        // last saved at minute 1, and "Second" and "Third" both at minute 2. The final step puts
        // the clock at 3, so "First" is 2 minutes old and the others 1.
        store->renameProject(store->state().projects->front().id, "First");
        clock.advance(60'000);
        store->createProject("Second");
        clock.advance(60'000);
        store->createProject("Third");
        clock.advance(60'000);
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    FakeChooser chooser;
};

TEST_F(ProjectsDialogTest, TheDefaultFactoryMakesTheProjectsContent) {
    openWindow();
    // No factory is set here, so the content is the window's own. open() returns null for content
    // of another type, which makes this a check of the type too.
    EXPECT_NE(open<ProjectsDialog>("My Projects", DialogId::MyProjects), nullptr);
}

TEST_F(ProjectsDialogTest, NewestFirstAndTheHighlightFollowsTheActiveProject) {
    openWindow();
    threeProjects();
    auto* dialog = openProjects();
    ASSERT_NE(dialog, nullptr);
    // Creating "Third" saved "Second" at the same moment: equal times keep the store's order.
    EXPECT_EQ(rowNames(*dialog), QStringList({"Second", "Third", "First"}));
    EXPECT_TRUE(dialog->row(projectId("Third"))->property("active").toBool());
    EXPECT_FALSE(dialog->row(projectId("First"))->property("active").toBool());
    EXPECT_EQ(dialog->row(projectId("First"))->findChild<QLabel*>("projectAge")->text(), "2m ago");
    screenshot("dialog-my-projects");

    // Opening "First" saves "Third", which moves to the top; "First" keeps its place.
    click(dialog->rowButton(projectId("First"), "open"));
    EXPECT_EQ(store->state().activeProjectId, projectId("First"));
    // Opening a project from its row leaves the dialog open.
    EXPECT_EQ(window->openDialog(), DialogId::MyProjects);
    EXPECT_EQ(rowNames(*dialog), QStringList({"Third", "Second", "First"}));
    EXPECT_TRUE(dialog->row(projectId("First"))->property("active").toBool());
    EXPECT_FALSE(dialog->row(projectId("Third"))->property("active").toBool());
    // Its age was one minute before the click; the save at the present clock time brings it back
    // to zero.
    EXPECT_EQ(dialog->row(projectId("Third"))->findChild<QLabel*>("projectAge")->text(),
              "just now");
}

TEST_F(ProjectsDialogTest, RenameInPlaceKeepsTheOldNameWhenBlank) {
    openWindow();
    // A copy, since it is used again after restart() has replaced the store and its project list.
    const std::string id = store->state().projects->front().id;
    auto* dialog = openProjects();
    ASSERT_NE(dialog, nullptr);
    click(dialog->rowButton(id, "Rename"));
    QLineEdit* field = dialog->nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Untitled Project");
    // The field takes focus by itself, so the user can type straight after the click on "Rename".
    EXPECT_TRUE(field->hasFocus());
    field->selectAll();
    // The spaces at both ends are cut off when the name is taken over; those inside it stay.
    QTest::keyClicks(field, "  Traffic light  ");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(findProject(store->state().projects, id)->name, "Traffic light");
    EXPECT_EQ(dialog->nameField(), nullptr);
    // Reads the name back from the file, which shows that the rename was saved and not just held
    // in memory. The dialog and field pointers are invalid from here until they are set again.
    restart();
    EXPECT_EQ(store->state().projects->front().name, "Traffic light");

    dialog = openProjects();
    ASSERT_NE(dialog, nullptr);
    click(dialog->rowButton(id, "Rename"));
    field = dialog->nameField();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    // After trimming nothing is left, so the rename is dropped and the earlier name stays.
    QTest::keyClicks(field, "   ");
    // Leaving the field by clicking elsewhere ends the editing too.
    dialog->newProjectButton()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dialog->nameField(), nullptr);
    EXPECT_EQ(findProject(store->state().projects, id)->name, "Traffic light");
}

TEST_F(ProjectsDialogTest, DuplicateNewAndDelete) {
    openWindow();
    threeProjects();
    auto* dialog = openProjects();
    ASSERT_NE(dialog, nullptr);

    click(dialog->rowButton(projectId("Second"), "Duplicate"));
    EXPECT_EQ(findProject(store->state().projects, *store->state().activeProjectId)->name,
              "Second (copy)");
    EXPECT_TRUE(dialog->row(projectId("Second (copy)"))->property("active").toBool());

    click(dialog->newProjectButton());
    // Three at the start, one duplicate and one new project make five.
    EXPECT_EQ(store->state().projects->size(), 5u);
    EXPECT_EQ(findProject(store->state().projects, *store->state().activeProjectId)->name,
              "Untitled Project");
    EXPECT_EQ(dialog->rowIds().size(), 5);

    // Deleting the active project opens the first one of the store's list, "First", which is
    // not the top row.
    click(dialog->rowButton(*store->state().activeProjectId, "Delete"));
    EXPECT_EQ(store->state().projects->size(), 4u);
    EXPECT_EQ(store->state().activeProjectId, projectId("First"));
    EXPECT_NE(dialog->rowIds().front().toStdString(), projectId("First"));
    EXPECT_TRUE(dialog->row(projectId("First"))->property("active").toBool());

    // With confirmation on, Cancel keeps the project and OK deletes it.
    store->updateSettings({.confirmBeforeDelete = true});
    {
        // The answerer must be in place before the click that brings up the question. Its block
        // ends before the next one is made, so the Cancel and OK answers do not overlap.
        ConfirmationAnswerer cancel(QMessageBox::Cancel);
        click(dialog->rowButton(projectId("Second"), "Delete"));
        EXPECT_TRUE(cancel.asked());
        EXPECT_EQ(cancel.message(), "Delete project \"Second\"?");
    }
    EXPECT_FALSE(projectId("Second").empty());
    {
        ConfirmationAnswerer ok(QMessageBox::Ok);
        click(dialog->rowButton(projectId("Second"), "Delete"));
        EXPECT_TRUE(ok.asked());
    }
    EXPECT_TRUE(projectId("Second").empty());
    // Five projects less the two deleted ones; the cancelled deletion took none away.
    EXPECT_EQ(dialog->rowIds().size(), 3);
}

TEST_F(ProjectsDialogTest, ExportThenImportIntoAFreshStoreGivesBackEveryCircuit) {
    openWindow();
    // The colon and slash must survive inside the export, although the proposed file name cannot
    // hold them.
    store->renameProject(store->state().projects->front().id, "Lab: 1/2");
    store->addComponent("battery", 120, 200);
    store->addComponent("resistor", 280, 200);
    store->addCircuit("Second circuit");
    store->addComponent("led", 200, 200);  // left unsaved: the export carries it anyway
    const std::string id = *store->state().activeProjectId;
    // Taken before the dialog is used, as the exact text that the written file must hold.
    const std::string expected = *store->exportProject(id);

    chooser.exportPath = dir.filePath("out.json");
    auto* dialog = openProjects();
    ASSERT_NE(dialog, nullptr);
    QSignalSpy exported(dialog, &ProjectsDialog::exported);
    click(dialog->rowButton(id, "Export"));
    // Fatal on failure, because the next line reads the first recorded signal.
    ASSERT_EQ(exported.count(), 1);
    EXPECT_EQ(exported.front().front().toString(), QDir::toNativeSeparators(chooser.exportPath));
    // The colon and the slash each become an underscore and the space stays, so "Lab: 1/2" is
    // proposed as "Lab_ 1_2.json".
    EXPECT_EQ(chooser.proposed, QDir(recentFileFolder()).filePath("Lab_ 1_2.json"));
    QFile written(chooser.exportPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), expected);
    EXPECT_FALSE(dialog->messageLabel()->isVisible());

    // A fresh store on another file imports it: same name and circuits, fresh ids, not opened.
    window.reset();
    // Taken down in the reverse order of making: the window uses the store, and the store uses the
    // key-value store.
    store.reset();
    kv.reset();
    QDir(dir.path()).mkdir("fresh");
    {
        auto opened = SqliteKeyValueStore::open(dir.filePath("fresh/store.sqlite3").toStdString());
        ASSERT_TRUE(opened.ok());
        kv = std::move(opened.value());
    }
    store = std::make_unique<CircuitStore>(*kv, clock, clock);
    // The history belongs to the fixture and outlives the window, so snapshots of the old circuit
    // would otherwise show up in the new one.
    history.clear();
    openWindow();
    const std::string freshActive = *store->state().activeProjectId;
    chooser.importPath = chooser.exportPath;
    // Makes the import newer than the fresh store's own project. With equal times the rows keep
    // the store's order, and the import, last in that list, would not be on top.
    clock.advance(1000);
    dialog = openProjects();
    ASSERT_NE(dialog, nullptr);
    click(dialog->importButton());
    ASSERT_EQ(store->state().projects->size(), 2u);
    EXPECT_EQ(store->state().activeProjectId, freshActive);
    const Project& imported = store->state().projects->back();
    EXPECT_EQ(imported.name, "Lab: 1/2");
    EXPECT_NE(imported.id, id);
    // The ids differ after an import, so the two exports cannot be compared as text; they are
    // parsed and compared field by field.
    const auto original = nlohmann::ordered_json::parse(expected);
    const auto back = nlohmann::ordered_json::parse(*store->exportProject(imported.id));
    ASSERT_EQ(back["circuits"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back["circuits"][i]["name"], original["circuits"][i]["name"]);
        EXPECT_EQ(back["circuits"][i]["circuit"], original["circuits"][i]["circuit"]);
        EXPECT_NE(back["circuits"][i]["id"], original["circuits"][i]["id"]);
    }
    // The LED was placed last, in the second circuit, and never saved on its own, so finding it
    // here shows that unsaved work made the whole trip.
    EXPECT_EQ(back["circuits"][1]["circuit"]["components"][0]["type"], "led");
    EXPECT_EQ(dialog->rowIds().front().toStdString(), imported.id);  // newest, on top

    // The same file again gives a second project of that name.
    click(dialog->importButton());
    ASSERT_EQ(store->state().projects->size(), 3u);
    EXPECT_EQ(store->state().projects->back().name, "Lab: 1/2");
    EXPECT_NE(store->state().projects->back().id, imported.id);
}

TEST_F(ProjectsDialogTest, AFailedExportSaysWhyAndBadFilesImportNothing) {
    openWindow();
    auto* dialog = openProjects();
    ASSERT_NE(dialog, nullptr);
    const std::string id = store->state().projects->front().id;

    // The folder does not exist, and the export does not create it, so the file cannot be opened
    // for writing.
    chooser.exportPath = dir.filePath("missing-folder/out.json");
    click(dialog->rowButton(id, "Export"));
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    EXPECT_TRUE(dialog->messageLabel()->text().startsWith("The export could not be written: "));
    // The reason after the colon comes from the system and may vary, so the test just asks that
    // there is one.
    EXPECT_GT(dialog->messageLabel()->text().size(),
              QString("The export could not be written: ").size());
    EXPECT_FALSE(QFile::exists(chooser.exportPath));

    // Returns the full path. The file object goes out of scope on return, which flushes and closes
    // the file before the dialog reads it.
    auto writeFile = [this](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString valid =
        writeFile("valid.json", QByteArray::fromStdString(*store->exportProject(id)));
    // Over the limit, even when it would otherwise be a valid export: refused before reading.
    const QString huge =
        writeFile("huge.json", QByteArray::fromStdString(*store->exportProject(id)));
    {
        QFile grow(huge);
        // One byte past the limit.
        ASSERT_TRUE(grow.resize(MAX_IMPORT_BYTES + 1));
    }
    // Each file fails for its own reason: text that is not JSON, an object whose list of circuits
    // is empty, JSON that is an array at the top, a file that is too large, and a path with no
    // file. The user sees the same message for all of them.
    const QString cases[] = {
        writeFile("not-json.json", "this is not json"),
        writeFile("no-circuits.json",
                  R"({"version":2,"name":"x","circuits":[],"activeCircuitId":"c"})"),
        writeFile("wrong-shape.json", R"([1,2,3])"),
        huge,
        dir.filePath("does-not-exist.json"),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        chooser.importPath = path;
        click(dialog->importButton());
        EXPECT_EQ(store->state().projects->size(), 1u);
        // In the first round the label still holds the text of the failed export, so comparing the
        // whole text also shows that it is replaced.
        EXPECT_EQ(dialog->messageLabel()->text(), "That file is not a valid project export.");
        EXPECT_TRUE(dialog->messageLabel()->isVisible());
    }
    screenshot("dialog-my-projects-import-error");

    // Cancelling the chooser leaves the message; the next good import clears it.
    chooser.importPath.clear();
    click(dialog->importButton());
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    chooser.importPath = valid;
    click(dialog->importButton());
    // One project from the start and the one good import; none of the bad files left anything
    // behind.
    EXPECT_EQ(store->state().projects->size(), 2u);
    EXPECT_FALSE(dialog->messageLabel()->isVisible());
}

// A project of some 50,000 parts exports to more than 50 MB; such an export imports again.
TEST_F(ProjectsDialogTest, AnExportOfMoreThanFiftyMegabytesImports) {
    openWindow();
    auto* dialog = openProjects();
    ASSERT_NE(dialog, nullptr);
    // The padding below brings the text to 51 * 1024 * 1024 = 53,477,376 bytes, which is over 50
    // MB even when a megabyte is counted as 1,048,576 bytes.
    QByteArray text =
        QByteArray::fromStdString(*store->exportProject(store->state().projects->front().id));
    // Whitespace after the value keeps it the same valid export, only larger.
    text.append(QByteArray(51 * 1024 * 1024 - text.size(), ' '));
    QFile file(dir.filePath("large.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    // Closed here because the file object lives on to the end of the test; unwritten bytes could
    // otherwise be missing when the dialog reads the file.
    file.close();

    chooser.importPath = file.fileName();
    click(dialog->importButton());
    EXPECT_EQ(store->state().projects->size(), 2u);
    EXPECT_FALSE(dialog->messageLabel()->isVisible());
}

// File dialogs open where the user last chose a file; at first in Documents, but only when
// there is such a folder, else at home.
TEST(FileFoldersTest, DocumentsOnlyWhenItExistsThenTheLastFolderUsed) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // qgetenv() gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing; the clean-up below relies on the difference.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // On Linux, Qt looks in this folder for the user's own choice of a Documents folder. The
    // temporary one holds no such choice, so the answer is "Documents" under the new home.
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    // The remembered folder outlasts a single test, and one left by an earlier test would hide the
    // choice between Documents and home.
    forgetFileFolder();
    EXPECT_EQ(recentFileFolder(), QDir::homePath());
    ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
    EXPECT_EQ(recentFileFolder(), home.filePath("Documents"));
    ASSERT_TRUE(QDir(home.path()).mkdir("exports"));
    // Takes the path of a file and keeps its folder; the file itself need not exist.
    rememberFileFolder(home.filePath("exports/blinky.json"));
    EXPECT_EQ(recentFileFolder(), home.filePath("exports"));
    rememberFileFolder(QString());  // a cancelled dialog
    EXPECT_EQ(recentFileFolder(), home.filePath("exports"));
    // The temporary home is deleted when the test ends, so its folder must not stay remembered for
    // later tests.
    forgetFileFolder();
    qputenv("HOME", oldHome);
    // A variable that was not set before is removed again instead of being left behind empty.
    if (oldConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
}

TEST_F(ProjectsDialogTest, AnExportIsConfirmedInTheStatusText) {
    openWindow();
    auto* dialog = open<ProjectsDialog>("My Projects", DialogId::MyProjects);
    ASSERT_NE(dialog, nullptr);
    // The signal is sent by hand and no file is written: the test covers the way from the dialog's
    // signal to the window's status text.
    emit dialog->exported(QStringLiteral("/home/ada/Blinky.json"));
    EXPECT_EQ(window->statusText(), "Saved to /home/ada/Blinky.json");
    // The window runs on the same manual clock, so the message's time passes at once and without
    // waiting.
    clock.advance(EXPORT_STATUS_MS);
    QApplication::processEvents();
    EXPECT_EQ(window->statusText(), "");
}

}  // namespace
}  // namespace voltaro::testing
