#include "kxUnoRuntime.h"

#include "kxEngineText.h"
#include "kxError.h"
#include "kxOfficeWorkspace.h"

#include <QUrl>

#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <mutex>

namespace {
QString FileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
} // namespace

namespace KxUnoRuntime {
css::uno::Reference<css::uno::XComponentContext> LocalContext()
{
    static std::mutex mutex;
    static css::uno::Reference<css::uno::XComponentContext> context;
    static QString failure;
    std::lock_guard lock(mutex);
    if (context.is())
        return context;
    if (!failure.isEmpty())
        throw EKxError(failure);
    const QString program = TkxOfficeWorkspace::ProgramFolder();
    try {
        // The office API types are needed to read what the office answers, and they live
        // beside the base types, which the runtime's own settings do not name.
        rtl::Bootstrap::set(rtl::OUString("URE_MORE_TYPES"),
                            ToU(FileUrl(program + QStringLiteral("/types/offapi.rdb"))));
        context = cppu::defaultBootstrap_InitialComponentContext(
            ToU(FileUrl(program + QStringLiteral("/unorc"))));
    } catch (const css::uno::Exception& e) {
        failure = KxEngineText::CouldNotStart(ToQ(e.Message));
    }
    if (!context.is()) {
        if (failure.isEmpty())
            failure = KxEngineText::CouldNotStart(QStringLiteral("no component runtime"));
        throw EKxError(failure);
    }
    return context;
}
} // namespace KxUnoRuntime
