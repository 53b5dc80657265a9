#include "kxFileUtils.h"

#include "kxPaths.h"
#include "kxProcess.h"

int32_t TkxFileUtils::RunAndWait(const QString& file, const QString& parameters, int /*show*/,
                                 int /*pollMs*/, const QString& directory) {
    // Without a window there is nothing to show and nothing to pump; the wait blocks on the
    // process itself.
    const QString workingDir = directory.isEmpty() ? KxPaths::ExtractFilePath(file) : directory;
    return KxProcess::RunAndWait(file, KxProcess::SplitWindowsArgs(parameters), workingDir);
}
