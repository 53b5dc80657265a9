#pragma once

#include <QString>

#include <chrono>
#include <mutex>

#include <sys/types.h>

// The folders of one office process: its private profile, its temporary files and the name of
// the pipe it listens on. Removing the folder removes everything the process left on disk.
struct TkxOfficeInstance {
    QString Folder;
    QString ProfileFolder;
    QString TempFolder;
    QString PipeName;
};

// Where the engine keeps its office processes' files: <root>/run-<pid>-<start>/office-<n>/ for
// each process of this program, .../work-<n>/ for the files each convertor thread hands to its
// office and gets from it, and <root>/template-<key>/ for the seeded profile that every new
// profile is copied from. The root is $CORVO_ENGINE_DIR, else <temp>/corvo-engine-<uid>.
class TkxOfficeWorkspace {
public:
    static TkxOfficeWorkspace& Instance();

    // The loopback port the office's proxy settings name for every protocol: a port nothing
    // serves, so that every fetch fails at once.
    static constexpr int ClosedPort = 1;
    // The environment that points other fetchers the same way.
    static QStringList NoNetworkEnvironment();

    QString Root() const { return RootFolder; }
    // A fresh folder with a copy of the seeded profile, made by the deadline (a first start of
    // the office lays out the template). Raises EKxError(CouldNotStart).
    TkxOfficeInstance NewInstance(std::chrono::steady_clock::time_point deadline);
    // Notes which process uses the instance, so that a later run can end it if this program
    // is killed before it could.
    void RecordProcess(const TkxOfficeInstance& instance, pid_t pid);
    void Remove(const TkxOfficeInstance& instance);
    // A private folder for the files one convertor thread hands to its office (safely named
    // links to sources, copies, what the office saves), kept across restarts of its process.
    QString NewWorkFolder();
    void RemoveWorkFolder(const QString& folder);

    // Removes what runs of this program that are no longer alive left under root, ending the
    // office processes they recorded; returns how many run folders were removed.
    static int CleanStale(const QString& root);
    static QString ProgramFolder();
    static QString OfficeBinary();
    // Where the office's pipe of that name lives while it listens.
    static QString PipeSocketPath(const QString& pipeName);
    // The pipe an office keeps for the profile of that folder, so that a second start on the
    // same profile hands its work over. A killed office leaves it behind.
    static QString ProfilePipeSocketPath(const QString& profileFolder);
    // The start time of a process as the kernel counts it, 0 when there is no such process;
    // with the id it names one process for good, across id reuse.
    static quint64 ProcessStartTime(pid_t pid);

private:
    TkxOfficeWorkspace();
    // Makes the root on first use and removes what dead runs left there; under Mutex.
    void PrepareLocked();
    QString TemplateFolder(std::chrono::steady_clock::time_point deadline);
    void BuildTemplate(const QString& target, std::chrono::steady_clock::time_point deadline);

    std::mutex Mutex;
    QString RootFolder;
    QString RunFolder;
    QString Template;
    bool Prepared = false;
    int Next = 0;
};
