// Build tool: writes the man page corvo(1) from the program's own usage text, so that the man
// page, `corvo --help` and the table of options cannot drift apart.
// Usage: corvo_manpage <corvo.1>

#include "kxUsage.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvo_manpage <corvo.1>\n");
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray page = KxUsage::ManPage().toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page) != page.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
