/*
 * Extracts the module streams of a macro project held as a compound file. TkxCompoundFile checks
 * the bytes first. Every stream of the VBA storage is then read except the bookkeeping ones, and
 * each failure becomes a CouldNotRead error through Damaged.
 */
#include "kxVbaStreams.h"

#include "kxCompoundFile.h"
#include "kxEngineText.h"
#include "kxError.h"

namespace {
// Marked noreturn, so callers can rely on nothing after a call running.
[[noreturn]] void Damaged(const QString& detail)
{
    throw EKxError(KxEngineText::CouldNotRead(
        QStringLiteral("the macro project is damaged (%1)").arg(detail)));
}
} // namespace

namespace KxVbaStreams {
QMap<QString, QByteArray> ModuleStreams(const QByteArray& compound)
{
    // The compound file's chains are checked against its size before libgsf follows them.
    const TkxCompoundFile file(compound);
    if (!file.IsCompound())
        Damaged(QStringLiteral("not a compound file"));
    if (!file.IsValid())
        Damaged(file.Problem());
    QMap<QString, QByteArray> modules;
    const QString storage = QStringLiteral("VBA");
    for (const QString& name : file.Streams(storage)) {
        if (name.compare(QLatin1String("dir"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("_VBA_PROJECT"), Qt::CaseInsensitive) == 0 ||
            name.startsWith(QLatin1String("__SRP_"), Qt::CaseInsensitive))
            continue;
        // The read is bounded by the size of the whole compound file. A failed read is reported
        // under the stream's name.
        const auto bytes = file.Read(storage + u'/' + name, compound.size());
        if (!bytes)
            Damaged(name);
        // QMap keeps the modules sorted by name.
        modules.insert(name, *bytes);
    }
    return modules;
}
} // namespace KxVbaStreams
