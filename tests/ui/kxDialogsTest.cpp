// The dialogs' calling conventions: what goes in, what comes back, and the real file dialog's
// overwrite prompt and default extension.

#include "kxDialogs.h"
#include "kxTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Sends every dialog through KxDialogs::Answer instead of showing it. Each request is recorded in
// Requests and answered with the next queued entry of Answers, and an empty queue answers
// std::nullopt, which the dialogs take as a cancel.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KxDialogs::Answer = [this](const TkxDialogRequest& request) {
            Requests.push_back(request);
            // The front is read before it is popped, so a queued nullopt and an empty queue both
            // come back as a cancel.
            std::optional<QStringList> answer = Answers.empty() ? std::nullopt : Answers.front();
            if (!Answers.empty())
                Answers.pop_front();
            return answer;
        };
    }
    void TearDown() override
    {
        // The hook and the remembered folder are shared beyond the fixture, so both are reset to
        // keep one test's state out of the next.
        KxDialogs::Answer = nullptr;
        KxDialogs::ClearRememberedFolder();
    }

    std::deque<std::optional<QStringList>> Answers;
    std::vector<TkxDialogRequest> Requests;
};

// Each "description|pattern" pair becomes one Qt filter. ";" between patterns turns into a space
// inside parentheses, and a description that already ends in "(...)" has that part replaced by the
// converted patterns. An empty description leaves only the pattern, while an entry with no "|" or
// an empty string gives no filters.
TEST(DialogFilters, DescriptionAndPatternPairsBecomeQtNameFilters)
{
    struct Case {
        QString Filter;
        QStringList Expected;
    };
    const Case cases[] = {
        {QStringLiteral("Log File|*.log"), {QStringLiteral("Log File (*.log)")}},
        {QStringLiteral("PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx"),
         {QStringLiteral("PowerPoint File (*.ppt *.pptx)")}},
        {QStringLiteral("Quade PPT & PPTX Project|*.quade-corvo|PowerPoint File "
                        "(*.ppt;*.pptx)|*.ppt;*.pptx"),
         {QStringLiteral("Quade PPT & PPTX Project (*.quade-corvo)"),
          QStringLiteral("PowerPoint File (*.ppt *.pptx)")}},
        {QStringLiteral("|*.txt"), {QStringLiteral("*.txt")}},
        {QStringLiteral("odd entry without pattern"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxDialogs::NameFilters(c.Filter), c.Expected) << c.Filter.toStdString();
}

TEST_F(DialogsTest, OpenStartsInTheFolderWithWildcardsForQuestionMarks)
{
    // The text is split at its last "/": "/in/" becomes the start folder, and the "?" in the name
    // part is turned into a "*" wildcard.
    QString name = QStringLiteral("/in/?.ppt");
    EXPECT_FALSE(OpenFileDialog(QStringLiteral("PowerPoint File|*.ppt"), name, false));
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].DialogKind, TkxDialogRequest::Open);
    EXPECT_EQ(Requests[0].InitialFolder, QStringLiteral("/in/"));
    EXPECT_EQ(Requests[0].InitialName, QStringLiteral("*.ppt"));
    EXPECT_FALSE(Requests[0].Several);
    // With no answer queued, the open is cancelled: it returns false and leaves the text
    // unchanged.
    EXPECT_EQ(name, QStringLiteral("/in/?.ppt")) << "cancel leaves the text as it was";
}

TEST_F(DialogsTest, SeveralFilesComeBackOnePerLineEachEndedByCrLf)
{
    Answers.push_back(QStringList{QStringLiteral("/in/a.ppt"), QStringLiteral("/in/b.ppt"),
                                  QStringLiteral("/in/c d.pptx")});
    QString names;
    ASSERT_TRUE(OpenFileDialog(QStringLiteral("All|*"), names, true));
    EXPECT_TRUE(Requests[0].Several);
    EXPECT_TRUE(Requests[0].InitialFolder.isEmpty()) << "no text, no start folder";
    // With several files allowed, every path, including the last, is followed by CRLF.
    EXPECT_EQ(names, QStringLiteral("/in/a.ppt\r\n/in/b.ppt\r\n/in/c d.pptx\r\n"));

    Answers.push_back(QStringList{QStringLiteral("/in/only.ppt")});
    // A text with no file-name part still gives a start folder, and a single pick replaces the
    // text with the bare path, with no CRLF.
    QString one = QStringLiteral("/in/");
    ASSERT_TRUE(OpenFileDialog(QStringLiteral("All|*"), one, false));
    EXPECT_EQ(one, QStringLiteral("/in/only.ppt"));
}

TEST_F(DialogsTest, SaveAsksWithTheDefaultExtensionAndTheCurrentName)
{
    QString name = QStringLiteral("/work/p.quade-corvo");
    Answers.push_back(QStringList{QStringLiteral("/work/q.quade-corvo")});
    ASSERT_TRUE(SaveFileDialog(QStringLiteral("Project|*.quade-corvo"),
                               QStringLiteral(".quade-corvo"), name));
    EXPECT_EQ(Requests[0].DialogKind, TkxDialogRequest::Save);
    // The default extension is passed on without its leading dot.
    EXPECT_EQ(Requests[0].DefaultSuffix, QStringLiteral("quade-corvo"));
    EXPECT_EQ(Requests[0].InitialFolder, QStringLiteral("/work/"));
    EXPECT_EQ(Requests[0].InitialName, QStringLiteral("p.quade-corvo"));
    EXPECT_EQ(name, QStringLiteral("/work/q.quade-corvo"));

    QString unchanged = QStringLiteral("/work/x.log");
    // No answer is queued, so the save counts as cancelled and the name stays as it was.
    EXPECT_FALSE(
        SaveFileDialog(QStringLiteral("Log File|*.log"), QStringLiteral(".log"), unchanged));
    EXPECT_EQ(unchanged, QStringLiteral("/work/x.log"));
}

TEST_F(DialogsTest, FolderBrowsingRemembersItsStartAndKeepsItOnCancel)
{
    QString folder = QStringLiteral("junk");
    // A cancel still writes the start folder into the result, replacing "junk", and remembers it
    // as the start folder.
    BrowseForFolder(QStringLiteral("/srv/in"), folder);
    EXPECT_EQ(folder, QStringLiteral("/srv/in")) << "cancel gives the start folder";
    EXPECT_EQ(Requests[0].DialogKind, TkxDialogRequest::Folder);
    EXPECT_EQ(Requests[0].InitialFolder, QStringLiteral("/srv/in"));
    EXPECT_EQ(KxDialogs::RememberedFolder(), QStringLiteral("/srv/in"));

    Answers.push_back(QStringList{QStringLiteral("/srv/out/")});
    BrowseForFolder(QString(), folder);
    // The trailing "/" of the chosen folder is trimmed.
    EXPECT_EQ(folder, QStringLiteral("/srv/out")) << "as a folder dialog gives it, no trailing /";
    EXPECT_TRUE(Requests[1].InitialFolder.isEmpty()) << "an empty start preselects nothing";
    // An empty start folder does not overwrite the one remembered earlier.
    EXPECT_EQ(KxDialogs::RememberedFolder(), QStringLiteral("/srv/in"));

    Answers.push_back(QStringList{QStringLiteral("/")});
    BrowseForFolder(QStringLiteral("/srv"), folder);
    // The root "/" is kept whole, not trimmed to empty text.
    EXPECT_EQ(folder, QStringLiteral("/"));
}

// The real dialog, played through its own widgets.
class RealDialogTest : public ::testing::Test {
protected:
    // Holds the files the real dialogs work on; it is removed when the test ends.
    KxTest::TempDir Temp;
};

TEST_F(RealDialogTest, SaveOverAnExistingFileAsksAndNoKeepsTheDialogOpen)
{
    const QString existing = Temp.Path() + QStringLiteral("old.log");
    KxTest::WriteBytes(existing, "old");
    bool promptSeen = false, stillOpenAfterNo = false;
    // The dialog blocks in its own modal loop, so a zero-delay timer runs only once the dialog is
    // showing and drives it from inside that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The prompt is modal too; answer it No as soon as it shows.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            promptSeen = box != nullptr;
            if (box)
                box->button(QMessageBox::No)->click();
        });
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(existing);
        // A direct accept runs at once. The overwrite prompt opens inside it and blocks until the
        // nested timer clicks No, and only then does visibility get checked.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        stillOpenAfterNo = dialog->isVisible();
        // Rejecting closes the dialog, so SaveFileDialog returns false and leaves the name alone.
        dialog->reject();
    });
    QString name = existing;
    EXPECT_FALSE(SaveFileDialog(QStringLiteral("Log File|*.log"), QStringLiteral(".log"), name));
    EXPECT_TRUE(promptSeen);
    EXPECT_TRUE(stillOpenAfterNo);
    EXPECT_EQ(name, existing);
    // The refused overwrite leaves the existing file's bytes untouched.
    EXPECT_EQ(KxTest::ReadBytes(existing), QByteArray("old"));
}

TEST_F(RealDialogTest, ATypedNameWithoutExtensionGetsTheDefaultOne)
{
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A typed name with no extension, to check that the default one is added.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(Temp.Path() + QStringLiteral("run"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    QString name;
    ASSERT_TRUE(SaveFileDialog(QStringLiteral("Log File|*.log"), QStringLiteral(".log"), name));
    // The default ".log" is appended to the typed "run".
    EXPECT_EQ(name, Temp.Path() + QStringLiteral("run.log"));
}

TEST_F(RealDialogTest, OpenWithSeveralReturnsEveryChosenFile)
{
    for (const char* name : {"a.ppt", "b.pptx"})
        KxTest::WriteBytes(Temp.Path() + QString::fromLatin1(name), "x");
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Allowing several files opens the dialog in ExistingFiles mode. Its start folder comes
        // from the folder part of the "?.ppt" text.
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(QDir(dialog->directory()).absolutePath() + u'/', Temp.Path());
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"a.ppt\" \"b.pptx\""));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    QString names = Temp.Path() + QStringLiteral("?.ppt");
    ASSERT_TRUE(
        OpenFileDialog(QStringLiteral("PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx"), names, true));
    // Each chosen file comes back as a full path followed by CRLF, in the order given.
    EXPECT_EQ(names, Temp.Path() + QStringLiteral("a.ppt\r\n") + Temp.Path() +
                         QStringLiteral("b.pptx\r\n"));
}

} // namespace
