#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

struct TkxPptDocument;

// A macro project is the same compound file in both formats: the package part
// "ppt/vbaProject.bin" of an Open XML deck, and in a 97-2003 deck an embedded storage named by
// the document's VBA information. These carry it from one to the other byte for byte.
namespace KxMacroProject {
// The project of a 97-2003 deck; nullopt when it has none. Raises EKxError(Damaged) when the
// deck names a project that cannot be read.
std::optional<QByteArray> FromPpt(const TkxPptDocument& doc);

// Writes deck (a 97-2003 deck without a project) to target with project added as one more
// edit: the project's storage record, the document with its VBA information, a persist
// directory and user edit for them, and the current user pointing at that edit. Raises
// EKxError(CouldNotWrite) when it cannot be written.
void AddToPpt(const QString& deck, const QByteArray& project, const QString& target);
} // namespace KxMacroProject
