#include "kxGuard.h"

#include "kxInfo.h"

#include <QString>

namespace KxGuard {

void Report(const std::exception& e)
{
    // The handler itself must not throw back into the event loop.
    try {
        if (Info)
            Info->HandleException(e);
    } catch (...) {
    }
}

void ReportUnknown()
{
    try {
        if (Info)
            Info->HandleException(QStringLiteral("Unknown error"));
    } catch (...) {
    }
}

} // namespace KxGuard
