// The time the engine adds to a conversion by carrying a macro project itself, beside what the
// office spends: taking the project out of the source and putting it into the saved file.
//
//   corvo_macro_bench --rounds N SOURCE.pptm SAVED.ppt SOURCE.ppt SAVED.pptm
//
// SAVED.ppt and SAVED.pptm are what the office wrote for the two sources (without projects).
// Prints the mean milliseconds per deck of each direction.
#include "kxCompoundFile.h"
#include "kxMacroProject.h"
#include "kxPackageProject.h"
#include "kxPptRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Milliseconds of one call, averaged over rounds.
template <class F> double Mean(int rounds, F&& step)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        step(i);
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int rounds = 20;
    if (args.size() >= 2 && args[0] == QLatin1String("--rounds")) {
        rounds = qMax(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: corvo_macro_bench [--rounds N] SOURCE.pptm SAVED.ppt "
                             "SOURCE.ppt SAVED.pptm\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const double toPpt = Mean(rounds, [&](int) {
        const auto project = KxPackageProject::Read(args[0]);
        KxMacroProject::AddToPpt(args[1], project.value(), out + QStringLiteral(".ppt"));
    });
    // Putting the project into the saved package changes it in place: each round works on a
    // fresh copy, whose making is timed apart and taken off.
    const auto copy = [&](int i) {
        QFile::copy(args[3], out + QString::number(i) + QStringLiteral(".pptm"));
    };
    const double copying = Mean(rounds, copy);
    const double toPptm = Mean(rounds, [&](int i) {
        copy(rounds + i);
        const TkxCompoundFile source(args[2]);
        const auto project = KxMacroProject::FromPpt(TkxPptDocument::Read(source));
        KxPackageProject::Put(out + QString::number(rounds + i) + QStringLiteral(".pptm"),
                              project.value());
    });
    std::printf(".pptm -> .ppt: %.2f ms per deck\n.ppt -> .pptm: %.2f ms per deck\n", toPpt,
                toPptm - copying);
    return 0;
}
