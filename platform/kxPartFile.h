#pragma once

#include <QString>

// A file is written under a hidden name beside its target and renamed over the target only when
// it is complete, so that a failed, stopped or crashed write never costs the file that was
// there before, and a half-written file never carries a target's name.
namespace KxPartFile {
// ".<hash>.<host>.<pid>.corvo-part" followed by the target's extension (a converter may choose
// its output format by it), in the target's folder; unique within the process and never longer
// than a file name may be, however long the target's name or the host's name is.
QString NameFor(const QString& target);
// The same without the extension, for a file this program writes itself.
QString PlainNameFor(const QString& target);
// Whether a file name has the form of a part file.
bool IsPartName(const QString& name);
// The host as part names and in-flight records carry it: letters, digits, '-', '_' and '.',
// at most 64 bytes.
QString HostLabel();
QString HostLabel(const QString& hostName);
// Puts part in target's place when it holds something; otherwise removes it. False when there
// was nothing to put there or the rename failed (the old target is then untouched). The part
// is no longer in flight either way.
bool Complete(const QString& part, const QString& target);
// Removes a part file that is no longer wanted; failures are ignored.
void Discard(const QString& part);
} // namespace KxPartFile
