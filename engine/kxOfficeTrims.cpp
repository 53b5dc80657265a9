/*
 * Reads the CORVO_ENGINE_TRIMS variable into three on/off cuts and turns them into what the office
 * needs for them: a profile settings fragment for the preview cut and an LD_PRELOAD entry for the
 * allocator cut. All three are on unless the variable is set, and each is then on only if its name
 * or "all" appears in the list.
 */
#include "kxOfficeTrims.h"

#include <QFileInfo>

namespace {
// Where Debian puts the allocator, for the architectures corvo is built on.
constexpr const char* AllocatorCandidates[] = {
    "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2",
    "/usr/lib/aarch64-linux-gnu/libjemalloc.so.2",
    "/usr/lib/i386-linux-gnu/libjemalloc.so.2",
};
} // namespace

TkxOfficeTrims TkxOfficeTrims::FromEnvironment()
{
    // Unset keeps the member defaults, so every cut is on. Set but empty goes to Parse, which
    // finds no names and turns every cut off.
    if (!qEnvironmentVariableIsSet("CORVO_ENGINE_TRIMS"))
        return {};
    return Parse(qEnvironmentVariable("CORVO_ENGINE_TRIMS"));
}

TkxOfficeTrims TkxOfficeTrims::Parse(const QString& names)
{
    // Names are lowercased and split on commas with empty pieces dropped, but not trimmed.
    // "Preview,,VIEW" gives preview and view on and allocator off, while "preview, view" leaves "
    // view" unmatched.
    const QStringList list = names.toLower().split(u',', Qt::SkipEmptyParts);
    const auto has = [&list](const char* name) {
        return list.contains(QLatin1String(name)) || list.contains(QLatin1String("all"));
    };
    TkxOfficeTrims trims;
    trims.CutPreview = has("preview");
    trims.CutView = has("view");
    trims.CutAllocator = has("allocator");
    return trims;
}

QString TkxOfficeTrims::Settings() const
{
    // Only the preview cut has a profile setting; the other cuts add nothing here.
    if (!CutPreview)
        return {};
    return QStringLiteral(
        "<item oor:path=\"/org.openoffice.Office.Common/Filter/Microsoft/Export\">"
        "<prop oor:name=\"EnablePowerPointPreview\" oor:op=\"fuse\"><value>false</value></prop>"
        "</item>\n");
}

QStringList TkxOfficeTrims::Environment() const
{
    // With the allocator cut off, or no library found, the office gets no LD_PRELOAD entry at all.
    const QString library = CutAllocator ? AllocatorLibrary() : QString();
    if (library.isEmpty())
        return {};
    // What the user preloads stays preloaded.
    const QString already = qEnvironmentVariable("LD_PRELOAD");
    // The allocator goes first and any existing LD_PRELOAD follows after a space, e.g.
    // "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libjemalloc.so.2 /opt/x.so".
    return {QStringLiteral("LD_PRELOAD=") + library +
            (already.isEmpty() ? QString() : u' ' + already)};
}

QString TkxOfficeTrims::AllocatorLibrary()
{
    // Candidates are tried in list order, and the first that exists as a regular file wins.
    for (const char* candidate : AllocatorCandidates) {
        const QString path = QString::fromLatin1(candidate);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}
