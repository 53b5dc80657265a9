// Converts decks through the engine's automation objects, one convertor thread per --threads,
// each creating the application at every file and quitting at its end, as corvo does.
//
//   corvo_engine_bench --out DIR [--threads N] [--to ppt|pptx|pptm] [--links] [--timeout S]
//                      [--rss-at 50,500] [--info] FILE...
//
// Prints one line per file (ok/failed, seconds, message) and a summary; with --rss-at, the
// resident peak (VmHWM) of every office process of this program at those file numbers.
#include "kxAutoFactory.h"
#include "kxAutoObject.h"
#include "kxError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
struct TOptions {
    QString Out;
    int Threads = 1;
    // The saved copy's extension; FormatFor also maps it to the format number passed to SaveAs.
    QString To = QStringLiteral("ppt");
    bool Links = false;
    bool Info = false;
    // Passed as the second argument of Presentations.Open.
    bool ReadOnly = false;
    // With -1, FileTimeout is left as the application has it; any value from 0 up is set.
    int Timeout = -1;
    // 1-based positions in Files after which the office memory peaks are printed.
    QList<int> RssAt;
    // Every argument that is not a recognized option.
    QStringList Files;
};

// Keeps each file's output lines together when several threads print.
std::mutex PrintLock;
// Each post-increment returns a distinct old value, so every file index is taken by exactly one
// thread.
std::atomic<int> NextFile = 0;
std::atomic<int> Done = 0;
std::atomic<int> Failed = 0;

// Keeps processes whose status shows the office binary's name and this program as direct parent.
// Their VmHWM values are joined as pid=value, for example "4121=812340 kB, 4133=790112 kB".
QString OfficePeaks()
{
    QStringList peaks;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/status").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The newline after the pid keeps parent 12 from matching 123.
        if (!text.contains("Name:\tsoffice.bin") ||
            !text.contains(QByteArray("PPid:\t") + QByteArray::number(getpid()) + '\n'))
            continue;
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith("VmHWM:"))
                peaks << pid + QStringLiteral("=") + QString::fromLatin1(line.mid(6).trimmed());
    }
    return peaks.join(QStringLiteral(", "));
}

int FormatFor(const QString& to)
{
    // Any --to other than pptx and pptm, ppt included, gets 1.
    return to == QLatin1String("pptx") ? 24 : to == QLatin1String("pptm") ? 25 : 1;
}

// Replaces the ending of each hyperlink address that ends in from: with ".pptx" to ".ppt",
// "deck2.pptx" becomes "deck2.ppt". Other addresses stay as they are, and collections are counted
// from 1.
void RewriteLinks(const TkxVariant& presentation, const QString& from, const QString& to)
{
    const TkxVariant slides = AutoGet(presentation, QStringLiteral("Slides"));
    const int n = AutoGet(slides, QStringLiteral("Count")).ToInt();
    for (int i = 1; i <= n; ++i) {
        const TkxVariant slide = AutoCall(slides, QStringLiteral("Item"), {int32_t(i)});
        const int m =
            AutoGet(AutoGet(slide, QStringLiteral("Hyperlinks")), QStringLiteral("Count")).ToInt();
        for (int j = 1; j <= m; ++j) {
            // The Hyperlinks collection is fetched again for each item.
            const TkxVariant link = AutoCall(AutoGet(slide, QStringLiteral("Hyperlinks")),
                                             QStringLiteral("Item"), {int32_t(j)});
            const QString a = AutoGet(link, QStringLiteral("Address")).ToText();
            if (a.endsWith(from))
                AutoPut(link, QStringLiteral("Address"), a.left(a.size() - from.size()) + to);
        }
    }
}

void PrintInfo(const TkxVariant& presentation, const QString& file)
{
    const TkxVariant slides = AutoGet(presentation, QStringLiteral("Slides"));
    const int n = AutoGet(slides, QStringLiteral("Count")).ToInt();
    // The macro flag prints as 0 or 1.
    std::printf("%s: slides=%d macros=%d\n", qPrintable(file), n,
                int(AutoGet(presentation, QStringLiteral("HasVBProject")).ToBool()));
    for (int i = 1; i <= n; ++i) {
        const TkxVariant links = AutoGet(AutoCall(slides, QStringLiteral("Item"), {int32_t(i)}),
                                         QStringLiteral("Hyperlinks"));
        const int m = AutoGet(links, QStringLiteral("Count")).ToInt();
        for (int j = 1; j <= m; ++j)
            std::printf("  slide %d link %d: %s\n", i, j,
                        qPrintable(AutoGet(AutoCall(links, QStringLiteral("Item"), {int32_t(j)}),
                                           QStringLiteral("Address"))
                                       .ToText()));
    }
}

// A fresh application is created for every file, and the deck is closed after saving. Any EKxError
// from creating, opening, saving or closing marks the file failed, and the time covers the whole
// attempt, application start included.
void ConvertOne(const TOptions& o, const QString& file, int number)
{
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        const TkxVariant app(
            TkxAutoFactory::Instance().Create(QStringLiteral("PowerPoint.Application")));
        if (o.Timeout >= 0)
            AutoPut(app, QStringLiteral("FileTimeout"), int32_t(o.Timeout));
        const TkxVariant presentation = AutoCall(AutoGet(app, QStringLiteral("Presentations")),
                                                 QStringLiteral("Open"), {file, o.ReadOnly});
        if (o.Info)
            PrintInfo(presentation, file);
        const QFileInfo info(file);
        // completeBaseName keeps everything before the last dot, so /in/a.b.pptx with --to ppt is
        // saved as OUT/a.b.ppt.
        const QString target = o.Out + u'/' + info.completeBaseName() + u'.' + o.To;
        if (o.Links)
            RewriteLinks(presentation, u'.' + info.suffix(), u'.' + o.To);
        AutoCall(presentation, QStringLiteral("SaveAs"), {target, int32_t(FormatFor(o.To))});
        AutoCall(presentation, QStringLiteral("Close"));
    } catch (const EKxError& e) {
        message = e.message();
        ++Failed;
    }
    ++Done;
    std::lock_guard lock(PrintLock);
    // For example, "ok 1.234 /in/a.pptx", or "failed 0.512 /in/b.pptx: " followed by the message.
    std::printf("%s %.3f %s%s\n", message.isEmpty() ? "ok" : "failed", timer.nsecsElapsed() / 1e9,
                qPrintable(file),
                message.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + message));
    // number is the file's list position, not its completion order.
    if (o.RssAt.contains(number))
        std::printf("rss at file %d: %s\n", number, qPrintable(OfficePeaks()));
    // Flushed at once so that progress shows even when output goes to a pipe.
    std::fflush(stdout);
}

// Converts files until the shared index runs past the list, then creates an application once more
// only to quit it; any failure there is ignored.
void Worker(const TOptions& o)
{
    for (int i = NextFile++; i < o.Files.size(); i = NextFile++)
        ConvertOne(o, o.Files[i], i + 1);
    try {
        const TkxVariant app(
            TkxAutoFactory::Instance().Create(QStringLiteral("PowerPoint.Application")));
        AutoCall(app, QStringLiteral("Quit"));
    } catch (const EKxError&) {
    }
}

// An option that takes a value consumes the next argument, or an empty one when none is left, and
// toInt turns a non-number into 0. Every unrecognized argument, a misspelled option included,
// becomes a file.
TOptions Parse(const QStringList& args)
{
    TOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--out"))
            o.Out = next, ++i;
        else if (a == QLatin1String("--threads"))
            o.Threads = next.toInt(), ++i;
        else if (a == QLatin1String("--to"))
            o.To = next, ++i;
        else if (a == QLatin1String("--timeout"))
            o.Timeout = next.toInt(), ++i;
        else if (a == QLatin1String("--rss-at")) {
            for (const QString& n : next.split(u','))
                o.RssAt << n.toInt();
            ++i;
        } else if (a == QLatin1String("--links"))
            o.Links = true;
        else if (a == QLatin1String("--read-only"))
            o.ReadOnly = true;
        else if (a == QLatin1String("--info"))
            o.Info = true;
        else
            o.Files << a;
    }
    return o;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const TOptions o = Parse(app.arguments());
    // A --threads of 0, which a non-number also gives, prints the usage and exits with 2.
    if (o.Out.isEmpty() || o.Files.isEmpty() || o.Threads < 1) {
        std::fprintf(stderr,
                     "usage: corvo_engine_bench --out DIR [--threads N] [--to ppt|pptx|pptm] "
                     "[--links] [--timeout S] [--rss-at N,M] [--info] FILE...\n");
        return 2;
    }
    // A plugin path set by the caller is kept; otherwise the library beside the executable is
    // used.
    if (qEnvironmentVariableIsEmpty("CORVO_ENGINE_PLUGIN"))
        qputenv("CORVO_ENGINE_PLUGIN",
                (QCoreApplication::applicationDirPath() + QStringLiteral("/libcorvo_engine.so"))
                    .toUtf8());
    QDir().mkpath(o.Out);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < o.Threads; ++t)
        threads.emplace_back([&o] { Worker(o); });
    for (auto& t : threads)
        t.join();
    // Failed is read only after every join, so it covers all files.
    std::printf("files=%d failed=%d threads=%d seconds=%.3f\n", int(o.Files.size()), Failed.load(),
                o.Threads, timer.nsecsElapsed() / 1e9);
    return 0;
}
