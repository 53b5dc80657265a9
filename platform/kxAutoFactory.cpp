/*
 * Creates automation objects by ProgID. A creator registered in this process wins; otherwise the
 * entry point of the engine plugin is asked. Registrations are keyed by the lower-cased ProgID, so
 * lookups ignore case. The plugin is searched for once, under the lock, and its load error is kept
 * for later failures. Each failure becomes an EKxError that ends with the ProgID.
 */
#include "kxAutoFactory.h"

#include "kxApp.h"
#include "kxAutoPlugin.h"
#include "kxError.h"

#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>

#include <map>
#include <mutex>

namespace {
const QString InvalidClassString = QStringLiteral("Invalid class string");

QStringList PluginCandidates()
{
    // A non-empty environment setting replaces every other candidate, even if no file exists
    // there.
    const QString fromEnv = qEnvironmentVariable("CORVO_ENGINE_PLUGIN");
    if (!fromEnv.isEmpty())
        return {fromEnv};
    QStringList candidates;
    // App is null before start-up, and then only the installation folder is tried.
    if (App) {
        candidates << App->AppDir + QLatin1String(KX_ENGINE_PLUGIN_FILE);
        // An installation found from the program's own place, wherever it was unpacked.
        candidates << QDir::cleanPath(App->AppDir + QLatin1String(CORVO_PLUGINDIR_FROM_BIN "/") +
                                      QLatin1String(KX_ENGINE_PLUGIN_FILE));
    }
    // Where an installation puts it (the multiarch library folder on Debian).
    candidates << QLatin1String(CORVO_INSTALL_PLUGINDIR "/" KX_ENGINE_PLUGIN_FILE);
    return candidates;
}
} // namespace

struct TkxAutoFactory::Impl {
    std::mutex Lock;
    std::map<QString, Creator> Creators;
    bool PluginTried = false;
    KxCreateAutoObjectFn PluginEntry = nullptr;
    QString PluginError;

    // Loaded once and never unloaded: objects it made may live until the process ends.
    KxCreateAutoObjectFn LoadPlugin()
    {
        // Only the first call searches, so after a failed search every later call returns null
        // without trying again.
        if (PluginTried)
            return PluginEntry;
        PluginTried = true;
        for (const QString& file : PluginCandidates()) {
            if (!QFile::exists(file))
                continue;
            auto* library = new QLibrary(file); // intentionally kept for the process's life
            library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            PluginEntry = reinterpret_cast<KxCreateAutoObjectFn>(
                library->resolve(KX_CREATE_AUTO_OBJECT_SYMBOL));
            if (PluginEntry)
                return PluginEntry;
            // The error of the last candidate that exists but lacks the entry symbol is the one
            // kept.
            PluginError = library->errorString();
        }
        return nullptr;
    }
};

TkxAutoFactory::TkxAutoFactory() : D(std::make_shared<Impl>()) {}

TkxAutoFactory& TkxAutoFactory::Instance()
{
    static TkxAutoFactory factory;
    return factory;
}

void TkxAutoFactory::Register(const QString& progId, Creator creator)
{
    std::lock_guard guard(D->Lock);
    D->Creators[progId.toLower()] = std::move(creator);
}

void TkxAutoFactory::Unregister(const QString& progId)
{
    std::lock_guard guard(D->Lock);
    D->Creators.erase(progId.toLower());
}

std::shared_ptr<IKxAutoObject> TkxAutoFactory::Create(const QString& progId)
{
    const auto fail = [&progId](const QString& text) {
        return EKxError(QStringLiteral("%1, ProgID: \"%2\"").arg(text, progId));
    };

    Creator creator;
    KxCreateAutoObjectFn entry = nullptr;
    {
        std::lock_guard guard(D->Lock);
        const auto found = D->Creators.find(progId.toLower());
        if (found != D->Creators.end())
            creator = found->second;
        else
            entry = D->LoadPlugin();
    }
    // The creator runs after the lock is released, so a creator that calls Register or Create does
    // not block on the non-recursive mutex.
    if (creator) {
        std::shared_ptr<IKxAutoObject> object;
        try {
            object = creator();
        } catch (const EKxError& e) {
            throw fail(e.message());
        }
        if (!object)
            throw fail(InvalidClassString);
        return object;
    }
    if (!entry) {
        // A provider that is there but cannot be loaded says why (a library it needs is missing).
        std::lock_guard guard(D->Lock);
        // With no load error kept, no plugin file was found, and the message falls back to Invalid
        // class string.
        throw fail(D->PluginError.isEmpty()
                       ? InvalidClassString
                       : QStringLiteral("No presentation engine: ") + D->PluginError);
    }

    // Zero-filled, so an entry point that writes no message leaves an empty text, which maps to
    // Invalid class string.
    char error[1024] = {0};
    const QByteArray id = progId.toUtf8();
    IKxAutoObject* object = entry(id.constData(), error, sizeof error);
    if (!object) {
        const QString text = QString::fromUtf8(error).trimmed();
        throw fail(text.isEmpty() ? InvalidClassString : text);
    }
    // The shared pointer owns the returned object and deletes it with the default deleter.
    return std::shared_ptr<IKxAutoObject>(object);
}

namespace KxAutoError {
QString NotSupported(const QString& member)
{
    return QStringLiteral("Method '%1' not supported by automation object").arg(member);
}

// Trims trailing dots and characters 0..32, so "File not found. " becomes "File not found". Empty
// or all-trimmed text falls back to the code in 8 hex digits, so 255 gives "OLE error 000000ff".
QString Describe(const QString& description, uint32_t code)
{
    qsizetype end = description.size();
    while (end > 0) {
        const QChar c = description.at(end - 1);
        if (c.unicode() <= 32 || c == u'.')
            --end;
        else
            break;
    }
    if (end > 0)
        return description.left(end);
    return QStringLiteral("OLE error %1").arg(code, 8, 16, QLatin1Char('0'));
}
} // namespace KxAutoError
