/*
 * Tests how TkxProject handles command-line arguments, project files, bound controls, the
 * recent-files list and the typed option getters. The ProjectTest fixture builds a fresh TkxApp
 * and TkxProject as global objects for each simulated process start. The program lives in a
 * temporary bin folder marked portable, with the XDG folders redirected into the test's folder. A
 * test can call Start several times to see what survives a restart. Dialogs are replaced by
 * lambdas assigned to SaveDialog and OpenDialog, and window controls by TkxTestControl objects.
 */
#include "kxProject.h"
#include "kxApp.h"
#include "kxError.h"
#include "kxGlobalObject.h"
#include "kxTestControl.h"
#include "kxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A project as start-up leaves it, for a program that lives in a temporary folder.
class ProjectTest : public ::testing::Test {
protected:
    // Each test begins as if the program had been started with no argument.
    void SetUp() override { Start(QString()); }
    void TearDown() override
    {
        // The project is released before the app, the reverse of the order in which Start creates
        // them.
        OwnedProject.reset();
        OwnedApp.reset();
    }

    // Ends the current project (which writes its recent list) and starts a new process life.
    void Start(const QString& firstParam)
    {
        TearDown();
        // Per-user files must land beside the program, or in a folder of the test.
        QDir().mkpath(ProgramDir());
        KxTest::MarkPortable(ProgramDir());
        // Both variables are set before TkxApp is built, so its config and state folders fall
        // under the test folder.
        qputenv("XDG_CONFIG_HOME", (Dir.Path() + "config").toUtf8());
        qputenv("XDG_STATE_HOME", (Dir.Path() + "state").toUtf8());
        // The program path is bin/corvo inside the test folder, which is why the default project
        // and the recent list appear as corvo.quade-corvo and corvo.log beside it.
        OwnedApp.emplace(App, std::make_unique<TkxApp>(ProgramDir() + "corvo", firstParam));
        OwnedProject.emplace(Project, std::make_unique<TkxProject>());
        // The extension and filters are set by hand here; the project-file, save and open tests
        // compare against these exact strings.
        Project->ProgramId = "corvo";
        Project->ProjectExt = ".quade-corvo";
        Project->ProjectFilter = "Quade PPT & PPTX Project|*.quade-corvo";
        Project->SourceFilter = "PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx";
    }

    QString ProgramDir() const { return Dir.Path() + "bin/"; }
    QString DefaultProject() const { return ProgramDir() + "corvo.quade-corvo"; }
    QStringList Options() const { return Project->Options.AllLines(); }

    // The window's three bound controls, bound in the window's order.
    void BindWindowControls()
    {
        Project->BindControl(&Source, KxOpt::Source);
        Project->BindControl(&Subdir, KxOpt::Subdir);
        Project->BindControl(&Target, KxOpt::Target);
    }

    KxTest::TempDir Dir;
    std::optional<TkxGlobalObject<TkxApp>> OwnedApp;
    std::optional<TkxGlobalObject<TkxProject>> OwnedProject;
    // Each test control has a name and the property it exposes; together they form the legacy keys
    // eSource.Text, cSubdir.Checked and eTarget.Text.
    TkxTestControl Source{"eSource", "Text"};
    TkxTestControl Subdir{"cSubdir", "Checked"};
    TkxTestControl Target{"eTarget", "Text"};
};

TEST_F(ProjectTest, TypedGettersFallBackToTheirDefaults)
{
    const TkxProject& p = *Project;
    EXPECT_EQ(p.GetSource(), "");
    EXPECT_FALSE(p.GetSubdir());
    EXPECT_EQ(p.GetThreadsCount(), 1);
    EXPECT_EQ(int(p.GetIsOverwrite()), 1);
    EXPECT_TRUE(p.GetKeepTargetSubdirs());
    EXPECT_FALSE(p.GetMacroEnabled());
    EXPECT_FALSE(p.GetKeepFileTime());
    EXPECT_FALSE(p.GetDeleteSource());
    EXPECT_EQ(p.GetRenameSource(), "");
    EXPECT_FALSE(p.GetPureConsole());
    EXPECT_FALSE(p.GetRunAndClose());
    EXPECT_EQ(p.GetDaemon(), 0);
    EXPECT_EQ(p.GetFileTimeout(), 300);
    EXPECT_FALSE(p.GetBoolOption("OldPPT"));

    // Values that do not parse fall back to the defaults: "yes" is neither a boolean word nor a
    // number, a negative FileTimeout is refused in favour of 300, and 1.5 is not an integer.
    // RenameSource, a text option, keeps its leading blank.
    Project->Options.SetText("ThreadsCount=abc\r\nKeepTargetSubdirs=maybe\r\nSubdir=yes\r\n"
                             "FileTimeout=-5\r\nDaemon=1.5\r\nRenameSource= .done\r\n");
    EXPECT_EQ(p.GetThreadsCount(), 1);
    EXPECT_TRUE(p.GetKeepTargetSubdirs());
    EXPECT_FALSE(p.GetSubdir());
    EXPECT_EQ(p.GetFileTimeout(), 300);
    EXPECT_EQ(p.GetDaemon(), 0);
    EXPECT_EQ(p.GetRenameSource(), " .done");
}

TEST_F(ProjectTest, OverwriteAndUnattendedRules)
{
    // IsOverwrite reads as 9 for the word Skip in any case, but not with a trailing blank.
    // Otherwise it is read as a boolean, 1 or 0, and text that does not parse takes
    // OverwriteDefault. RunAndClose turns true for a Daemon above zero or for PureConsole, even
    // without its own key, while Daemon=-1 does not force it.
    const struct {
        QString Options;
        bool OverwriteDefault;
        int Overwrite;
        bool RunAndClose;
    } cases[] = {
        {"IsOverwrite=SKIP", true, 9, false},
        {"IsOverwrite=Skip", false, 9, false},
        {"IsOverwrite=0", true, 0, false},
        {"IsOverwrite=False", true, 0, false},
        {"IsOverwrite=maybe", true, 1, false},
        {"IsOverwrite=maybe", false, 0, false},
        {"IsOverwrite=skip ", true, 1, false},
        {"Daemon=5000", true, 1, true},
        {"Daemon=-1\r\nRunAndClose=0", true, 1, false},
        {"PureConsole=True", true, 1, true},
        {"RunAndClose=1", true, 1, true},
    };
    for (const auto& c : cases) {
        Project->Options.SetText(c.Options);
        Project->OverwriteDefault = c.OverwriteDefault;
        EXPECT_EQ(int(Project->GetIsOverwrite()), c.Overwrite) << c.Options.toStdString();
        EXPECT_EQ(Project->GetRunAndClose(), c.RunAndClose) << c.Options.toStdString();
    }
}

TEST_F(ProjectTest, TargetDirIsCreatedAndEndsInTheDelimiterButNeverGuessed)
{
    // Without a Target option the result is empty rather than a folder derived from anything else.
    EXPECT_EQ(Project->GetTargetDir(), "");

    const QString nested = Dir.Path() + "out/a b/ü";
    Project->Options.SetValue("Target", nested);
    // Getting the folder creates every missing level of it and adds the trailing '/'.
    EXPECT_EQ(Project->GetTargetDir(), nested + "/");
    EXPECT_TRUE(QFileInfo(nested).isDir());

    // A Target that already ends in '/' gets no second one.
    Project->Options.SetValue("Target", nested + "/");
    EXPECT_EQ(Project->GetTargetDir(), nested + "/");
}

TEST_F(ProjectTest, ProjectFilesAreKnownByTheirExactEnding)
{
    // The extension must match in case and at the very end. A name that is only the extension
    // counts, and one missing the dot does not.
    const struct {
        QString Name;
        bool IsProject;
    } cases[] = {
        {"/p/run.quade-corvo", true},
        {"run.quade-corvo", true},
        {".quade-corvo", true},
        {"/p/run.QUADE-CORVO", false},
        {"/p/run.quade-corvo.bak", false},
        {"/p/run.quade-corv", false},
        {"", false},
        {"quade-corvo", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Project->IsProjectFile(c.Name), c.IsProject) << c.Name.toStdString();

    // Before start-up names the extension nothing is a project file, not even the program.
    Project->ProjectExt.clear();
    EXPECT_FALSE(Project->IsProjectFile("/p/run.quade-corvo"));
    // DefaultProjectFile also depends on the extension and returns empty without it.
    EXPECT_EQ(Project->DefaultProjectFile(), "");
}

TEST_F(ProjectTest, CommandLineOptionsAndSwitches)
{
    // -P or /p, in either case and with an optional ':', brings options separated by ',' or ';'.
    // When Source is given without Target, Target becomes Source's folder with a trailing '/'; an
    // explicit Target is kept as written. Empty pieces and pieces without a name are stored as
    // lines too.
    const struct {
        QString Argument;
        QStringList Options;
    } cases[] = {
        {"-PSource=/in/*.pptx,Subdir=True", {"Source=/in/*.pptx", "Subdir=True", "Target=/in/"}},
        {"-P:Source=/in/*.pptx;Subdir=True", {"Source=/in/*.pptx", "Subdir=True", "Target=/in/"}},
        {"/pSource=/in/a b/*.ppt*", {"Source=/in/a b/*.ppt*", "Target=/in/a b/"}},
        {"/P:Source=/in/*.pptx,Target=/out", {"Source=/in/*.pptx", "Target=/out"}},
        {"-PThreadsCount=2", {"ThreadsCount=2"}},
        {"-PSource=x,,=odd,Loose", {"Source=x", "", "=odd", "Loose"}},
    };
    for (const auto& c : cases) {
        Start(c.Argument);
        Project->ParseCommandLine();
        EXPECT_EQ(Options(), c.Options) << c.Argument.toStdString();
        // Options given on the command line load no project file.
        EXPECT_EQ(Project->FileName, "") << c.Argument.toStdString();
        EXPECT_FALSE(Project->EndRequested);
    }
}

TEST_F(ProjectTest, ArgumentsThatAreNoOptionsTurnToTheDefaultProject)
{
    KxTest::WriteBytes(DefaultProject(), "Source=/default/*.ppt\r\n");
    // An empty argument, a bare switch character, -P with nothing after it and unknown switches
    // all fall back to the default project beside the program.
    for (const QString& argument : QStringList{"", "-", "/", "-P", "-X", "-Xsomething", "/Zzz"}) {
        Start(argument);
        Project->ParseCommandLine();
        EXPECT_EQ(Project->FileName, DefaultProject()) << argument.toStdString();
        EXPECT_EQ(Options(), QStringList({"Source=/default/*.ppt"})) << argument.toStdString();
        EXPECT_FALSE(Project->EndRequested);
    }
}

TEST_F(ProjectTest, InstallAndUninstallSwitchesEndBeforeAnyProjectIsRead)
{
    KxTest::WriteBytes(DefaultProject(), "Source=/default/*.ppt\r\n");
    // The install and uninstall switches match in any case and with trailing text, and they end
    // the run before the default project is read.
    for (const QString& argument : QStringList{"-I", "/i", "-Ifrom-setup", "-U", "/u"}) {
        Start(argument);
        Project->ParseCommandLine();
        EXPECT_TRUE(Project->EndRequested) << argument.toStdString();
        EXPECT_EQ(Project->Options.Count(), 0) << argument.toStdString();
    }
}

TEST_F(ProjectTest, PresentationOrFolderArgumentBecomesTheSource)
{
    const struct {
        QString Argument;
        QString Source;
        QString Target;
    } cases[] = {
        {Dir.Path() + "in/a.pptx", Dir.Path() + "in/a.pptx", Dir.Path() + "in/"},
        // An absolute path whose first level exists is a path, not the "/U" switch.
        {"/usr/share/corvo-none/a.ppt", "/usr/share/corvo-none/a.ppt", "/usr/share/corvo-none/"},
        // A presentation or project by its extension is a path even where its first level is
        // missing, so a mistyped path is never taken for the install or uninstall switch.
        {"/Users/x.pptx", "/Users/x.pptx", "/Users/"},
        {"/Uninstall.PPT", "/Uninstall.PPT", "/"},
        {"/Pfoo.pptm", "/Pfoo.pptm", "/"},
        {Dir.Path() + "folder", Dir.Path() + "folder", Dir.Path()},
        {"rel/b c.ppt", QDir::currentPath() + "/rel/b c.ppt", QDir::currentPath() + "/rel/"},
    };
    for (const auto& c : cases) {
        Start(c.Argument);
        // ThreadsCount is set before parsing to show that a path argument changes only Source and
        // Target.
        Project->Options.SetText("ThreadsCount=3");
        Project->ParseCommandLine();
        EXPECT_EQ(Project->FileName, "") << c.Argument.toStdString();
        EXPECT_EQ(Project->GetSource(), c.Source) << c.Argument.toStdString();
        // Target is the file's folder, or the parent of a folder argument, with a trailing '/'. A
        // relative path is made absolute from the current folder.
        EXPECT_EQ(Project->GetTarget(), c.Target) << c.Argument.toStdString();
        EXPECT_EQ(Project->GetThreadsCount(), 3) << c.Argument.toStdString();
    }
}

TEST_F(ProjectTest, ASecondStartupLoadTurnsToTheDefaultProjectWhenItExists)
{
    const QString deck = Dir.Path() + "in/a.pptx";
    Start(deck);
    Project->ParseCommandLine();
    Project->LoadStartupProject(); // the window does this again when it is created
    EXPECT_EQ(Project->GetSource(), deck);
    // With no default file present, the second load keeps the argument's Source and only sets
    // FileName to the default path.
    EXPECT_EQ(Project->FileName, DefaultProject());

    KxTest::WriteBytes(DefaultProject(), "Subdir=True\r\n");
    Start(deck);
    Project->ParseCommandLine();
    Project->LoadStartupProject();
    // Once the default file exists, the second load replaces the argument's options with the
    // file's content.
    EXPECT_EQ(Options(), QStringList({"Subdir=True"}));
}

TEST_F(ProjectTest, ProjectFileArgumentLoadsItAndRemembersIt)
{
    const QString file = Dir.Path() + "p/run.quade-corvo";
    KxTest::WriteBytes(file, "Source=/in/*.pptx\r\nUnknown=kept\r\nno equals sign\r\n");
    Start(file);
    Project->ParseCommandLine();
    EXPECT_EQ(Project->FileName, file);
    EXPECT_EQ(Options(), QStringList({"Source=/in/*.pptx", "Unknown=kept", "no equals sign"}));
    // Opening a file from the command line also records it in the recent list.
    EXPECT_EQ(Project->RecentFiles.AllLines(), QStringList({file}));

    // Unknown keys and loose lines go back to the file unchanged.
    Project->Options.SetValue("Target", "/out");
    // The new key is appended after the loaded lines, which keep their order.
    Project->SaveProject();
    EXPECT_EQ(KxTest::ReadBytes(file),
              "Source=/in/*.pptx\r\nUnknown=kept\r\nno equals sign\r\nTarget=/out\r\n");
}

TEST_F(ProjectTest, UnreadableProjectFilesLeaveTheOptionsAndTheRecentList)
{
    // Creating a file inside makes folder.quade-corvo a directory that carries the project
    // extension.
    KxTest::WriteBytes(Dir.Path() + "folder.quade-corvo/inside", "x");
    for (const QString& name :
         {Dir.Path() + "missing.quade-corvo", Dir.Path() + "folder.quade-corvo"}) {
        Project->Options.SetText("Source=/before");
        Project->FileName = name;
        // OpenProject(true) opens FileName without a dialog; on failure it must neither change the
        // options nor record the name.
        Project->OpenProject(true);
        EXPECT_EQ(Options(), QStringList({"Source=/before"})) << name.toStdString();
        EXPECT_EQ(Project->RecentFiles.Count(), 0) << name.toStdString();
    }
}

TEST_F(ProjectTest, NoArgumentAndNoDefaultFileSavesTheDefaultFileWithoutAsking)
{
    // Any call to the save dialog fails the test, so saving must go straight to the default path.
    Project->SaveDialog = [](const QString&, const QString&, QString&) {
        ADD_FAILURE() << "no dialog expected";
        return false;
    };
    Project->ParseCommandLine();
    EXPECT_EQ(Project->FileName, DefaultProject());
    EXPECT_EQ(Project->Options.Count(), 0);

    Project->Options.SetValue("ThreadsCount", "2");
    Project->SaveProject();
    EXPECT_EQ(KxTest::ReadBytes(DefaultProject()), "ThreadsCount=2\r\n");
}

TEST_F(ProjectTest, LegacyKeysReachTheControlsOnceAndAreSavedUnderTheirNewNames)
{
    const QString file = Dir.Path() + "old.quade-corvo";
    // Legacy keys join a control's name and property with a dot; here a plain Target line comes
    // before the legacy line for the same option.
    KxTest::WriteBytes(file, "eSource.Text=/x/*.pptx\r\ncSubdir.Checked=True\r\n"
                             "Target=/new\r\neTarget.Text=/old\r\n");
    BindWindowControls();
    Project->FileName = file;
    Project->OpenProject(true);
    EXPECT_EQ(Source.Text, "/x/*.pptx");
    EXPECT_TRUE(Subdir.Checked);
    EXPECT_EQ(Target.Text, "/new");
    // The plain key wins; a legacy line it shadows stays as an unknown key.
    EXPECT_EQ(Options(), QStringList({"Target=/new", "eTarget.Text=/old"}));

    Project->SaveProject();
    // The legacy lines that were read are gone, Target keeps its place, and Source and Subdir are
    // appended in binding order.
    EXPECT_EQ(KxTest::ReadBytes(file),
              "Target=/new\r\neTarget.Text=/old\r\nSource=/x/*.pptx\r\nSubdir=True\r\n");
}

TEST_F(ProjectTest, WithoutBoundControlsLegacyKeysAreNeverRead)
{
    const QString file = Dir.Path() + "old.quade-corvo";
    KxTest::WriteBytes(file, "eSource.Text=/x/*.pptx\r\n");
    Project->FileName = file;
    Project->OpenProject(true);
    // Without bound controls the legacy line stays as an unknown key and Source reads empty.
    EXPECT_EQ(Project->GetSource(), "");
    EXPECT_EQ(Options(), QStringList({"eSource.Text=/x/*.pptx"}));
}

TEST_F(ProjectTest, NewProjectEmptiesTheControlsAndSavesBoundOptionsInBindingOrder)
{
    BindWindowControls();
    Source.Text = "/old";
    Subdir.Checked = true;
    Target.Text = "/old-out";
    Project->Options.SetText("ThreadsCount=4");
    Project->FileName = Dir.Path() + "old.quade-corvo";
    Project->NewProject();
    EXPECT_EQ(Project->FileName, "");
    EXPECT_EQ(Options(), QStringList());
    EXPECT_EQ(Source.Text, "");
    EXPECT_FALSE(Subdir.Checked);
    EXPECT_EQ(Target.Text, "");

    Source.Text = "/in/*.pptx";
    const QString saved = Dir.Path() + "new.quade-corvo";
    Project->FileName = saved;
    Project->SaveProject();
    // Subdir=False is written though it was never set, because saving collects every bound
    // control. Target is absent because its text is empty, and an empty value is not stored.
    EXPECT_EQ(KxTest::ReadBytes(saved), "Source=/in/*.pptx\r\nSubdir=False\r\n");
    // A successful save also records the name in the recent list.
    EXPECT_EQ(Project->RecentFiles.AllLines(), QStringList({saved}));
}

TEST_F(ProjectTest, CheckBoxKeepsItsStateForValuesItDoesNotKnow)
{
    BindWindowControls();
    const struct {
        QString Value;
        bool Before;
        bool After;
    } cases[] = {
        {"true", false, true}, {"FALSE", true, false}, {"", true, false},
        {"1", true, true},     {"1", false, false},    {"yes", true, true},
    };
    for (const auto& c : cases) {
        Subdir.Checked = c.Before;
        Project->Options.SetText(c.Value.isEmpty() ? QString() : "Subdir=" + c.Value);
        Project->ApplyToControls();
        EXPECT_EQ(Subdir.Checked, c.After) << c.Value.toStdString() << " from " << c.Before;
    }
}

// The key a control is bound to is the one it was given, whatever the control is called.
TEST_F(ProjectTest, ABoundControlShowsAndEditsTheKeyItWasGiven)
{
    TkxTestControl folder{"targetFolderEdit", "Text"};
    Project->BindControl(&folder, KxOpt::Target);
    // The second line's key is the control's name without its first letter; it must stay untouched
    // by both apply and collect.
    Project->Options.SetText("Target=/out\r\nargetFolderEdit=/wrong");
    Project->ApplyToControls();
    EXPECT_EQ(folder.Text, "/out");
    folder.Text = "/elsewhere";
    Project->CollectFromControls();
    EXPECT_EQ(Project->GetTarget(), "/elsewhere");
    EXPECT_EQ(Project->GetOption("argetFolderEdit"), "/wrong");
    Project->ReleaseControls();
}

TEST_F(ProjectTest, ControlsDestroyedBeforeTheProjectAreSkipped)
{
    auto gone = std::make_unique<TkxTestControl>("eSource", "Text");
    Project->BindControl(gone.get(), KxOpt::Source);
    Project->BindControl(&Target, KxOpt::Target);
    // The control is destroyed while still bound, so applying and collecting must pass over it.
    gone.reset();
    Project->Options.SetText("Source=/in\r\nTarget=/out");
    Project->ApplyToControls();
    EXPECT_EQ(Target.Text, "/out");
    Target.Text = "";
    Project->CollectFromControls();
    // Collecting drops Target because its text is empty, and Source keeps its option value since
    // its control is gone.
    EXPECT_EQ(Options(), QStringList({"Source=/in"}));
    Project->ReleaseControls();
}

TEST_F(ProjectTest, SaveAsThroughTheDialogOrUnderTheCurrentName)
{
    QString askedFilter, askedExt, askedStart;
    QString answer;
    bool confirm = false;
    // The lambda records what it was offered and answers with answer and confirm, so each step
    // below drives one outcome.
    Project->SaveDialog = [&](const QString& filter, const QString& ext, QString& name) {
        askedFilter = filter;
        askedExt = ext;
        askedStart = name;
        name = answer;
        return confirm;
    };
    Project->Options.SetText("Source=/in");
    Project->FileName = Dir.Path() + "start.quade-corvo";

    answer = Dir.Path() + "cancelled.quade-corvo";
    // A cancelled dialog writes nothing and keeps FileName.
    Project->SaveProjectAs();
    EXPECT_EQ(askedFilter, "Quade PPT & PPTX Project|*.quade-corvo");
    EXPECT_EQ(askedExt, ".quade-corvo");
    EXPECT_EQ(askedStart, Dir.Path() + "start.quade-corvo");
    EXPECT_FALSE(KxTest::Exists(answer));
    EXPECT_EQ(Project->FileName, Dir.Path() + "start.quade-corvo");

    // A typed name without extension gets the project's, so it opens as a project later.
    confirm = true;
    answer = Dir.Path() + "typed";
    Project->SaveProjectAs();
    EXPECT_EQ(Project->FileName, Dir.Path() + "typed.quade-corvo");
    EXPECT_EQ(KxTest::ReadBytes(Project->FileName), "Source=/in\r\n");

    // With no dialog set, SaveProjectAs saves under the current name.
    Project->SaveDialog = nullptr;
    Project->FileName = Dir.Path() + "kept.quade-corvo";
    Project->SaveProjectAs();
    EXPECT_EQ(KxTest::ReadBytes(Dir.Path() + "kept.quade-corvo"), "Source=/in\r\n");
    Project->FileName.clear();
    Project->SaveProjectAs(); // nowhere to save: nothing happens
    // Two saves succeeded, as typed.quade-corvo and kept.quade-corvo, so the recent list holds two
    // names.
    EXPECT_EQ(Project->RecentFiles.Count(), 2);
}

TEST_F(ProjectTest, FailedSaveReachesTheCallerAndIsNotRemembered)
{
    // Saving into a missing folder throws, and the name is not added to the recent list.
    Project->FileName = Dir.Path() + "no/such/folder/x.quade-corvo";
    EXPECT_THROW(Project->SaveProject(), EKxError);
    EXPECT_EQ(Project->RecentFiles.Count(), 0);
}

TEST_F(ProjectTest, OpenWithTheDialogListsProjectsThenPresentations)
{
    const QString file = Dir.Path() + "chosen.quade-corvo";
    KxTest::WriteBytes(file, "Source=/chosen\r\n");
    QString askedFilter;
    bool confirm = false;
    // The lambda always offers file, and only confirm decides whether it is opened.
    Project->OpenDialog = [&](const QString& filter, QString& name) {
        askedFilter = filter;
        name = file;
        return confirm;
    };
    Project->Options.SetText("Source=/before");
    Project->OpenProject(false);
    // The open filter is the project filter and the source filter joined with '|'.
    EXPECT_EQ(askedFilter, "Quade PPT & PPTX Project|*.quade-corvo|"
                           "PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx");
    EXPECT_EQ(Project->GetSource(), "/before");

    confirm = true;
    Project->OpenProject(false);
    EXPECT_EQ(Project->GetSource(), "/chosen");
    EXPECT_EQ(Project->FileName, file);

    // Without a dialog, OpenProject(false) leaves the options as they are.
    Project->OpenDialog = nullptr;
    Project->Options.SetText("Source=/kept");
    Project->OpenProject(false);
    EXPECT_EQ(Project->GetSource(), "/kept");
}

TEST_F(ProjectTest, RecentListKeepsOneEntryPerFileAndOutlivesTheProcess)
{
    const QString first = Dir.Path() + "First.quade-corvo";
    const QString second = Dir.Path() + "second.quade-corvo";
    KxTest::WriteBytes(first, "Source=/1\r\n");
    KxTest::WriteBytes(second, "Source=/2\r\n");
    KxTest::WriteBytes(Dir.Path() + "FIRST.quade-corvo", "Source=/1\r\n");
    // After these four opens the list holds second, then first, and the upper-case name adds no
    // entry of its own.
    for (const QString& name : {first, second, first, Dir.Path() + "FIRST.quade-corvo"}) {
        Project->FileName = name;
        Project->OpenProject(true);
    }
    EXPECT_EQ(Project->RecentFiles.AllLines(), QStringList({second, first}));

    Start(QString()); // the end of the process writes the list beside the program
    const QString listFile = ProgramDir() + "corvo.log";
    // The list file holds one name per line with CR LF, and the restarted project reads it back.
    EXPECT_EQ(KxTest::ReadBytes(listFile), (second + "\r\n" + first + "\r\n").toUtf8());
    EXPECT_EQ(Project->RecentFiles.AllLines(), QStringList({second, first}));
}

TEST_F(ProjectTest, RecentListErrorsAreIgnored)
{
    // A folder where the list file should be: it can be neither read nor written.
    TearDown();
    QFile::remove(ProgramDir() + "corvo.log");
    ASSERT_TRUE(QDir().mkpath(ProgramDir() + "corvo.log"));
    Start(QString());
    EXPECT_EQ(Project->RecentFiles.Count(), 0);
    Project->RecentFiles.Add("/x.quade-corvo");
    // Restarting with a folder in place of the list file must not produce a fatal failure.
    EXPECT_NO_FATAL_FAILURE(Start(QString()));
    EXPECT_TRUE(QFileInfo(ProgramDir() + "corvo.log").isDir());
}

TEST_F(ProjectTest, HostileArgumentsAreHandled)
{
    // Ten thousand accented letters followed by a double quote, an apostrophe, wildcards and a
    // backslash.
    const QString huge = QString(10000, u'é') + "\"'*?\\";
    for (const QString& argument :
         {huge, "-P" + huge, "-P" + QString(5000, u','), "-I" + huge, "/" + huge}) {
        Start(argument);
        EXPECT_NO_THROW(Project->ParseCommandLine()) << argument.left(20).toStdString();
    }
    Start("-PSource=" + huge);
    Project->ParseCommandLine();
    // The long value reaches Source whole.
    EXPECT_EQ(Project->GetSource(), huge);
}

} // namespace
