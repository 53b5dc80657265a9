/*
 * Usage counters and outgoing links. The constructor derives InstallNumber from the creation time
 * of the program folder, packed as a DOS date-time. It then loads the usage store from the state
 * folder, stamps the store version and counts one run under "R". Counters are store keys beginning
 * with an upper-case letter; AddToCounter saves after each change, and the destructor saves again.
 * BuildLink returns a help file path, a mailto link or a web link whose query carries the action,
 * program id, version, a counter digest and the install number; OpenLink passes the result to
 * KxShell::Open.
 */
#include "kxInfo.h"

#include "kxApp.h"
#include "kxError.h"
#include "kxFileOps.h"
#include "kxPaths.h"
#include "kxProject.h"
#include "kxShell.h"
#include "kxUserFiles.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <limits>
#include <utility>

TkxInfo* Info = nullptr;

const QString TkxInfo::HomeAddress = QStringLiteral("https://corvo.example.com");
const QString TkxInfo::SupportAddress = QStringLiteral("support@corvo.example.com");

namespace {

const QString VersionKey = QStringLiteral("v");
const QString StoreVersion = QStringLiteral("2");
const QString SupportPage = QStringLiteral("supports");
const QString HelpPage = QStringLiteral("h");
const QString SupportSubject = QStringLiteral("?subject=Support required for %1 %2 - %3");

// A pointer to member lets one helper read any QString field of Project; without a project the
// result is empty.
QString ProjectField(QString TkxProject::*field)
{
    return Project ? Project->*field : QString();
}

// Folders that may hold the help document, in the order they are tried: beside the program,
// then the installed data folder (minimal installations drop share/doc), found from the
// program's own place so that a moved installation still finds it, then the folder the build
// was configured for.
QStringList HelpFolders()
{
    QStringList folders{App->AppDir};
    folders.append(QDir::cleanPath(App->AppDir + QStringLiteral(CORVO_HELPDIR_FROM_BIN)) + u'/');
#ifdef CORVO_INSTALL_HELPDIR
    folders.append(KxPaths::IncludeTrailingDelimiter(QStringLiteral(CORVO_INSTALL_HELPDIR)));
#endif
    // When the configured folders coincide with the program folder, each is still tried once.
    folders.removeDuplicates();
    return folders;
}

QString HelpLink()
{
    if (!App)
        return QString();
    const QString name = KxPaths::ExtractFileName(App->ExeName);
    for (const QString& folder : HelpFolders()) {
        for (const char* ext : {".chm", ".pdf"}) {
            // In each folder ".chm" is tried before ".pdf", so a ".pdf" in an earlier folder beats
            // a ".chm" in a later one; a program "tool" looks for tool.chm, then tool.pdf.
            const QString candidate = folder + KxPaths::ChangeFileExt(name, QLatin1String(ext));
            if (KxPaths::FileExists(candidate))
                return candidate;
        }
    }
    // Nothing found: the shell still gets the path beside the program and reports the rest.
    return KxPaths::ChangeFileExt(App->ExeName, QStringLiteral(".pdf"));
}

QString SupportLink(int32_t installNumber)
{
    QString title = ProjectField(&TkxProject::Title);
    const qsizetype amp = title.indexOf(u'&');
    // Only the first "&" is replaced: "A & B & C" becomes "A And B & C".
    if (amp >= 0)
        title.replace(amp, 1, QStringLiteral("And"));
    // SupportSubject begins with "?", so it becomes the query of the mailto link: title, version
    // and install number.
    return QStringLiteral("mailto:") + TkxInfo::SupportAddress +
           SupportSubject.arg(title, ProjectField(&TkxProject::Version),
                              QString::number(installNumber));
}

bool IsCounterKey(const QString& key)
{
    // Only ASCII A to Z start a counter, so the lower-case version key "v" stays out of the
    // digest.
    return !key.isEmpty() && key.at(0) >= u'A' && key.at(0) <= u'Z';
}

} // namespace

TkxInfo::TkxInfo()
{
    if (App) {
        // The trailing "/" is removed before the folder is queried; an invalid or out-of-range
        // time gives -1.
        InstallNumber = PackDosDateTime(
            KxFileOps::FolderCreationTimeUtc(KxPaths::ExcludeTrailingDelimiter(App->AppDir)));
    }
    try {
        const QString file = StoreFile();
        if (KxPaths::FileExists(file))
            UsageStore.LoadFromFile(file);
    } catch (const EKxError&) {
        // A damaged or unreadable store starts empty.
    }
    // Written after loading, so it replaces whatever version the file held.
    UsageStore.SetValue(VersionKey, StoreVersion);
    // Every construction counts one run, and AddToCounter saves it at once.
    AddToCounter(QStringLiteral("R"), 1);
}

TkxInfo::~TkxInfo()
{
    SaveStore();
}

QString TkxInfo::StoreFile() const
{
    if (!App)
        return QString();
    // The store is the executable's name with ".ext" in the state folder: "/opt/x/tool" gives
    // "tool.ext" there.
    return KxUserFiles::LocateState(App->AppDir,
                                    KxPaths::ChangeFileExt(App->ExeName, QStringLiteral(".ext")));
}

void TkxInfo::SaveStore() const
{
    // Counters must never stop the program: a store that cannot be written is left as it was.
    try {
        const QString file = StoreFile();
        if (!file.isEmpty())
            UsageStore.SaveToFile(file);
    } catch (const EKxError&) {
    }
}

void TkxInfo::AddToCounter(const QString& key, int amount)
{
    const QString stored = UsageStore.Value(key);
    // A counter stays at the top of its range rather than wrapping into negative numbers.
    const int64_t sum = int64_t(ParseInt(stored, 0)) + amount;
    const int64_t clamped = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max());
    const QString updated = QString::number(clamped);
    // An unchanged value, such as a counter already at its top or an amount of 0, skips the write.
    if (updated == stored)
        return;
    UsageStore.SetValue(key, updated);
    SaveStore();
}

QString TkxInfo::BuildLink(const QString& page, const QString& action, const QString& extra) const
{
    // Support and help pages bypass the web address entirely.
    if (page == SupportPage)
        return SupportLink(InstallNumber);
    if (page == HelpPage)
        return HelpLink();

    QString link = HomeAddress;
    // With a page the path becomes "/en/<program id>/<page>.htm"; with only an action it becomes
    // "/net/"; with neither it is the home address alone.
    if (!page.isEmpty())
        link += QStringLiteral("/en/") + ProjectField(&TkxProject::ProgramId) + u'/' + page +
                QStringLiteral(".htm");
    else if (!action.isEmpty())
        link += QStringLiteral("/net/");

    QString digest;
    for (int i = 0; i < UsageStore.Count(); ++i) {
        const QString key = UsageStore.Name(i);
        if (IsCounterKey(key))
            digest += key.at(0).toLower() + UsageStore.Line(i).mid(key.size() + 1);
    }
    const std::pair<const char*, QString> params[] = {
        {"a", action},
        {"p", ProjectField(&TkxProject::ProgramId)},
        {"v", ProjectField(&TkxProject::Version)},
        {"c", digest},
        {"i", QString::number(InstallNumber)},
    };
    QStringList query;
    for (const auto& [name, value] : params) {
        if (!value.isEmpty())
            query.append(QLatin1String(name) + u'=' + QString(value).remove(u'"'));
    }
    link += u'?' + query.join(u'&');
    // extra is appended after "&" as it is.
    if (!extra.isEmpty())
        link += u'&' + extra;
    return link;
}

void TkxInfo::OpenLink(const QString& page, const QString& action, const QString& extra)
{
    KxShell::Open(BuildLink(page, action, extra));
}

void TkxInfo::HandleException(const QString& message)
{
    try {
        // A failure while counting must not stop the link from opening.
        AddToCounter(QStringLiteral("E"), 1);
    } catch (...) {
    }
    // The action text makes the query begin "a=err&e=" followed by the message; with no page but
    // an action, the path is "/net/".
    OpenLink(QString(), QStringLiteral("err&e=") + message, QString());
}

void TkxInfo::HandleException(const std::exception& e)
{
    // An EKxError reports through message(); any other exception through what(), read as UTF-8.
    if (const auto* error = dynamic_cast<const EKxError*>(&e))
        HandleException(error->message());
    else
        HandleException(QString::fromUtf8(e.what()));
}

int32_t TkxInfo::PackDosDateTime(const QDateTime& utc)
{
    if (!utc.isValid())
        return -1;
    const QDateTime t = utc.toUTC();
    const QDate d = t.date();
    const QTime tm = t.time();
    // Seven bits of years since 1980.
    if (d.year() < 1980 || d.year() > 1980 + 127)
        return -1;
    // The year offset takes bits 9 to 15, the month bits 5 to 8 and the day bits 0 to 4:
    // 2000-01-01 gives 20<<9 | 1<<5 | 1 = 10273.
    const uint32_t date = uint32_t(d.year() - 1980) << 9 | uint32_t(d.month()) << 5 | d.day();
    // The hour takes bits 11 to 15, the minute bits 5 to 10 and seconds/2 bits 0 to 4, so odd
    // seconds round down.
    const uint32_t time = uint32_t(tm.hour()) << 11 | uint32_t(tm.minute()) << 5 | tm.second() / 2;
    // Midnight on 2000-01-01 packs to 10273 << 16 = 673251328; years from 2044 set bit 31, so the
    // result is negative.
    return static_cast<int32_t>(date << 16 | time);
}
