#pragma once

#include <QString>

#include <cstdint>

// Runs another program and waits for it.
class TkxFileUtils {
public:
    // parameters are split the Windows way; an empty directory means the program's folder.
    // The result is the exit code, or 1 when the program could not be started. show and pollMs
    // are kept for callers; the wait never polls.
    static int32_t RunAndWait(const QString& file, const QString& parameters, int show, int pollMs,
                              const QString& directory);
    static int32_t RunAndWait2(const QString& file, const QString& parameters, int show, int pollMs,
                               const QString& directory)
    {
        return RunAndWait(file, parameters, show, pollMs, directory);
    }
};
