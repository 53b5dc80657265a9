#pragma once

#include <QString>

// The engine's own failure texts. Each names what went wrong with the file in words a user can
// act on; the detail, when there is one, comes after a colon.
namespace KxEngineText {
QString FileEmpty();
QString NotPresentation();
QString PasswordProtected();
// A file whose own structure is broken, with what is broken.
QString Damaged(const QString& detail);
QString CouldNotRead(const QString& detail = {});
QString PartTooLarge();
QString CouldNotWrite(const QString& detail = {});
QString TimedOut(int seconds);
QString ProcessEnded();
QString CouldNotStart(const QString& detail);
// The application cannot be created at all (the office is not installed).
QString NoEngine(const QString& detail);
QString MemoryExceeded(int megabytes);
QString NoPresentationOpen();
QString UnknownFormat(int format);
QString IndexOutOfRange(int index, int count);
// A call on an open deck that the office refused.
QString CallFailed(const QString& detail = {});

// What went wrong when a file was written, in the engine's words; the detail comes after them.
QString TargetReadOnly(const QString& detail = {});
QString DiskFull(const QString& detail = {});
QString NameTooLong(const QString& detail = {});
QString TargetFolderMissing(const QString& detail = {});
QString OutOfMemory(const QString& detail = {});
// The sentence for a system error number of a write, or CouldNotWrite with the system's text.
QString WriteFailure(int error);
// The sentence for the office's failure text while it read a deck, wrote one or answered a
// call ("std::bad_alloc", an error code of its own, a source line): the office's text comes
// only as the detail after it.
QString OfficeReadFailure(const QString& officeText);
QString OfficeWriteFailure(const QString& officeText);
QString OfficeCallFailure(const QString& officeText);
} // namespace KxEngineText
