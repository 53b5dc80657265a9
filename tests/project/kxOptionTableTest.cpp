/*
 * Checks the static option table against the README and against itself. ReadmeOptionRows pulls the
 * key, type and default cells from the README's option table. The first test requires the README
 * to list the same keys in the same order, with the same type and default text. The second test
 * checks each row's key, meaning and default, and that Find ignores case. The third checks that a
 * project with no options, or with values that do not parse, reads each option as its table
 * default.
 */
#include "kxOptionTable.h"
#include "kxOptionList.h"
#include "kxProject.h"
#include "kxTestSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

struct ReadmeRow {
    QString Key;
    QString Type;
    QString Default;
};

// The rows of the README's option table: the table whose header is
// "| option | type | default | meaning |".
QList<ReadmeRow> ReadmeOptionRows(const QString& text)
{
    QList<ReadmeRow> rows;
    bool inTable = false;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // inTable becomes true only on the header line, which is itself skipped.
        if (!inTable) {
            inTable = trimmed.startsWith(u"| option | type | default | meaning |");
            continue;
        }
        // After the header, the first line that does not start with '|' ends the table.
        if (!trimmed.startsWith(u'|'))
            break;
        if (trimmed.startsWith(u"|---"))
            continue;
        // Splitting "| a | b | c | d |" on '|' gives an empty cell at each end, six cells in all,
        // so key, type and default are cells 1 to 3.
        const QStringList cells = trimmed.split(u'|');
        if (cells.size() < 5)
            continue;
        QString key = cells[1].trimmed();
        // Backticks are removed, so a key written as code in the README still matches the table.
        key.remove(u'`');
        rows.append({key, cells[2].trimmed(), cells[3].trimmed()});
    }
    return rows;
}

TEST(OptionTable, ReadmeListsEveryOptionWithTheTablesTypeAndDefault)
{
    const QString readme =
        QString::fromUtf8(KxTest::ReadBytes(QStringLiteral(CORVO_SOURCE_DIR "/README.md")));
    ASSERT_FALSE(readme.isEmpty());
    const QList<ReadmeRow> rows = ReadmeOptionRows(readme);
    const std::vector<TkxOptionSpec>& table = KxOptionTable::All();
    QStringList readmeKeys, tableKeys;
    for (const ReadmeRow& row : rows)
        readmeKeys << row.Key;
    for (const TkxOptionSpec& optionRow : table)
        tableKeys << optionRow.Key;
    // The whole key lists are compared first, so a missing or reordered option fails once instead
    // of misaligning every row check below.
    ASSERT_EQ(readmeKeys, tableKeys) << "the README's option table and the option table list "
                                        "different options (or in another order)";
    // rows[i] is in range because the assertion above made both key lists the same length.
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(rows[i].Type.toStdString(), table[i].TypeText().toStdString())
            << table[i].Key.toStdString();
        EXPECT_EQ(rows[i].Default.toStdString(), table[i].DefaultText().toStdString())
            << table[i].Key.toStdString();
    }
}

TEST(OptionTable, EveryRowIsWellFormed)
{
    QSet<QString> seen;
    for (const TkxOptionSpec& row : KxOptionTable::All()) {
        const std::string key = row.Key.toStdString();
        EXPECT_FALSE(row.Key.isEmpty());
        // Keys may not hold '=', which would split them on lookup, nor ',' or ';', which separate
        // options after -P on the command line.
        EXPECT_FALSE(row.Key.contains(u'=') || row.Key.contains(u',') || row.Key.contains(u';'))
            << key;
        EXPECT_TRUE(!seen.contains(row.Key.toLower())) << "twice: " << key;
        seen.insert(row.Key.toLower());
        EXPECT_FALSE(row.Meaning.isEmpty()) << key;
        EXPECT_FALSE(row.Meaning.contains(u'\n')) << key;
        // Find must ignore case and return a pointer to the very row stored in the table.
        EXPECT_EQ(KxOptionTable::Find(row.Key.toUpper()), &row) << key;
        switch (row.Type) {
        case TkxOptionType::Boolean:
        case TkxOptionType::Overwrite:
            // A default that ParseBool cannot read would silently become false.
            EXPECT_EQ(ParseBool(row.Default, false), ParseBool(row.Default, true)) << key;
            break;
        case TkxOptionType::Integer:
            // An integer default is accepted only if its parsed value does not depend on the
            // fallback passed in.
            EXPECT_EQ(ParseInt(row.Default, 0), ParseInt(row.Default, 1)) << key;
            break;
        case TkxOptionType::Text:
            break;
        }
    }
    EXPECT_EQ(KxOptionTable::Find(QStringLiteral("NoSuchOption")), nullptr);
}

TEST(OptionTable, AnAbsentOptionReadsAsItsTableDefault)
{
    TkxProject project;
    for (const TkxOptionSpec& row : KxOptionTable::All()) {
        const std::string key = row.Key.toStdString();
        if (row.Type == TkxOptionType::Boolean) {
            // The default is parsed with fallback false, which the row check above makes
            // equivalent to any other fallback.
            EXPECT_EQ(project.GetBoolOption(row.Key), ParseBool(row.Default, false)) << key;
        } else if (row.Type == TkxOptionType::Integer) {
            EXPECT_EQ(project.GetIntOption(row.Key), ParseInt(row.Default, 0)) << key;
        }
    }
    EXPECT_EQ(project.GetIsOverwrite(), KxOptionTable::BoolDefault(KxOpt::IsOverwrite)
                                            ? TkxOverwrite::Yes
                                            : TkxOverwrite::No);
    // A value that does not read falls back to the table's default too.
    project.Options.SetText(QStringLiteral("ThreadsCount=many\r\nKeepTargetSubdirs=perhaps\r\n"));
    EXPECT_EQ(project.GetThreadsCount(), KxOptionTable::IntDefault(KxOpt::ThreadsCount));
    EXPECT_EQ(project.GetKeepTargetSubdirs(), KxOptionTable::BoolDefault(KxOpt::KeepTargetSubdirs));
}

} // namespace
