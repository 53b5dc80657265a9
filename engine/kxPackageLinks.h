#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The hyperlinks of an Open XML presentation, read and changed in the package itself. The office
// loads such links into its model, but in shapes other than plain text boxes it hides the link
// fields from its programming interface; the package always has them.
struct TkxPackageLink {
    QString RelsPart;
    QString RelId;
    // As written in the package: a URL, or a path relative to the deck, with its '#' part.
    QString Target;
};

// Changed relationship targets: relationships part -> relationship id -> new target.
using TkxTargetChanges = QHash<QString, QHash<QString, QString>>;

namespace KxPackageLinks {
// The hyperlinks of each slide, slides in presentation order, links in the order they appear
// in the slide: link runs of text and click actions of shapes that name a hyperlink.
QList<QList<TkxPackageLink>> Read(const QString& path);
// Copies the package source to target with the relationship targets changed. Raises
// EKxError(CouldNotWrite) when the copy cannot be written.
void WriteCopy(const QString& source, const QString& target, const TkxTargetChanges& changes);
// Copies the package source to target with the named entries replaced by new contents (or
// added, see KxPackageWriter).
void WriteWithEntries(const QString& source, const QString& target,
                      const QHash<QString, QByteArray>& entries);
// Applies mapper to every external hyperlink target of the package at path and rewrites it in
// place when anything changed; returns whether it did.
bool MapTargets(const QString& path, const std::function<QString(const QString&)>& mapper);
} // namespace KxPackageLinks
