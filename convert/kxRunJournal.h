#pragma once

#include <QFile>
#include <QString>

#include <mutex>

// The log file of a run, written as the run goes: each line is appended and handed to the
// system at once, so a run that is killed still leaves a line for every file it finished.
// Thread-safe. A file that cannot be opened or written leaves Error() set and the run going.
class TkxRunJournal {
public:
    // Starts the file fresh, or appends to it (a run continued after Pause).
    void Open(const QString& path, bool append);
    // Writes line and CR LF (UTF-8) and flushes; nothing when the file is not open.
    void Append(const QString& line);
    // Sets Error() when the path no longer names the file written (moved, removed, replaced).
    void Close();
    bool IsOpen() const;
    QString Error() const;

private:
    mutable std::mutex Mutex;
    QFile File;
    QString LastError;
};
