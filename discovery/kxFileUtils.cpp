#include "kxFileUtils.h"

#include "kxPaths.h"
#include "kxProcess.h"

#include <QFileInfo>

int32_t TkxFileUtils::RunAndWait(const QString& file, const QString& parameters, int /*show*/,
                                 int /*pollMs*/, const QString& directory)
{
    // The program is started after the change of folder, so a relative path is made absolute
    // first: "tools/x" must not be looked for in "tools/tools/".
    const QString program = file.contains(u'/') ? QFileInfo(file).absoluteFilePath() : file;
    const QString workingDir = directory.isEmpty() ? KxPaths::ExtractFilePath(program) : directory;
    // Without a window there is nothing to show and nothing to pump; the wait blocks on the
    // process itself.
    return KxProcess::RunAndWait(program, KxProcess::SplitWindowsArgs(parameters), workingDir);
}
