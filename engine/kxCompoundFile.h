#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A compound file (the container of 97-2003 decks, of macro projects and of password-protected
// Open XML decks), read and written through libgsf. Before libgsf sees a file its structure is
// checked against the file's size (KxCompoundCheck), so a crafted file is refused with the reason
// instead of being walked. Streams are named by their path, "VBA/dir", matched without regard
// to case as the format does.
class TkxCompoundFile {
public:
    explicit TkxCompoundFile(const QString& path);
    // A compound file held in memory, e.g. a macro project taken out of a deck.
    explicit TkxCompoundFile(const QByteArray& bytes);
    ~TkxCompoundFile();
    TkxCompoundFile(const TkxCompoundFile&) = delete;
    TkxCompoundFile& operator=(const TkxCompoundFile&) = delete;

    // Whether the bytes begin as a compound file does.
    bool IsCompound() const { return Compound; }
    bool IsValid() const;
    // Why a file that begins as a compound file cannot be read; empty otherwise.
    const QString& Problem() const { return Damage; }

    bool HasStream(const QString& path) const;
    // The stream's size; -1 when there is no such stream.
    qint64 Size(const QString& path) const;
    // The stream's bytes; nullopt when it is missing, unreadable or larger than limit.
    std::optional<QByteArray> Read(const QString& path, qint64 limit) const;
    // The names of the streams and storages directly inside storage ("" for the root).
    QStringList Children(const QString& storage) const;
    // Only the streams directly inside storage.
    QStringList Streams(const QString& storage) const;

    // Writes this file again to target with the top-level streams in replaced (name -> bytes)
    // instead of, or beside, the ones it holds; storages, streams and class ids otherwise as
    // they are. Raises EKxError(CouldNotWrite) when the file cannot be written.
    void WriteCopy(const QString& target, const QMap<QString, QByteArray>& replaced) const;

    // Writes a new compound file holding streams (path -> bytes), with the storages their paths
    // name. Raises EKxError(CouldNotWrite) when it cannot be written.
    static void Write(const QString& target, const QMap<QString, QByteArray>& streams);

private:
    void Open(void* input);

    struct TImpl;
    std::unique_ptr<TImpl> Impl;
    QByteArray Bytes;
    bool Compound = false;
    QString Damage;
};
