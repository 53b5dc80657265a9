#pragma once

#include <exception>
#include <utility>

// Window commands run from Qt's signal delivery. An exception must never unwind through Qt's
// own frames, so every handler is run through Guarded, which hands an escaping error to the
// program's exception handler (counted, reported, no message box).
namespace KxGuard {
void Report(const std::exception& e);
void ReportUnknown();

template <class F> void Guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        Report(e);
    } catch (...) {
        ReportUnknown();
    }
}
} // namespace KxGuard
