#pragma once

#include <QString>

#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

// The office's component runtime inside this program: just enough to open a pipe to an office
// process and to call it.
namespace KxUnoRuntime {
// Bootstraps once per program; raises EKxError(CouldNotStart) when the runtime is missing.
css::uno::Reference<css::uno::XComponentContext> LocalContext();

inline QString ToQ(const rtl::OUString& s)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getStr()), s.getLength());
}

inline rtl::OUString ToU(const QString& s)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), sal_Int32(s.size()));
}
} // namespace KxUnoRuntime
