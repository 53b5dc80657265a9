#include "kxShell.h"

#include <QProcess>

namespace KxShell {
void Open(const QString& text)
{
    QString opener = qEnvironmentVariable("CORVO_OPENER");
    if (opener.isEmpty())
        opener = QStringLiteral("xdg-open");
    // startDetached double-forks, so nothing is left to reap and nothing waits for the opener.
    QProcess process;
    process.setProgram(opener);
    process.setArguments({text});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}
} // namespace KxShell
