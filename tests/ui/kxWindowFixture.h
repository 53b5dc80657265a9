#pragma once

// The window's tests drive the real widgets on Qt's offscreen platform: a project with the
// program's identity in a temporary folder, the test convertor as its convertor class, the
// dialogs answered by the test, and shell opens recorded in a file.

#include "kxApp.h"
#include "kxDialogs.h"
#include "kxFrmMain.h"
#include "kxGlobalObject.h"
#include "kxInfo.h"
#include "kxMatch.h"
#include "kxProductIdentity.h"
#include "kxProject.h"
#include "kxResultModel.h"
#include "kxTestConvertor.h"
#include "kxTestSupport.h"

#include <QAction>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// Holds convertors at the start of a file until the test lets them through.
class Gate {
public:
    void Close()
    {
        std::lock_guard<std::mutex> guard(Mutex);
        IsOpen = false;
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(Mutex);
        IsOpen = true;
        Signal.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(Mutex);
        ++Waiting;
        Signal.wait(lock, [this] { return IsOpen; });
        --Waiting;
    }
    int WaitingCount()
    {
        std::lock_guard<std::mutex> guard(Mutex);
        return Waiting;
    }

private:
    std::mutex Mutex;
    std::condition_variable Signal;
    bool IsOpen = true;
    int Waiting = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Opened = Temp.Path() + QStringLiteral("opened.txt");
        qputenv("CORVO_OPENER", KxTest::MakeOpenerRecorder(Temp.Path(), Opened).toLocal8Bit());
        // A portable copy's folder: the per-user files stay in the test's folder.
        KxTest::MarkPortable(Temp.Path());
        OwnApp.emplace(App,
                       std::make_unique<TkxApp>(Temp.Path() + QStringLiteral("corvo"), QString()));
        OwnInfo.emplace(Info, std::make_unique<TkxInfo>());
        OwnProject.emplace(Project, std::make_unique<TkxProject>());
        SetIdentity(*Project);
        OwnMatch.emplace(Match, std::make_unique<TkxMatch>());
        UseTestConvertor();
        TestConvertor::BeforeConvert = [this](TkxNode*) { Hold.Pass(); };
        KxDialogs::InstallProjectDialogs();
        KxDialogs::Answer = [this](const TkxDialogRequest& request) {
            Requests.push_back(request);
            std::optional<QStringList> answer;
            if (!Answers.empty()) {
                answer = Answers.front();
                Answers.pop_front();
            }
            return answer;
        };
        In = Temp.Path() + QStringLiteral("in/");
        Out = Temp.Path() + QStringLiteral("out/");
        QDir().mkpath(In);
    }

    void TearDown() override
    {
        Hold.Open();
        Frm.reset();
        KxDialogs::Answer = nullptr;
        TestConvertor::BeforeConvert = nullptr;
        OwnMatch.reset();
        OwnProject.reset();
        OwnInfo.reset();
        OwnApp.reset();
        qunsetenv("CORVO_OPENER");
    }

    static void SetIdentity(TkxProject& project)
    {
        SetProductIdentity(project, &TestConvertor::Create);
    }

    // The window, created (and shown) on first use, with its end-of-run signal counted.
    TkxFrmMain& Window()
    {
        if (!Frm) {
            Frm = std::make_unique<TkxFrmMain>();
            QObject::connect(Frm.get(), &TkxFrmMain::RunEnded, [this] { ++RunsEnded; });
            Frm->show();
        }
        return *Frm;
    }

    // The window with its source set to the files below In that match mask, its target to Out.
    TkxFrmMain& WindowOn(const QString& mask)
    {
        TkxFrmMain& w = Window();
        w.eSource->setText(In + mask);
        w.eTarget->setText(Out);
        return w;
    }

    // Starts Convert with the gate closed; true once held files wait at their start.
    bool StartHeldRun(TkxFrmMain& w, int held = 1)
    {
        Hold.Close();
        w.aConvert->trigger();
        return WaitFor([&] { return Hold.WaitingCount() == held; });
    }

    // A source file below In.
    QString Source(const QString& relative, const QByteArray& bytes = "deck")
    {
        const QString path = In + relative;
        KxTest::WriteBytes(path, bytes);
        return path;
    }

    // A project file with these option lines.
    QString ProjectFile(const QString& name, const QStringList& lines)
    {
        const QString path = Temp.Path() + name;
        KxTest::WriteBytes(path, (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        return path;
    }

    static bool WaitFor(const std::function<bool()>& condition, int limitMs = 20000)
    {
        return QTest::qWaitFor(condition, limitMs);
    }

    bool WaitForRows(int rows)
    {
        return WaitFor([&] { return Window().Model->rowCount() == rows; });
    }

    bool WaitForRunsEnded(int runs)
    {
        return WaitFor([&] { return RunsEnded >= runs; });
    }

    QList<int32_t> RowStates()
    {
        Window().Model->DrainReports();
        QList<int32_t> states;
        for (int row = 0; row < Window().Model->rowCount(); ++row)
            states.append(Window().Model->RowState(row));
        return states;
    }

    QStringList RowNames()
    {
        Window().Model->DrainReports();
        QStringList names;
        for (int row = 0; row < Window().Model->rowCount(); ++row)
            names.append(Window().Model->RowFileName(row));
        return names;
    }

    int Counter(const QString& key) { return Info->UsageStore.Value(key).toInt(); }

    // Sends a drop of these local files onto a control of the window.
    static void Drop(QWidget* control, const QStringList& files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.append(QUrl::fromLocalFile(file));
        data.setUrls(urls);
        // As a desktop drop arrives: the control must accept the drag before it gets the drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(control, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(control, &drop);
    }

    KxTest::TempDir Temp;
    QString In, Out, Opened;
    Gate Hold;
    std::deque<std::optional<QStringList>> Answers;
    std::vector<TkxDialogRequest> Requests;
    int RunsEnded = 0;
    std::unique_ptr<TkxFrmMain> Frm;

private:
    std::optional<TkxGlobalObject<TkxApp>> OwnApp;
    std::optional<TkxGlobalObject<TkxInfo>> OwnInfo;
    std::optional<TkxGlobalObject<TkxProject>> OwnProject;
    std::optional<TkxGlobalObject<TkxMatchBase, TkxMatch>> OwnMatch;
};

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
