/*
 * Exported factory that the host calls with a prog id. It builds the deck inspector or the office
 * application object; for any other id it returns null and puts a message in the caller's buffer.
 */
#include "kxAutoPlugin.h"
#include "kxDeckInspector.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxPptApplication.h"

#include <QString>

#include <com/sun/star/uno/Exception.hpp>

#include <cstring>
#include <exception>
#include <memory>

namespace {
void WriteError(const QString& text, char* error, int errorSize)
{
    if (!error || errorSize <= 0)
        return;
    const QByteArray utf8 = text.toUtf8();
    // The message is cut to fit errorSize bytes with room for the terminator: with errorSize 8,
    // "Invalid class string" becomes "Invalid".
    const int n = qMin(int(utf8.size()), errorSize - 1);
    std::memcpy(error, utf8.constData(), size_t(n));
    error[n] = '\0';
}
} // namespace

extern "C" __attribute__((visibility("default"))) IKxAutoObject*
kxCreateAutoObject(const char* progIdUtf8, char* error, int errorSize)
{
    // A null prog id is read as empty, so it is refused below; both names are matched without
    // regard to case.
    const QString progId = QString::fromUtf8(progIdUtf8 ? progIdUtf8 : "");
    if (progId.compare(QLatin1String("Corvo.DeckInspector"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TkxDeckInspector>().release();
    if (progId.compare(QLatin1String("PowerPoint.Application"), Qt::CaseInsensitive) != 0) {
        WriteError(QStringLiteral("Invalid class string"), error, errorSize);
        return nullptr;
    }
    try {
        // The caller owns the object and deletes it through its virtual destructor.
        return std::make_unique<TkxPptApplication>().release();
    } catch (const EKxError& e) {
        // Startup failures of these three kinds are turned into text here, so they do not leave
        // the exported function as exceptions.
        WriteError(e.message(), error, errorSize);
    } catch (const css::uno::Exception& e) {
        WriteError(KxEngineText::CouldNotStart(KxUnoRuntime::ToQ(e.Message)), error, errorSize);
    } catch (const std::exception& e) {
        WriteError(KxEngineText::CouldNotStart(QString::fromLocal8Bit(e.what())), error, errorSize);
    }
    return nullptr;
}
