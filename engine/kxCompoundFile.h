#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QFile;

// Reads the top-level streams of a compound file (the container of 97-2003 decks and of
// password-protected Open XML decks), enough to tell an encrypted deck and a macro project
// before the office sees the file.
class TkxCompoundFile {
public:
    // A file that is not a readable compound file has no streams.
    explicit TkxCompoundFile(const QString& path);
    ~TkxCompoundFile();

    bool IsValid() const { return Valid; }
    bool HasStream(const QString& name) const { return Streams.contains(name.toLower()); }
    // The stream's bytes; nullopt when it is missing, damaged or larger than limit.
    std::optional<QByteArray> Read(const QString& name, qint64 limit) const;

private:
    struct TStream {
        quint32 Start = 0;
        quint64 Size = 0;
    };
    std::optional<QByteArray> Chain(quint32 start, quint64 size, bool mini) const;
    QByteArray Sector(quint32 index) const;

    std::unique_ptr<QFile> File;
    QByteArray Data;
    bool Valid = false;
    int SectorShift = 9;
    quint32 MiniCutoff = 4096;
    QList<quint32> Fat;
    QList<quint32> MiniFat;
    QByteArray MiniStream;
    QHash<QString, TStream> Streams;
};
