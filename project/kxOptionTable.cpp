/*
 * Holds the single table of option rows and answers lookups on it. The table is built on first use
 * and kept for the life of the process. Find walks the rows in order, ignoring letter case.
 * BoolDefault, IntDefault and TextDefault go through Find and read the row's default text with the
 * same ParseBool and ParseInt that read a stored project value, so a default reads exactly as the
 * same text in a project file would. TypeText and DefaultText render a row in the words the
 * README's option table uses.
 */
#include "kxOptionTable.h"

#include "kxAutoPlugin.h"
#include "kxOptionList.h"

// To add an option: add one row below (key, type, unit, default as a project file would hold
// it, one line of meaning, marked for translation as the window shows it, origin), a row to the
// README's option table (a test compares the two), and a key constant in KxOpt when code reads it.
// Getters take the default from here: Project->GetBoolOption(key), GetIntOption(key),
// GetOption(key).

namespace {

using T = TkxOptionType;
using O = TkxOptionOrigin;

// Boolean defaults are kept as text, as a project file stores them, because BoolDefault parses
// them with ParseBool, where "True" and "False" match in any case.
const QString True = QStringLiteral("True");
const QString False = QStringLiteral("False");

// Units only change how TypeText renders a row, never how a value is parsed.
const QString Ms = QStringLiteral("ms");
const QString Seconds = QStringLiteral("s");
const QString Megabytes = QStringLiteral("MB");

// One row per option: key, type, unit, default, meaning, origin.
std::vector<TkxOptionSpec> MakeTable()
{
    // clang-format off
    return {
        {KxOpt::Source, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "where the presentations come from: a folder with a mask, one file, or an address"), O::Design},
        {KxOpt::Subdir, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "also search the subfolders of the source folder"), O::Design},
        {KxOpt::Target, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "the folder the converted files are written to"), O::Design},
        {KxOpt::ThreadsCount, T::Integer, {}, "1", QT_TRANSLATE_NOOP("KxOptionTable", "how many files convert at once"), O::Design},
        {KxOpt::IsOverwrite, T::Overwrite, {}, True, QT_TRANSLATE_NOOP("KxOptionTable", "an existing target: write over it, write beside it, or skip the file"), O::Design},
        {KxOpt::KeepTargetSubdirs, T::Boolean, {}, True, QT_TRANSLATE_NOOP("KxOptionTable", "keep the source's subfolders below the target folder"), O::Design},
        {KxOpt::MacroEnabled, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "a .ppt with a macro project becomes .pptm"), O::Design},
        {KxOpt::KeepFileTime, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "the converted file gets the source's file times"), O::Design},
        {KxOpt::DeleteSource, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "delete the source after a successful conversion"), O::Design},
        {KxOpt::RenameSource, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "after success rename the source to its name followed by this text"), O::Design},
        {KxOpt::PureConsole, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "run without a window"), O::Design},
        {KxOpt::RunAndClose, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "the window converts as soon as it opens and closes afterwards"), O::Design},
        {KxOpt::Daemon, T::Integer, Ms, "0", QT_TRANSLATE_NOOP("KxOptionTable", "above 0: the window waits this long after a run and runs again"), O::Design},
        {KxOpt::LogFile, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "the file that receives one line per converted file"), O::Design},
        {KxOpt::RegExt, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "a further regular expression the full path must match"), O::Design},
        {KxOpt::SkipHidden, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "leave out hidden files"), O::Design},
        {KxOpt::ReadOnly, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "open the presentations read-only"), O::Design},
        {KxOpt::ConvertLinks, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "links to files of the source's extension point at the target's extension"), O::Design},
        {KxOpt::OldPPT, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", ".ppt sources become fresh .new.ppt files"), O::Design},
        {KxOpt::PPT2003, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "do not restart the presentation application for each file"), O::Design},
        {KxOpt::FileTimeout, T::Integer, Seconds, QString::number(KxDefaultFileTimeoutSeconds), QT_TRANSLATE_NOOP("KxOptionTable", "seconds one document may take to open or save; 0 for no limit"), O::Corvo},
        {KxOpt::ExitCodeOnFailure, T::Boolean, {}, False, QT_TRANSLATE_NOOP("KxOptionTable", "a console run ends with 1 when a file failed or the log could not be written, 2 when it could not start"), O::Corvo},
        {KxOpt::OfficeMemoryLimit, T::Integer, Megabytes, QString::number(KxDefaultOfficeMemoryLimitMb), QT_TRANSLATE_NOOP("KxOptionTable", "resident memory an office process may use while it converts a file; 0 for no limit"), O::Corvo},
        {KxOpt::Shard, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "k/n: convert only the k-th of n disjoint shares of the files (by a hash of each file's path below the source folder)"), O::Corvo},
        {KxOpt::SourceBase, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "with a list source (Source=@list): the folder listed files keep their subfolders below and are shared out by; empty: file names only"), O::Corvo},
        {KxOpt::ClaimFolder, T::Text, {}, {}, QT_TRANSLATE_NOOP("KxOptionTable", "a folder shared by runs writing into one target: each target is claimed there once and never written by two runs"), O::Corvo},
    };
    // clang-format on
}

} // namespace

QString TkxOptionSpec::TypeText() const
{
    // Every enumerator returns inside the switch except Text, which breaks out to the final
    // return.
    switch (Type) {
    case TkxOptionType::Boolean:
        return QStringLiteral("boolean");
    case TkxOptionType::Integer:
        // For example, the Daemon row (Integer, unit "ms") gives "integer (ms)", and ThreadsCount,
        // which has no unit, gives plain "integer".
        return Unit.isEmpty() ? QStringLiteral("integer")
                              : QStringLiteral("integer (%1)").arg(Unit);
    case TkxOptionType::Overwrite:
        // An Overwrite value may be the word skip or anything ParseBool accepts, which is how
        // TkxOptions::GetIsOverwrite reads it.
        return QStringLiteral("`skip` or boolean");
    case TkxOptionType::Text:
        break;
    }
    return QStringLiteral("text");
}

QString TkxOptionSpec::DefaultText() const
{
    // An empty default would print as nothing, so it is spelled out: Source gives "empty", while
    // ThreadsCount gives "1".
    return Default.isEmpty() ? QStringLiteral("empty") : Default;
}

const std::vector<TkxOptionSpec>& KxOptionTable::All()
{
    // A function-local static, so the table is built once, on the first call, with initialisation
    // the language makes thread-safe. The returned reference and every pointer Find hands out stay
    // valid until the program ends.
    static const std::vector<TkxOptionSpec> table = MakeTable();
    return table;
}

const TkxOptionSpec* KxOptionTable::Find(const QString& key)
{
    // A linear scan in table order where the first row that matches wins, so a key differing only
    // in case, such as "subdir", finds the Subdir row.
    for (const TkxOptionSpec& row : All())
        if (row.Key.compare(key, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

bool KxOptionTable::BoolDefault(const QString& key)
{
    const TkxOptionSpec* row = Find(key);
    // A missing row gives false without parsing, and a default ParseBool cannot read also falls
    // back to false. For example, KeepTargetSubdirs holds "True" and gives true.
    return row && ParseBool(row->Default, false);
}

int32_t KxOptionTable::IntDefault(const QString& key)
{
    const TkxOptionSpec* row = Find(key);
    // ParseInt falls back to 0, so the Daemon default "0" gives 0 and ThreadsCount's "1" gives 1.
    // A key outside the table gives 0 without any parsing.
    return row ? ParseInt(row->Default, 0) : 0;
}

QString KxOptionTable::TextDefault(const QString& key)
{
    const TkxOptionSpec* row = Find(key);
    // Returned unparsed, so an empty Text default and an unknown key both give empty text.
    return row ? row->Default : QString();
}
