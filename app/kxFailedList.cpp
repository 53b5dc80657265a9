/*
 * Turns a log's failure lines into list text that a list source reads. Sources reads the log line
 * by line, dropping line endings and a UTF-8 BOM at the very start. It keeps only lines that begin
 * with one of the two failure prefixes, and cuts out the source field up to the first separator,
 * still escaped. A relative source gets the escaped current folder put before it. Print writes the
 * result to standard output, or the reason to standard error with 2.
 */
#include "kxFailedList.h"

#include "kxError.h"
#include "kxNames.h"
#include "kxPaths.h"
#include "kxSourceList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

const QByteArray Separator = QByteArrayLiteral(" => ");
const QByteArray ConsoleFailure = QByteArrayLiteral("Failure => ");
const QByteArray WindowFailure = QByteArrayLiteral("[Failure] => ");
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The source field of a failure line (still in its escaped form); empty for any other line.
QByteArray FailedSource(QByteArray line)
{
    // Logs written with CRLF endings still yield clean sources.
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype start = -1;
    if (line.startsWith(ConsoleFailure))
        start = ConsoleFailure.size();
    else if (line.startsWith(WindowFailure))
        start = WindowFailure.size();
    if (start < 0)
        return {};
    // A " => " inside a name is written escaped, so the first one ends the source.
    const qsizetype end = line.indexOf(Separator, start);
    // A failure line without a reason: everything after the prefix is the source.
    return end < 0 ? line.mid(start) : line.mid(start, end - start);
}

} // namespace

std::optional<QString> KxFailedList::LogOf(const QString& argument)
{
    if (!argument.startsWith(Switch))
        return std::nullopt;
    // "--failed=" alone yields an empty log name, which Sources then refuses.
    return argument.mid(Switch.size());
}

QByteArray KxFailedList::Sources(const QString& logFile, const QString& currentFolder)
{
    if (logFile.isEmpty())
        throw EKxError(QStringLiteral("%1 names no log file").arg(Switch));
    const QFileInfo info(logFile);
    QFile file(logFile);
    // A folder gets its own reason, since open's error string would not say it; a missing file
    // falls to open's error.
    if ((info.exists() && !info.isFile()) || !file.open(QIODevice::ReadOnly))
        throw EKxError(QStringLiteral("the log %1 cannot be read: %2")
                           .arg(logFile, info.exists() && !info.isFile()
                                             ? QStringLiteral("it is not a file")
                                             : file.errorString()));
    // Escaped like the sources themselves, so the joined path stays in the list's escaped form.
    const QByteArray folder = TkxSourceList::Escape(
        KxNames::EncodeName(KxPaths::IncludeTrailingDelimiter(currentFolder)));
    QByteArray list;
    bool first = true;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        // Only the first line can carry the BOM.
        if (first && line.startsWith(Utf8Bom))
            line.remove(0, Utf8Bom.size());
        first = false;
        const QByteArray source = FailedSource(line);
        if (source.isEmpty())
            continue;
        const bool absolute =
            source.startsWith('/') || KxPaths::IsAddress(QString::fromUtf8(source));
        list += (absolute ? source : folder + source) + '\n';
    }
    return list;
}

int KxFailedList::Print(const QString& logFile)
{
    try {
        const QByteArray list = Sources(logFile, QDir::currentPath());
        // The bytes go out as built, without conversion to the local encoding.
        std::fwrite(list.constData(), 1, static_cast<size_t>(list.size()), stdout);
        std::fflush(stdout);
        return 0;
    } catch (const EKxError& e) {
        std::fputs(qUtf8Printable(QStringLiteral("corvo: %1\n").arg(e.message())), stderr);
        return 2;
    }
}
