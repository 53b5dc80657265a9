/*
 * Lays out and manages the on-disk folders of the office processes the engine starts, all under a
 * root that must be a directory owned by this user. On first use under Mutex it ends the processes
 * recorded by dead runs and deletes their run folders. A seeded profile template is built once by
 * a short office start, keyed by a hash of the program folder, its versionrc and the seeded
 * settings. Each NewInstance then copies that template into a numbered office folder, and each
 * NewWorkFolder makes a numbered work folder. RecordProcess writes the pid and start time so a
 * later CleanStale can end the process, and Remove or RemoveWorkFolder delete folders and drop the
 * run folder once it is empty.
 */
#include "kxOfficeWorkspace.h"

#include "kxEngineText.h"
#include "kxError.h"
#include "kxInflight.h"
#include "kxOfficeLauncher.h"
#include "kxOfficeProcess.h"
#include "kxOfficeTrims.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unreadable file gives an empty string, the same result as an empty file, so callers treat
// both as absent.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    // True only when the file opened and every UTF-8 byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

// The version the office compares with the one a profile last ran: when they differ it runs its
// first-start checks again, which costs most of a second at every start.
QString OfficeVersion()
{
    // The version is read from the office's share/registry/main.xcd beside the program folder. If
    // it cannot be read or has no ooSetupVersion value, the result is empty.
    const QString xcd = ReadText(TkxOfficeWorkspace::ProgramFolder() +
                                 QStringLiteral("/../share/registry/main.xcd"));
    static const QRegularExpression re(
        QStringLiteral("oor:name=\"ooSetupVersion\">\\s*<value>([^<]+)</value>"));
    const auto match = re.match(xcd);
    return match.hasMatch() ? match.captured(1) : QString();
}

// One registry item in registrymodifications.xcu form; "fuse" merges the value into the profile.
// The arguments are inserted as given, without XML escaping.
QString Item(const QString& path, const QString& name, const QString& value)
{
    return QStringLiteral("<item oor:path=\"%1\"><prop oor:name=\"%2\" oor:op=\"fuse\"><value>%3"
                          "</value></prop></item>\n")
        .arg(path, name, value);
}

// The full registrymodifications.xcu text seeded into the template profile. Its exact text is part
// of TemplateKey, so any change here produces a new template folder.
QString SeededSettings()
{
    QString xcu = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                                 "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n");
    // Without a version, ooSetupLastVersion is left out and the office runs its first-start checks
    // again at each start.
    const QString version = OfficeVersion();
    if (!version.isEmpty())
        xcu += Item(QStringLiteral("/org.openoffice.Setup/Product"),
                    QStringLiteral("ooSetupLastVersion"), version);
    // Marking the installation complete and the first run done keeps the office from showing
    // first-start work in a headless process.
    xcu += Item(QStringLiteral("/org.openoffice.Setup/Office"),
                QStringLiteral("ooSetupInstCompleted"), QStringLiteral("true"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Misc"), QStringLiteral("FirstRun"),
                QStringLiteral("false"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Misc"), QStringLiteral("UseOpenCL"),
                QStringLiteral("false"));
    // The office must leave the user's folders as it found them: no ".~lock.<name>#" beside a
    // deck it reads (one left by a killed office would stay there for good).
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Misc"),
                QStringLiteral("UseDocumentOOoLockFile"), QStringLiteral("false"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Misc"),
                QStringLiteral("UseDocumentSystemFileLocking"), QStringLiteral("false"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Misc"), QStringLiteral("UseLocking"),
                QStringLiteral("false"));
    // Links to files beside a deck must stay relative in what is written, or a converted deck
    // points back into the folder it came from.
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Save/URL"),
                QStringLiteral("FileSystem"), QStringLiteral("true"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Save/URL"),
                QStringLiteral("Internet"), QStringLiteral("true"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Save/Document"),
                QStringLiteral("CreateBackup"), QStringLiteral("false"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Save/Document"),
                QStringLiteral("WarnAlienFormat"), QStringLiteral("false"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Recovery/AutoSave"),
                QStringLiteral("Enabled"), QStringLiteral("false"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Recovery/RecoveryInfo"),
                QStringLiteral("Enabled"), QStringLiteral("false"));
    // A deck must not make the converting machine call out (a linked picture on an internal
    // address): every protocol goes through a proxy on a loopback port where nothing listens.
    // The office also runs without a network of its own where the system permits (see
    // KxOfficeLauncher); this holds where it does not. Links stay links in what is written.
    xcu += Item(QStringLiteral("/org.openoffice.Inet/Settings"), QStringLiteral("ooInetProxyType"),
                QStringLiteral("1"));
    for (const char* protocol : {"HTTP", "HTTPS", "FTP"}) {
        xcu += Item(QStringLiteral("/org.openoffice.Inet/Settings"),
                    QStringLiteral("ooInet%1ProxyName").arg(QLatin1String(protocol)),
                    QStringLiteral("127.0.0.1"));
        xcu += Item(QStringLiteral("/org.openoffice.Inet/Settings"),
                    QStringLiteral("ooInet%1ProxyPort").arg(QLatin1String(protocol)),
                    QString::number(TkxOfficeWorkspace::ClosedPort));
    }
    // An empty no-proxy list exempts no host from the closed proxy.
    xcu += Item(QStringLiteral("/org.openoffice.Inet/Settings"), QStringLiteral("ooInetNoProxy"),
                QString());
    // Decks are converted, never run: their macros stay inert.
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Security/Scripting"),
                QStringLiteral("MacroSecurityLevel"), QStringLiteral("3"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Common/Security/Scripting"),
                QStringLiteral("DisableMacrosExecution"), QStringLiteral("true"));
    // Macro projects are carried from one format to the other where the office can.
    xcu += Item(QStringLiteral("/org.openoffice.Office.Impress/Filter/Import/VBA"),
                QStringLiteral("Load"), QStringLiteral("true"));
    xcu += Item(QStringLiteral("/org.openoffice.Office.Impress/Filter/Import/VBA"),
                QStringLiteral("Save"), QStringLiteral("true"));
    // The trims read here become part of the settings text and therefore of the template key, so a
    // different CORVO_ENGINE_TRIMS gives a different template.
    xcu += TkxOfficeTrims::FromEnvironment().Settings();
    return xcu + QStringLiteral("</oor:items>\n");
}

bool CopyTree(const QString& from, const QString& to)
{
    // Copies files, folders and hidden entries recursively, and stops with false at the first
    // folder or file that fails.
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The target path swaps the source prefix for the target root, e.g. from "/a/t" and source
        // "/a/t/user/x" give to + "/user/x".
        const QString target = to + source.mid(from.size());
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(source, target);
        if (!ok)
            return false;
    }
    return true;
}

QString FileUrl(const QString& path)
{
    // Paths are turned into fully encoded file URLs, the form -env:UserInstallation takes and the
    // form whose digest names the profile pipe.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The root lives in a shared temporary folder: it must be ours and not a link planted there.
void EnsurePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // The result of mkdir is not checked: an existing folder is accepted if the lstat test below
    // passes.
    mkdir(path.constData(), 0700);
    struct stat st {};
    // lstat does not follow links, so a link planted at the path fails S_ISDIR even if it points
    // at a folder. A folder owned by another user fails the uid test.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw EKxError(KxEngineText::CouldNotStart(
            QStringLiteral("the folder %1 is not a private folder of this user").arg(folder)));
}

QString DefaultRoot()
{
    const QString fromEnv = qEnvironmentVariable("CORVO_ENGINE_DIR");
    // A relative CORVO_ENGINE_DIR is made absolute against the current directory and cleaned.
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir(fromEnv).absolutePath());
    // Without the variable, the root is per user, e.g. /tmp/corvo-engine-1000.
    return QDir::tempPath() + QStringLiteral("/corvo-engine-%1").arg(getuid());
}

QString TemplateKey()
{
    const QString program = TkxOfficeWorkspace::ProgramFolder();
    // The key is the first 12 hex digits of a SHA-1 over the program folder, its versionrc and the
    // seeded settings, so another office install or other settings never reuse a template.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(program.toUtf8());
    hash.addData(ReadText(program + QStringLiteral("/versionrc")).toUtf8());
    hash.addData(SeededSettings().toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(12));
}

void EndRecordedProcess(const QString& officeFolder)
{
    // The pid file holds "<pid> <start time>"; anything else, including a missing file, skips the
    // kill.
    const QStringList fields =
        ReadText(officeFolder + QStringLiteral("/pid")).split(u' ', Qt::SkipEmptyParts);
    if (fields.size() == 2) {
        const pid_t pid = fields[0].toInt();
        const quint64 start = fields[1].toULongLong();
        // The kill happens only when the recorded start time still matches the live process. A pid
        // reused by another process has another start time and is left alone.
        if (pid > 0 && start != 0 && TkxOfficeWorkspace::ProcessStartTime(pid) == start)
            ::kill(pid, SIGKILL);
    }
    // Sockets the dead office may have left in /tmp are removed: the named pipe recorded at
    // NewInstance and the profile pipe.
    const QString pipe = ReadText(officeFolder + QStringLiteral("/pipe")).trimmed();
    if (!pipe.isEmpty())
        QFile::remove(TkxOfficeWorkspace::PipeSocketPath(pipe));
    QFile::remove(
        TkxOfficeWorkspace::ProfilePipeSocketPath(officeFolder + QStringLiteral("/profile")));
}
} // namespace

TkxOfficeWorkspace& TkxOfficeWorkspace::Instance()
{
    // A single workspace per program, built on first call.
    static TkxOfficeWorkspace workspace;
    return workspace;
}

TkxOfficeWorkspace::TkxOfficeWorkspace() : RootFolder(DefaultRoot())
{
    const pid_t self = getpid();
    // Naming the run folder by pid and start time lets CleanStale tell a live run from a dead one
    // even after the pid is reused.
    RunFolder = RootFolder + QStringLiteral("/run-%1-%2").arg(self).arg(ProcessStartTime(self));
}

QString TkxOfficeWorkspace::ProgramFolder()
{
    const QString fromEnv = qEnvironmentVariable("CORVO_OFFICE_PROGRAM");
    return fromEnv.isEmpty() ? QStringLiteral(KX_OFFICE_PROGRAM_DIR) : fromEnv;
}

QStringList TkxOfficeWorkspace::NoNetworkEnvironment()
{
    // Every proxy variable, in lower and upper case, points at the closed loopback port.
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort);
    QStringList env;
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
        env << QLatin1String(name) + u'=' + proxy;
    // Empty no_proxy and NO_PROXY leave no host exempt from the proxy.
    env << QStringLiteral("no_proxy=") << QStringLiteral("NO_PROXY=");
    return env;
}

QString TkxOfficeWorkspace::OfficeBinary()
{
    return ProgramFolder() + QStringLiteral("/soffice.bin");
}

QString TkxOfficeWorkspace::PipeSocketPath(const QString& pipeName)
{
    // The socket path is per user, e.g. /tmp/OSL_PIPE_1000_corvo-12-3-0a1b2c3d.
    return QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(getuid()).arg(pipeName);
}

QString TkxOfficeWorkspace::ProfilePipeSocketPath(const QString& profileFolder)
{
    // The office names it by a digest of the profile's URL in UTF-16, each byte in hex
    // without leading zeros.
    const QString url = FileUrl(profileFolder);
    // The hashed bytes are the URL's UTF-16 code units in host byte order, two bytes per unit.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(url.utf16()), url.size() * 2),
        QCryptographicHash::Md5);
    QString hex;
    // Each byte is printed without padding, so 0x0a becomes "a" and 0xff becomes "ff"; the result
    // can be shorter than 32 digits.
    for (const char byte : digest)
        hex += QString::number(quint8(byte), 16);
    return PipeSocketPath(QStringLiteral("SingleOfficeIPC_") + hex);
}

quint64 TkxOfficeWorkspace::ProcessStartTime(pid_t pid)
{
    return KxInflight::ProcessStartTime(pid);
}

int TkxOfficeWorkspace::CleanStale(const QString& root)
{
    int removed = 0;
    // Only folders named run-<pid>-<start> are considered; templates and other entries are left
    // alone.
    static const QRegularExpression runName(QStringLiteral("^run-(\\d+)-(\\d+)$"));
    const auto entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const auto match = runName.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const pid_t pid = match.captured(1).toInt();
        // A run whose process is alive with the same start time is skipped, and this includes the
        // current run. A dead pid gives 0, which differs from any recorded start.
        if (ProcessStartTime(pid) == match.captured(2).toULongLong())
            continue;
        const auto offices =
            QDir(entry.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& office : offices)
            EndRecordedProcess(office.filePath());
        // The folder is deleted after each of its offices has been ended and its sockets removed.
        QDir(entry.filePath()).removeRecursively();
        ++removed;
    }
    return removed;
}

void TkxOfficeWorkspace::BuildTemplate(const QString& target,
                                       std::chrono::steady_clock::time_point deadline)
{
    const QString build = RunFolder + QStringLiteral("/template-build");
    // Leftovers of an earlier failed build of this run are cleared first.
    QDir(build).removeRecursively();
    if (!QDir().mkpath(build + QStringLiteral("/profile/user")) ||
        !QDir().mkpath(build + QStringLiteral("/tmp")) ||
        !WriteText(build + QStringLiteral("/profile/user/registrymodifications.xcu"),
                   SeededSettings()))
        throw EKxError(KxEngineText::CouldNotStart(QStringLiteral("cannot write %1").arg(build)));
    // One start that ends at once lets the office lay out the rest of a profile; every later
    // start copies it and skips that work.
    TkxOfficeProcess office(KxOfficeLauncher::Spawn(
        OfficeBinary(),
        {QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
         QStringLiteral("--nolockcheck"), QStringLiteral("--terminate_after_init"),
         QStringLiteral("-env:UserInstallation=") + FileUrl(build + QStringLiteral("/profile"))},
        {QStringLiteral("TMPDIR=") + build + QStringLiteral("/tmp")}));
    // The wait gets the time left until the deadline, but at least 1 ms even when the deadline has
    // already passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const bool ended = office.WaitFor(int(std::max<qint64>(left.count(), 1)));
    // The office is stopped even after it ended, and its profile pipe socket is removed so the
    // template does not carry it.
    office.Stop(0);
    QFile::remove(ProfilePipeSocketPath(build + QStringLiteral("/profile")));
    if (!ended) {
        QDir(build).removeRecursively();
        throw EKxError(KxEngineText::CouldNotStart(
            QStringLiteral("the first start of the office did not end in time")));
    }
    // Another run may have made the same template meanwhile; either copy is good.
    if (!QDir().rename(build + QStringLiteral("/profile"), target))
        QDir(build).removeRecursively();
    QDir(build).removeRecursively();
    // The settings file is the mark of a finished template; without it the build counts as failed.
    if (!QFileInfo(target + QStringLiteral("/user/registrymodifications.xcu")).isFile())
        throw EKxError(KxEngineText::CouldNotStart(QStringLiteral("no profile template")));
}

QString TkxOfficeWorkspace::TemplateFolder(std::chrono::steady_clock::time_point deadline)
{
    // The folder is found once per process and cached. An existing template with its settings file
    // is reused without building.
    if (Template.isEmpty()) {
        const QString target = RootFolder + QStringLiteral("/template-") + TemplateKey();
        if (!QFileInfo(target + QStringLiteral("/user/registrymodifications.xcu")).isFile())
            BuildTemplate(target, deadline);
        Template = target;
    }
    return Template;
}

void TkxOfficeWorkspace::PrepareLocked()
{
    // The root is checked and stale runs are cleaned only on the first call in this process.
    if (!Prepared) {
        EnsurePrivateFolder(RootFolder);
        CleanStale(RootFolder);
        Prepared = true;
    }
}

TkxOfficeInstance TkxOfficeWorkspace::NewInstance(std::chrono::steady_clock::time_point deadline)
{
    // Mutex serialises preparation, template building and numbering across convertor threads.
    std::lock_guard lock(Mutex);
    PrepareLocked();
    if (!QDir().mkpath(RunFolder))
        throw EKxError(
            KxEngineText::CouldNotStart(QStringLiteral("cannot create %1").arg(RunFolder)));
    const QString profileTemplate = TemplateFolder(deadline);
    // Next is shared with work folders, so office-<n> and work-<n> numbers are never reused within
    // a run.
    const int n = ++Next;
    TkxOfficeInstance instance;
    instance.Folder = RunFolder + QStringLiteral("/office-%1").arg(n);
    instance.ProfileFolder = instance.Folder + QStringLiteral("/profile");
    instance.TempFolder = instance.Folder + QStringLiteral("/tmp");
    // The pipe name joins pid, instance number and 8 random hex digits padded with zeros, e.g.
    // corvo-4711-2-00c0ffee.
    instance.PipeName = QStringLiteral("corvo-%1-%2-%3")
                            .arg(getpid())
                            .arg(n)
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    // On any failure the half-made office folder is removed before throwing, so nothing is left
    // behind.
    if (!CopyTree(profileTemplate, instance.ProfileFolder) || !QDir().mkpath(instance.TempFolder) ||
        !WriteText(instance.Folder + QStringLiteral("/pipe"), instance.PipeName)) {
        QDir(instance.Folder).removeRecursively();
        throw EKxError(
            KxEngineText::CouldNotStart(QStringLiteral("cannot create %1").arg(instance.Folder)));
    }
    return instance;
}

void TkxOfficeWorkspace::RecordProcess(const TkxOfficeInstance& instance, pid_t pid)
{
    // The start time is read now, so RecordProcess must be called while the process is still alive
    // for CleanStale to recognise it later.
    WriteText(instance.Folder + QStringLiteral("/pid"),
              QStringLiteral("%1 %2").arg(pid).arg(ProcessStartTime(pid)));
}

QString TkxOfficeWorkspace::NewWorkFolder()
{
    std::lock_guard lock(Mutex);
    PrepareLocked();
    // Creating the work folder also creates the run folder if an earlier removal took it away.
    const QString folder = RunFolder + QStringLiteral("/work-%1").arg(++Next);
    if (!QDir().mkpath(folder))
        throw EKxError(KxEngineText::CouldNotWrite(
            QStringLiteral("the private folder %1 cannot be made").arg(folder)));
    return folder;
}

void TkxOfficeWorkspace::RemoveWorkFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    std::lock_guard lock(Mutex);
    // rmdir succeeds only on an empty folder, so the run folder stays while other office or work
    // folders remain in it.
    QDir().rmdir(RunFolder);
}

void TkxOfficeWorkspace::Remove(const TkxOfficeInstance& instance)
{
    // The sockets live in /tmp, outside the office folder, and are removed separately.
    QDir(instance.Folder).removeRecursively();
    QFile::remove(PipeSocketPath(instance.PipeName));
    QFile::remove(ProfilePipeSocketPath(instance.ProfileFolder));
    std::lock_guard lock(Mutex);
    // The run folder goes with its last office, so a run leaves nothing behind.
    QDir().rmdir(RunFolder);
}
