#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The macro project of an Open XML package, read and written through libzip.
namespace KxPackageProject {
// The bytes of the package's project part; nullopt when it has none or it cannot be read.
std::optional<QByteArray> Read(const QString& package);
// Puts project into package, in place: the project part replaced, or added with its
// relationship from the presentation and its content type, the presentation then declared a
// macro-enabled one. Raises EKxError(CouldNotWrite) when the package cannot be changed.
void Put(const QString& package, const QByteArray& project);
} // namespace KxPackageProject
