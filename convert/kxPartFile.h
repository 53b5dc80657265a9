#pragma once

#include <QString>

// A file is written under a hidden name beside its target and renamed over the target only when
// it is complete, so that a failed, stopped or crashed write never costs the file that was
// there before.
namespace KxPartFile {
// ".<hash>.<host>.<pid>.corvo-part" followed by the target's extension (a converter may choose
// its output format by it), in the target's folder; unique within the process and never longer
// than a file name may be, however long the target's name is.
QString NameFor(const QString& target);
// Puts part in target's place when it holds something; otherwise removes it. False when there
// was nothing to put there or the rename failed (the old target is then untouched).
bool Complete(const QString& part, const QString& target);
// Removes a part file that is no longer wanted; failures are ignored.
void Discard(const QString& part);
} // namespace KxPartFile
