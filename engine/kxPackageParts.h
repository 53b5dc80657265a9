#pragma once

#include "kxPackageReader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// One relationship of a package part.
struct TkxRelationship {
    QString Type;
    // Internal targets are resolved to part names; external ones are kept as written.
    QString Target;
    bool External = false;
};

// The parts of an Open XML presentation.
namespace KxPackageParts {
// The main part ("ppt/presentation.xml"), empty when the package names none.
QString MainPart(const TkxPackageReader& zip);
// The slide parts in the order of the presentation.
QStringList SlideParts(const TkxPackageReader& zip, const QString& mainPart);
// The relationships of part by id; raises EKxError(CouldNotRead) when they are damaged.
QHash<QString, TkxRelationship> Relationships(const TkxPackageReader& zip, const QString& part);
// The name of the part that holds the relationships of part, and back (nullopt when name holds
// no relationships; the package's own relationships belong to the empty part name).
QString RelationshipsOf(const QString& part);
std::optional<QString> SourceOfRelationships(const QString& name);
} // namespace KxPackageParts
