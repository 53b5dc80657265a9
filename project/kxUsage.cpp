/*
 * Holds the program's usage text once, as a list of sections of entries, and renders it two ways:
 * as terminal help filled to a fixed width, and as a roff man page. Three helpers make the
 * entries: a term with its meaning, a plain paragraph, and a literal line. Each section is a
 * function that returns its title and entries, and the options section is generated from the
 * option table row by row. HelpText and ManPage both walk Sections() in the same order, so a
 * section added there appears in both outputs.
 */
#include "kxUsage.h"

#include "kxOptionTable.h"

#include <QStringList>

namespace {

// Filled text is kept so that indent plus text stays within this many columns, one below the 80
// that the header states.
constexpr int Width = 79;
// Terms and paragraphs start after this many spaces, and literal lines start two columns further
// in.
constexpr int TermColumn = 2;
// Meanings start in this column, both on the term's own line and on every continuation line.
constexpr int TextColumn = 23;
const QString ReleaseDate = QStringLiteral("2026-12-12");

TkxUsageEntry Item(const QString& term, const QString& text)
{
    return {term, text, false};
}

TkxUsageEntry Para(const QString& text)
{
    return {QString(), text, false};
}

// A literal entry is neither filled in help nor in roff, so its spacing is kept and Width does not
// limit its length.
TkxUsageEntry Literal(const QString& text)
{
    return {QString(), text, true};
}

TkxUsageSection FirstArgument()
{
    return {QStringLiteral("FIRST ARGUMENT"),
            {
                Para(QStringLiteral("Only the first argument is read.")),
                Item(QStringLiteral("(none)"),
                     QStringLiteral("open the default project corvo.quade-corvo (see FILES)")),
                Item(QStringLiteral("<file>.quade-corvo"), QStringLiteral("open that project")),
                Item(QStringLiteral("<presentation>"),
                     QStringLiteral("a .ppt, .pptx or .pptm file, or a folder, becomes the "
                                    "source; the target defaults to its folder")),
                Item(QStringLiteral("-P<options>"),
                     QStringLiteral("options given directly, Key=Value separated by \",\" or "
                                    "\";\" (a \":\" after the P is allowed; values cannot hold "
                                    "\",\" or \";\")")),
                Item(QStringLiteral("-I<text>, -U"),
                     QStringLiteral("open the install or uninstall notice page and end")),
                Item(QStringLiteral("--failed=<log>"),
                     QStringLiteral("print the sources of the log's failed files on standard "
                                    "output, one a line, as a list source (Source=@<list>) "
                                    "reads them, and end")),
                Item(QStringLiteral("-h, --help"), QStringLiteral("show this help and end")),
                Item(QStringLiteral("--version"), QStringLiteral("show the version and end")),
                Para(QStringLiteral(
                    "An argument that begins with \"-\" is a switch. One that begins with \"/\" "
                    "(/P, /I, /U) is a path when it ends in .ppt, .pptx, .pptm or .quade-corvo "
                    "(in any case) or when its first path level exists, and a switch otherwise: "
                    "/home/me/decks and /Users/x.pptx are paths, /PSource=/in/*.ppt* is a "
                    "switch. Options whose last value ends in such an extension go with -P.")),
            }};
}

TkxUsageSection Examples()
{
    return {QStringLiteral("EXAMPLES"),
            {
                Para(QStringLiteral("Open the window with the default project:")),
                Literal(QStringLiteral("corvo")),
                Para(QStringLiteral("Convert every .pptx below /in into /out without a window:")),
                Literal(QStringLiteral("corvo \"-PSource=/in/*.pptx,Subdir=True,Target=/out,"
                                       "PureConsole=True,LogFile=/out/corvo.log\"")),
                Para(QStringLiteral("Run a saved project every night from cron; the mail says "
                                    "which files failed, and the exit code how the run went:")),
                Literal(QStringLiteral("0 2 * * * corvo /srv/decks/nightly.quade-corvo")),
                Para(QStringLiteral("with PureConsole=True and ExitCodeOnFailure=True in "
                                    "nightly.quade-corvo.")),
            }};
}

TkxUsageSection ConsoleRuns()
{
    return {
        QStringLiteral("CONSOLE RUNS"),
        {
            Para(QStringLiteral(
                "A project with PureConsole=True runs without any window and needs no display. "
                "It writes nothing to standard output. On a terminal, standard error shows one "
                "progress line and a summary at the end. Elsewhere (cron, a pipe) it stays "
                "silent when every file converted, and otherwise names each failed file "
                "(\"corvo: failed: <path>: <reason>\") followed by the summary. Unknown option "
                "keys are named once and kept in the project file.")),
            Para(QStringLiteral(
                "A window needs a display: without one corvo says so on standard error and ends "
                "with 2.")),
        }};
}

TkxUsageSection ExitStatus()
{
    return {QStringLiteral("EXIT STATUS"),
            {
                Item(QStringLiteral("0"),
                     QStringLiteral("the run ended by itself (every file's outcome is in the "
                                    "log); --help, --version, --failed, -I and -U")),
                Item(QStringLiteral("1"),
                     QStringLiteral("with ExitCodeOnFailure=True: a file failed, or the log "
                                    "file could not be written")),
                Item(QStringLiteral("2"),
                     QStringLiteral("the run could not start: a project file named on the "
                                    "command line cannot be read, a window is needed and there "
                                    "is no display, the log named by --failed cannot be read, "
                                    "or (with ExitCodeOnFailure=True) no source, no target, a "
                                    "log file that cannot be written, a malformed Shard, a list "
                                    "source that cannot be read or a source that cannot be "
                                    "searched")),
                Item(QStringLiteral("128+n"),
                     QStringLiteral("a console run ended by the signal n (SIGTERM, SIGINT, "
                                    "SIGHUP)")),
                Para(QStringLiteral("A source that matches no file is not a failure.")),
            }};
}

TkxUsageSection Files()
{
    return {
        QStringLiteral("FILES"),
        {
            Item(QStringLiteral("log file"),
                 QStringLiteral("named by the option LogFile: one line per file, \"Success => "
                                "<source> => <target>\" or \"Failure => <source> => "
                                "<reason>\"")),
            Item(QStringLiteral("$XDG_CONFIG_HOME/corvo/"),
                 QStringLiteral("(default ~/.config/corvo/) the default project "
                                "corvo.quade-corvo and the registry file")),
            Item(QStringLiteral("$XDG_STATE_HOME/corvo/"),
                 QStringLiteral("(default ~/.local/state/corvo/) the usage counters corvo.ext "
                                "and the recent-project list corvo.log")),
            Para(QStringLiteral(
                "A portable copy (a build tree, or a folder that holds the engine plugin "
                "libcorvo_engine.so beside the program and that its user may write) keeps these "
                "files beside the program instead. An installed corvo never writes beside "
                "itself, whoever runs it.")),
            Item(QStringLiteral("corvo.pdf"),
                 QStringLiteral("the help document, beside the program or in "
                                "<prefix>/share/corvo/ (with corvo.html)")),
        }};
}

TkxUsageSection Options()
{
    // The section starts with the file-format paragraph, followed by one term entry per
    // option-table row in the table's order.
    TkxUsageSection section{QStringLiteral("OPTIONS"), {}};
    section.Entries.push_back(
        Para(QStringLiteral("A project file holds Key=Value lines (CR LF, UTF-8); -P takes the "
                            "same pairs. Booleans are True or False in any case, or numbers (0 "
                            "is false).")));
    for (const TkxOptionSpec& row : KxOptionTable::All()) {
        QString type = row.TypeText();
        // Backquotes in the type text are removed before the type is shown in either output.
        type.remove(u'`');
        // Each row renders as its key as the term and "Meaning (type, default value)" as the text.
        // For example, meaning M, type Boolean and default False gives "M (Boolean, default
        // False)".
        section.Entries.push_back(Item(row.Key, row.Meaning + QStringLiteral(" (") + type +
                                                    QStringLiteral(", default ") +
                                                    row.DefaultText() + u')'));
    }
    return section;
}

// Words of text filled into lines of at most width - indent columns.
QStringList Fill(const QString& text, int indent)
{
    QStringList lines;
    QString line;
    // The text is split on single spaces with empty parts skipped, so runs of spaces collapse into
    // one.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A word opens a new line when indent, line, one space and word together would pass Width.
        // For example, at indent 23 a 50-character line still takes a 5-letter word (23+50+1+5 =
        // 79) but not a 6-letter one (80). Because of the emptiness check, a word longer than the
        // room stands alone on its line and runs over.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > Width) {
            lines.append(line);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Empty text gives an empty list, and so no output lines.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QString Indented(const QStringList& lines, int indent)
{
    QString text;
    // Every line, the last included, ends with a newline; an empty list gives empty text.
    for (const QString& line : lines)
        text += QString(indent, u' ') + line + u'\n';
    return text;
}

QString HelpEntry(const TkxUsageEntry& entry)
{
    // Literal text is neither filled nor split, and it is placed two columns to the right of the
    // terms.
    if (entry.Literal)
        return QString(TermColumn + 2, u' ') + entry.Text + u'\n';
    // Paragraphs are filled and indented at the term column, so they run wider than meanings.
    if (entry.Term.isEmpty())
        return Indented(Fill(entry.Text, TermColumn), TermColumn);
    QStringList lines = Fill(entry.Text, TextColumn);
    QString head = QString(TermColumn, u' ') + entry.Term;
    // A term too long for its column stands on a line of its own.
    if (head.size() + 2 > TextColumn)
        return head + u'\n' + Indented(lines, TextColumn);
    // Padding the head to exactly TextColumn places the first meaning line in the same column as
    // the continuation lines.
    head = head.leftJustified(TextColumn, u' ');
    // lines.value(0) gives empty text when the meaning is empty, so the term line still ends with
    // a newline.
    return head + lines.value(0) + u'\n' + Indented(lines.mid(1), TextColumn);
}

// roff text: backslashes and hyphens escaped, no line beginning with a control character.
QString Roff(const QString& text)
{
    QString out = text;
    // Backslashes must be escaped before hyphens; in the other order, the backslashes just
    // inserted by the hyphen step would be doubled.
    out.replace(u'\\', QStringLiteral("\\e"));
    // In roff, \- prints a minus sign rather than a hyphen, so option names such as --help read as
    // typed on the rendered page.
    out.replace(u'-', QStringLiteral("\\-"));
    // Only the first character is checked, because each entry's text is emitted as a single roff
    // line. \& before a leading period or apostrophe keeps roff from reading the line as a
    // request.
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

QString ManEntry(const TkxUsageEntry& entry)
{
    // .RS and .nf indent the literal and switch off filling, and .fi and .RE restore both for the
    // entries that follow.
    if (entry.Literal)
        return QStringLiteral(".PP\n.RS\n.nf\n") + Roff(entry.Text) +
               QStringLiteral("\n.fi\n.RE\n");
    if (entry.Term.isEmpty())
        return QStringLiteral(".PP\n") + Roff(entry.Text) + u'\n';
    // A term entry becomes a tagged paragraph: the term in bold, with its meaning indented beneath
    // it.
    return QStringLiteral(".TP\n.B ") + Roff(entry.Term) + u'\n' + Roff(entry.Text) + u'\n';
}

} // namespace

namespace KxUsage {
QString Version()
{
    // The version macro must expand to a string literal, as QStringLiteral requires.
    return QStringLiteral(CORVO_VERSION);
}

QString VersionLine()
{
    return QStringLiteral("corvo ") + Version();
}

std::vector<TkxUsageSection> Sections()
{
    // Each call rebuilds every section, including a fresh walk of the option table.
    return {FirstArgument(), Examples(), ConsoleRuns(), ExitStatus(), Files(), Options()};
}

QString HelpText()
{
    // The description is filled at indent 0, so it wraps at Width columns with no margin.
    QString text = QStringLiteral("Usage: corvo [ARGUMENT]\n") +
                   Indented(Fill(QStringLiteral("Quade PPT & PPTX Converter ") + Version() +
                                     QStringLiteral(": converts presentations in bulk, .pptx and "
                                                    ".pptm to .ppt and .ppt to .pptx or .pptm, "
                                                    "with LibreOffice Impress."),
                                 0),
                            0);
    for (const TkxUsageSection& section : Sections()) {
        // Each section is preceded by a blank line, and its title stands alone on its own line.
        text += u'\n' + section.Title + u'\n';
        for (const TkxUsageEntry& entry : section.Entries)
            text += HelpEntry(entry);
    }
    return text;
}

QString ManPage()
{
    // The .TH fields are quoted, so they may hold spaces; the version line goes through Roff like
    // all other text.
    QString page = QStringLiteral(".TH CORVO 1 \"%1\" \"%2\" \"User Commands\"\n")
                       .arg(ReleaseDate, Roff(VersionLine()));
    page += QStringLiteral(".SH NAME\ncorvo \\- Quade PPT & PPTX Converter, presentations in "
                           "bulk\n.SH SYNOPSIS\n.B corvo\n[\\fIargument\\fR]\n");
    page += QStringLiteral(".SH DESCRIPTION\n") +
            Roff(QStringLiteral("corvo converts presentations in bulk: .pptx and .pptm become "
                                "PowerPoint 97-2003 files (.ppt), .ppt becomes .pptx or .pptm. "
                                "It takes the presentations of a source (a folder with a "
                                "file-name mask, optionally with its subfolders, or one file) "
                                "and writes each one, converted, into a target folder; "
                                "LibreOffice Impress, run headless, does the conversion. A run "
                                "is kept in a project file, so that it can be repeated in the "
                                "window or without any window.")) +
            u'\n';
    for (const TkxUsageSection& section : Sections()) {
        // Section titles are quoted because several contain spaces, such as EXIT STATUS and FIRST
        // ARGUMENT.
        page += QStringLiteral(".SH \"") + section.Title + QStringLiteral("\"\n");
        for (const TkxUsageEntry& entry : section.Entries)
            page += ManEntry(entry);
    }
    // Closes the page with a SEE ALSO section, whose page references are written with bold roff
    // font escapes.
    page += QStringLiteral(".SH \"SEE ALSO\"\nThe help document corvo.pdf (see FILES), "
                           "\\fBxdg\\-open\\fR(1), \\fBsoffice\\fR(1)\n");
    return page;
}
} // namespace KxUsage
