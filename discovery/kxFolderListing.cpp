#include "kxFolderListing.h"

#include "kxNames.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

TkxFolderEntry::Kind KindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return TkxFolderEntry::File;
    if (S_ISDIR(st.st_mode))
        return TkxFolderEntry::Folder;
    return TkxFolderEntry::Other;
}

// The kind readdir reports, looking the entry up only when it does not say (or is a link).
TkxFolderEntry::Kind EntryKind(int dirFd, const dirent* e, bool& viaLink)
{
    viaLink = e->d_type == DT_LNK;
    switch (e->d_type) {
    case DT_REG:
        return TkxFolderEntry::File;
    case DT_DIR:
        return TkxFolderEntry::Folder;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat st;
        if (fstatat(dirFd, e->d_name, &st, 0) != 0)
            return TkxFolderEntry::Other;
        return KindOf(st);
    }
    default:
        return TkxFolderEntry::Other;
    }
}

} // namespace

bool TkxFolderListing::Read(const QString& folder)
{
    Entries.clear();
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : KxNames::EncodeName(folder);
    // O_NONBLOCK: a FIFO given as the folder must not stop the walk; O_DIRECTORY refuses it.
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    Id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return false;
    }
    // A read error part-way keeps what was read: the search goes on with the next folder.
    while (const dirent* e = readdir(dir.get())) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        TkxFolderEntry entry;
        // Bytes that are not UTF-8 are carried so that the name turns back into them.
        entry.Name = KxNames::DecodeName(QByteArray(n));
        entry.Type = EntryKind(fd, e, entry.ViaLink);
        Entries.push_back(std::move(entry));
    }
    return true;
}

void SortNamesCaseInsensitively(QStringList& names)
{
    // Folding once per name keeps the comparisons plain.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(names.size());
    for (QString& name : names)
        keyed.emplace_back(name.toCaseFolded(), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& [key, name] : keyed)
        names.append(std::move(name));
}
