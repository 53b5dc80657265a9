#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Option keys, written once. Code that reads an option names it through these constants.
namespace KxOpt {
inline const QString Source = QStringLiteral("Source");
inline const QString Subdir = QStringLiteral("Subdir");
inline const QString Target = QStringLiteral("Target");
inline const QString ThreadsCount = QStringLiteral("ThreadsCount");
inline const QString IsOverwrite = QStringLiteral("IsOverwrite");
inline const QString KeepTargetSubdirs = QStringLiteral("KeepTargetSubdirs");
inline const QString MacroEnabled = QStringLiteral("MacroEnabled");
inline const QString KeepFileTime = QStringLiteral("KeepFileTime");
inline const QString DeleteSource = QStringLiteral("DeleteSource");
inline const QString RenameSource = QStringLiteral("RenameSource");
inline const QString PureConsole = QStringLiteral("PureConsole");
inline const QString RunAndClose = QStringLiteral("RunAndClose");
inline const QString Daemon = QStringLiteral("Daemon");
inline const QString LogFile = QStringLiteral("LogFile");
inline const QString RegExt = QStringLiteral("RegExt");
inline const QString SkipHidden = QStringLiteral("SkipHidden");
inline const QString ReadOnly = QStringLiteral("ReadOnly");
inline const QString ConvertLinks = QStringLiteral("ConvertLinks");
inline const QString OldPPT = QStringLiteral("OldPPT");
inline const QString PPT2003 = QStringLiteral("PPT2003");
inline const QString FileTimeout = QStringLiteral("FileTimeout");
inline const QString ExitCodeOnFailure = QStringLiteral("ExitCodeOnFailure");
inline const QString OfficeMemoryLimit = QStringLiteral("OfficeMemoryLimit");
inline const QString Shard = QStringLiteral("Shard");
inline const QString SourceBase = QStringLiteral("SourceBase");
inline const QString ClaimFolder = QStringLiteral("ClaimFolder");
} // namespace KxOpt

// What an existing target gets ("IsOverwrite"): the values are the ones project files and
// older code know (9 "skip", 1 true, 0 false).
enum class TkxOverwrite : int { No = 0, Yes = 1, Skip = 9 };

// How a value is read. Text is taken as it stands; Boolean through ParseBool, Integer through
// ParseInt, each with the row's default; Overwrite is "skip" (any case) or a boolean.
enum class TkxOptionType { Text, Boolean, Integer, Overwrite };

// Who asked for the option: the program as first designed, or corvo on this system.
enum class TkxOptionOrigin { Design, Corvo };

struct TkxOptionSpec {
    QString Key;
    TkxOptionType Type;
    // Unit of an integer ("ms", "s", "MB"); empty for none.
    QString Unit;
    // As a project file would hold it; empty text for none.
    QString Default;
    QString Meaning;
    TkxOptionOrigin Origin;

    // "text", "boolean", "integer (ms)", "`skip` or boolean": the type as the README names it.
    QString TypeText() const;
    // "empty" for an empty default, else the default as it stands.
    QString DefaultText() const;
};

// The one table of every option the project knows.
namespace KxOptionTable {
// Every row, in the order the README lists them.
const std::vector<TkxOptionSpec>& All();
// The row of key (letter case ignored); nullptr for a key outside the table.
const TkxOptionSpec* Find(const QString& key);
// The row's default read as its type would read it; false / 0 / empty for a key outside the
// table.
bool BoolDefault(const QString& key);
int32_t IntDefault(const QString& key);
QString TextDefault(const QString& key);
} // namespace KxOptionTable
