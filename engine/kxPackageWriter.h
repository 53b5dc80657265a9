#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Writes packages through libzip.
namespace KxPackageWriter {
// Writes target as the package source with the named entries' contents replaced (or added at
// the end when source has none of that name). Every other entry keeps its bytes, its time and
// its place; a replaced entry keeps its time and place.
// The package is written under a hidden name beside target and renamed onto it only when
// complete; source may be target. Raises EKxError(CouldNotWrite) when it cannot be written.
void Write(const QString& source, const QString& target,
           const QHash<QString, QByteArray>& replaced);
// A hidden, unique name in the folder of target, short enough for any file system.
QString HiddenName(const QString& target);
} // namespace KxPackageWriter
