#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// One folder entry as the search sees it. Links are followed: a link to a folder is a folder,
// a link to a file a file; a dangling link, a FIFO, a socket or a device is Other.
struct TkxFolderEntry {
    enum Kind : uint8_t { File, Folder, Other };
    QString Name;
    Kind Type = Other;
    bool ViaLink = false;
};

// The identity of a folder, so that a walk can enter each folder once however it is reached.
struct TkxFolderId {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TkxFolderId&) const = default;
};

struct TkxFolderIdHash {
    size_t operator()(const TkxFolderId& id) const noexcept
    {
        return std::hash<uint64_t>()(id.Inode * 1000003u ^ id.Device);
    }
};

// Reads one folder completely ("." and ".." left out), in the order the file system gives.
class TkxFolderListing {
public:
    // False when the folder cannot be opened (missing, not a folder, not readable). An empty
    // text is the current folder.
    bool Read(const QString& folder);

    TkxFolderId Id;
    std::vector<TkxFolderEntry> Entries;
};

// Sorts names the way NTFS lists them: letter case ignored (ties broken by the exact text so
// that the order never depends on the file system's).
void SortNamesCaseInsensitively(QStringList& names);
