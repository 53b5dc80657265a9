/*
 * Wraps every event dispatch in a try block, so a handler's exception is reported through KxGuard
 * and the event counts as unhandled.
 */
#include "kxApplication.h"

#include "kxGuard.h"

TkxApplication::TkxApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TkxApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        KxGuard::Report(e);
    } catch (...) {
        KxGuard::ReportUnknown();
    }
    return false;
}
