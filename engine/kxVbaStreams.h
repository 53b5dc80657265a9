#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The module streams of a macro project (a compound file such as an Open XML deck's
// "ppt/vbaProject.bin"), read through libgsf.
namespace KxVbaStreams {
// Stream name in the project's VBA storage -> bytes, without the storage's own bookkeeping
// streams ("dir", "_VBA_PROJECT", "__SRP_n"). Raises EKxError(CouldNotRead) when the compound
// file is damaged or its structure does not fit in its size.
QMap<QString, QByteArray> ModuleStreams(const QByteArray& compound);
} // namespace KxVbaStreams
