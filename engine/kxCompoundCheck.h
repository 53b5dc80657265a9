#pragma once

#include <QString>

class QIODevice;

// A bounded look at a compound file before a library walks it: the header, the sector
// allocation tables and every chain of sectors are checked against the size of the file, so
// that a crafted file cannot make the reader loop, follow sectors that do not exist or allocate
// tables larger than the file. Memory stays in proportion to the file, time in proportion to
// its sectors.
namespace KxCompoundCheck {
// True when the device starts with the compound-file signature.
bool HasSignature(QIODevice& device);
// What is wrong with the structure, in words for the file's result; empty when it is sound.
QString Problem(QIODevice& device);
} // namespace KxCompoundCheck
