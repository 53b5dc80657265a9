#pragma once

#include "kxOptionTable.h"

#include <QString>
#include <QSyntaxHighlighter>

// Marks, as the user types, the lines of an option text that the program will not read as
// meant: a key outside the table of options, or a value its option cannot take. Such lines
// are kept as they stand (a project keeps what it does not know); the mark only tells.
class TkxOptionCheck : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TkxOptionCheck(QTextDocument* document);

    // Why line would not be read as meant; empty when it is fine (or empty).
    static QString Problem(const QString& line);
    // What a value of the type may be, in the window's language.
    static QString TypeWords(TkxOptionType type);

protected:
    void highlightBlock(const QString& text) override;
};
