#pragma once

#include "kxOptionList.h"
#include "kxOptionTable.h"

#include <QString>

#include <cstdint>

// A set of options with the typed reads of the option table. The project is one; a run keeps a
// copy of the project's taken when it starts, so that what the window does during the run
// (Config, Open, New, a dropped project) never changes what the run's workers read.
class TkxOptions {
public:
    OptionList Options;
    // The default of "IsOverwrite"; start-up may change it.
    bool OverwriteDefault = KxOptionTable::BoolDefault(KxOpt::IsOverwrite);

    QString GetOption(const QString& key) const { return Options.Value(key); }
    QString GetSource() const;
    QString GetTarget() const;
    // "Target" with a trailing "/", the folder created when missing (failures ignored). An
    // empty "Target" gives empty text and creates nothing: a run needs a target folder it was
    // told about, never the current folder.
    QString GetTargetDir() const;
    bool GetSubdir() const;
    int32_t GetThreadsCount() const;
    TkxOverwrite GetIsOverwrite() const;
    bool GetKeepTargetSubdirs() const;
    bool GetKeepFileTime() const;
    bool GetDeleteSource() const;
    QString GetRenameSource() const;
    bool GetMacroEnabled() const;
    bool GetPureConsole() const;
    bool GetRunAndClose() const;
    int32_t GetDaemon() const;
    // Typed reads with the default of the option table (false / 0 for a key outside it).
    bool GetBoolOption(const QString& key) const;
    bool GetBoolOption(const QString& key, bool def) const;
    int32_t GetIntOption(const QString& key) const;
    // Seconds; 0 for no limit, and a negative or malformed value reads as the default.
    int32_t GetFileTimeout() const;
    int32_t GetOfficeMemoryLimit() const;
};
