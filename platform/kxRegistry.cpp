/*
 * Looks up a key in the "registry" file of the configuration folder. The whole file is decoded,
 * split into lines, and the first line whose text before its first "=" equals "HKEY_CLASSES_ROOT\"
 * + key, ignoring case, supplies the rest of the line.
 */
#include "kxRegistry.h"

#include "kxTextCodec.h"
#include "kxUserFiles.h"

#include <QFile>
#include <QRegularExpression>

namespace KxRegistry {
std::optional<QString> ReadClassesRootValue(const QString& appDir, const QString& key)
{
    QFile file(KxUserFiles::ConfigFolder(appDir) + QLatin1String("registry"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString wanted = QLatin1String("HKEY_CLASSES_ROOT\\") + key;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = KxTextCodec::Decode(file.readAll()).split(lineBreak);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Only the first "=" splits, so a value may itself hold "="; the key text, spaces
        // included, must match whole.
        if (eq >= 0 && line.left(eq).compare(wanted, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}
} // namespace KxRegistry
