#pragma once

#include <QString>

#include <vector>

// One entry of a usage section: a term and what it means, or (no term) a paragraph. A literal
// paragraph is a command line or an example, kept as it stands.
struct TkxUsageEntry {
    QString Term;
    QString Text;
    bool Literal = false;
};

struct TkxUsageSection {
    QString Title;
    std::vector<TkxUsageEntry> Entries;
};

// The program's usage, written once: `corvo --help` and the man page are both made from it, and
// its options section is the table of options, row by row.
namespace KxUsage {
QString Version();     // "2022.14.112.3470"
QString VersionLine(); // "corvo 2022.14.112.3470"
std::vector<TkxUsageSection> Sections();
// Plain text for standard output, lines within 80 columns (a long term or word may run over).
QString HelpText();
// The man page corvo(1) in roff.
QString ManPage();
} // namespace KxUsage
