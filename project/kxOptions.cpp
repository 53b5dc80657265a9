/*
 * Typed reads over the option lines. Each getter fetches the key's text with GetOption and, for
 * booleans and integers, parses it with the option table's default as the fallback. An absent,
 * empty or malformed value therefore reads as the table's default. GetIsOverwrite, GetRunAndClose,
 * GetTargetDir and the two limit getters add rules of their own on top.
 */
#include "kxOptions.h"

#include "kxPaths.h"

namespace {
// Compared ignoring case, so "Skip" and "SKIP" also select TkxOverwrite::Skip.
const QString SkipValue = QStringLiteral("skip");
} // namespace

QString TkxOptions::GetSource() const
{
    return GetOption(KxOpt::Source);
}

QString TkxOptions::GetTarget() const
{
    return GetOption(KxOpt::Target);
}

QString TkxOptions::GetTargetDir() const
{
    // A "file:" address names the folder it points at; made as written it would be a folder
    // named "file:" in the working folder.
    const QString target = KxPaths::NormalizeFileAddress(GetTarget());
    // An empty target returns here, before the existence check, so nothing is created relative to
    // the working folder.
    if (target.isEmpty())
        return QString();
    if (!KxPaths::DirectoryExists(target))
        KxPaths::ForceDirectories(target);
    return KxPaths::IncludeTrailingDelimiter(target);
}

bool TkxOptions::GetSubdir() const
{
    return GetBoolOption(KxOpt::Subdir);
}

int32_t TkxOptions::GetThreadsCount() const
{
    return GetIntOption(KxOpt::ThreadsCount);
}

TkxOverwrite TkxOptions::GetIsOverwrite() const
{
    const QString value = GetOption(KxOpt::IsOverwrite);
    if (value.compare(SkipValue, Qt::CaseInsensitive) == 0)
        return TkxOverwrite::Skip;
    // Falls back to OverwriteDefault rather than the table default, so a start-up change applies
    // to an absent or malformed value. "1" gives Yes and "0" gives No.
    return ParseBool(value, OverwriteDefault) ? TkxOverwrite::Yes : TkxOverwrite::No;
}

bool TkxOptions::GetKeepTargetSubdirs() const
{
    return GetBoolOption(KxOpt::KeepTargetSubdirs);
}

bool TkxOptions::GetKeepFileTime() const
{
    return GetBoolOption(KxOpt::KeepFileTime);
}

bool TkxOptions::GetDeleteSource() const
{
    return GetBoolOption(KxOpt::DeleteSource);
}

QString TkxOptions::GetRenameSource() const
{
    return GetOption(KxOpt::RenameSource);
}

bool TkxOptions::GetMacroEnabled() const
{
    return GetBoolOption(KxOpt::MacroEnabled);
}

bool TkxOptions::GetPureConsole() const
{
    return GetBoolOption(KxOpt::PureConsole);
}

bool TkxOptions::GetRunAndClose() const
{
    // A console run or a daemon interval above 0 also counts as run-and-close, whatever
    // RunAndClose holds; for example, Daemon=500 makes this true.
    return GetBoolOption(KxOpt::RunAndClose) || GetPureConsole() || GetDaemon() > 0;
}

int32_t TkxOptions::GetDaemon() const
{
    return GetIntOption(KxOpt::Daemon);
}

bool TkxOptions::GetBoolOption(const QString& key) const
{
    return ParseBool(GetOption(key), KxOptionTable::BoolDefault(key));
}

bool TkxOptions::GetBoolOption(const QString& key, bool def) const
{
    return ParseBool(GetOption(key), def);
}

int32_t TkxOptions::GetIntOption(const QString& key) const
{
    return ParseInt(GetOption(key), KxOptionTable::IntDefault(key));
}

int32_t TkxOptions::GetFileTimeout() const
{
    const int32_t seconds = GetIntOption(KxOpt::FileTimeout);
    // ParseInt already returns the table default for malformed text. This check catches a
    // well-formed negative such as "-5", which would otherwise pass through.
    return seconds < 0 ? KxOptionTable::IntDefault(KxOpt::FileTimeout) : seconds;
}

int32_t TkxOptions::GetOfficeMemoryLimit() const
{
    const int32_t megabytes = GetIntOption(KxOpt::OfficeMemoryLimit);
    // Same rule as the timeout, so "-1" reads as the table default while "0" stays 0, meaning no
    // limit.
    return megabytes < 0 ? KxOptionTable::IntDefault(KxOpt::OfficeMemoryLimit) : megabytes;
}
