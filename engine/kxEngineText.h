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
} // namespace KxEngineText
