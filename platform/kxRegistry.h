#pragma once

#include <QString>

#include <optional>

// The registry stand-in: an option-list file "registry" among the per-user files, with lines
// such as HKEY_CLASSES_ROOT\Word.Document.12\shell\Save As\command=<value>.
namespace KxRegistry {
// The default value of a key under HKEY_CLASSES_ROOT; nullopt when the file or line is missing
// (as a missing key).
std::optional<QString> ReadClassesRootValue(const QString& appDir, const QString& key);
} // namespace KxRegistry
