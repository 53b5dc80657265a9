// Pictures of the window for a person to look at: the image list, the program's picture, the
// main window in the middle of a run and after it, the configuration dialog and the about box,
// and window.png, the README's picture of the window after a run.
// Usage: window_shots <output folder>   (run it under Xvfb: see shots.sh)

#include "kxApp.h"
#include "kxApplication.h"
#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxFrmAbout.h"
#include "kxFrmCfg.h"
#include "kxFrmMain.h"
#include "kxImages.h"
#include "kxInfo.h"
#include "kxMatch.h"
#include "kxProductIdentity.h"
#include "kxProject.h"
#include "kxResultModel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QTest>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// Lets the first files through and holds the rest, so the run stays in the middle.
std::mutex GateMutex;
std::condition_variable GateSignal;
bool GateOpen = false;
int Passed = 0;

class ShotConvertor : public TkxConvertor {
public:
    using TkxConvertor::TkxConvertor;
    static std::shared_ptr<TkxConvertor> Create(std::shared_ptr<TkxBatch> batch, int count,
                                                TkxNodeEvent done)
    {
        return std::make_shared<ShotConvertor>(std::move(batch), count, std::move(done));
    }
    void Convert(TkxBatch* batch, TkxNode* node) override
    {
        {
            std::unique_lock<std::mutex> lock(GateMutex);
            GateSignal.wait(lock, [] { return GateOpen || Passed < 7; });
            ++Passed;
        }
        const QString target = ComputeTarget(batch, node);
        if (node->FileName.contains(QStringLiteral("broken"))) {
            node->Result = QStringLiteral("The file is not a presentation: ") + node->FileName;
            node->State = TkxNode::Failure;
            batch->AddFailure(node->Result);
            return;
        }
        QFile file(target);
        file.open(QIODevice::WriteOnly);
        node->Result = target;
        node->State = TkxNode::Success;
        batch->AddSuccess();
    }
};

void Save(const QPixmap& pixmap, const QString& path)
{
    if (!pixmap.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Every picture of the image list at its own size and enlarged, with the program's picture.
QPixmap PictureSheet()
{
    const int indexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14};
    const int cell = 16 * 6 + 24;
    QPixmap sheet(cell * 13 + 16, cell + 160);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 8;
    for (int index : indexes) {
        const QPixmap small = KxImages::Image(index);
        painter.drawPixmap(x, 8, small);
        painter.drawText(x + 24, 20, QString::number(index));
        painter.drawPixmap(QRect(x, 32, 96, 96),
                           small.scaled(96, 96, Qt::KeepAspectRatio, Qt::FastTransformation));
        x += cell;
    }
    painter.drawPixmap(8, cell + 16, KxImages::ProgramPicture());
    painter.drawPixmap(8 + 140, cell + 16 + 56, KxImages::ProgramPicture(32));
    painter.drawPixmap(8 + 180, cell + 16 + 64, KxImages::ProgramPicture(16));
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    TkxApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // A fixed folder, so that the paths in the pictures read the same at every run.
    const QString root = QStringLiteral("/tmp/corvo-shots/");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    // A portable copy's folder: the window's remembered size stays there, so neither a size
    // remembered by an earlier run nor the user's own window changes the pictures, and taking
    // them leaves the user's window as it was.
    QFile(root + QStringLiteral("libcorvo_engine.so")).open(QIODevice::WriteOnly);
    qputenv("CORVO_OPENER", "/bin/true");

    TkxApp app(root + QStringLiteral("corvo"), QString());
    App = &app;
    TkxInfo info;
    Info = &info;
    TkxProject project;
    Project = &project;
    SetProductIdentity(project, &ShotConvertor::Create);
    TkxMatch match;
    Match = &match;

    const QString in = root + QStringLiteral("Talks/");
    const char* names[] = {"2021 Q1 results.pptx", "2021 Q2 results.pptx",  "Board meeting.ppt",
                           "broken export.pptx",   "Customer kickoff.pptx", "Roadmap 2022.pptx",
                           "Sales training.ppt",   "Team offsite.pptx",     "Town hall.pptx",
                           "Welcome deck.ppt",     "Year in review.pptx",   "年度报告 2024.pptx"};
    QDir().mkpath(in);
    for (const char* name : names) {
        QFile file(in + QString::fromUtf8(name));
        file.open(QIODevice::WriteOnly);
        file.write("deck");
    }
    Save(PictureSheet(), out + QStringLiteral("/pictures.png"));

    {
        TkxFrmMain window;
        window.eSource->setText(in + QStringLiteral("*.ppt*"));
        window.eTarget->setText(root + QStringLiteral("Converted/"));
        window.show();
        QTest::qWait(200);
        window.aConvert->trigger();
        (void)QTest::qWaitFor([] {
            std::lock_guard<std::mutex> guard(GateMutex);
            return Passed >= 7;
        });
        QTest::qWait(300);
        window.lViewer->selectRow(2);
        Save(window.grab(), out + QStringLiteral("/main-running.png"));
        // The tool bar and the source and target rows, enlarged to check each caption.
        const QPixmap panel = window.grab(QRect(0, 0, 800, 104));
        Save(panel.scaled(panel.size() * 2, Qt::KeepAspectRatio, Qt::FastTransformation),
             out + QStringLiteral("/main-panel-2x.png"));
        {
            std::lock_guard<std::mutex> guard(GateMutex);
            GateOpen = true;
        }
        GateSignal.notify_all();
        (void)QTest::qWaitFor([&] { return window.RunState() == TkxFrmMain::TRunState::Idle; });
        QTest::qWait(200);
        Save(window.grab(), out + QStringLiteral("/main-done.png"));
        // The README's picture: the window after a run with one failure, small enough to keep.
        window.resize(1200, 430);
        window.lViewer->clearSelection();
        QTest::qWait(200);
        const QPixmap readme = window.grab();
        if (!readme.save(out + QStringLiteral("/window.png"), "PNG", 0))
            std::fprintf(stderr, "cannot write window.png\n");
        else
            std::printf("%s\n", qPrintable(out + QStringLiteral("/window.png")));

        TkxFrmCfg cfg(&window);
        cfg.show();
        QTest::qWait(200);
        Save(cfg.grab(), out + QStringLiteral("/config.png"));
        cfg.close();

        TkxFrmCorvoAbout about(&window);
        about.ShowAbout();
        about.show();
        QTest::qWait(200);
        Save(about.grab(), out + QStringLiteral("/about.png"));
        about.close();
        window.close();
    }
    Match = nullptr;
    Project = nullptr;
    Info = nullptr;
    App = nullptr;
    QDir(root).removeRecursively();
    return 0;
}
