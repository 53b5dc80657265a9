#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class TkxCompoundFile;

// One record of a 97-2003 deck's main stream: an 8-byte header and a body. Containers (version
// 0xF) hold records and nothing else.
struct TkxPptRecord {
    quint16 Version = 0;
    quint16 Instance = 0;
    quint16 Type = 0;
    quint32 Length = 0;
    // Where the header begins in the stream.
    qsizetype Offset = 0;

    qsizetype Body() const { return Offset + 8; }
    qsizetype End() const { return Body() + qsizetype(Length); }
    bool IsContainer() const { return Version == 0xF; }
};

// Record types this program reads or writes.
namespace KxPptType {
constexpr quint16 Document = 0x03E8;
constexpr quint16 Slide = 0x03EE;
constexpr quint16 SlidePersistAtom = 0x03F3;
constexpr quint16 VbaInfo = 0x03FF;
constexpr quint16 VbaInfoAtom = 0x0400;
constexpr quint16 ExObjList = 0x0409;
constexpr quint16 DrawingGroup = 0x040B;
constexpr quint16 Drawing = 0x040C;
constexpr quint16 DocInfoList = 0x07D0;
constexpr quint16 OutlineTextRefAtom = 0x0F9E;
constexpr quint16 TextHeaderAtom = 0x0F9F;
constexpr quint16 TextCharsAtom = 0x0FA0;
constexpr quint16 TextBytesAtom = 0x0FA8;
constexpr quint16 ExHyperlink = 0x0FD7;
constexpr quint16 InteractiveInfoAtom = 0x0FF3;
constexpr quint16 SlideListWithText = 0x0FF0;
constexpr quint16 UserEditAtom = 0x0FF5;
constexpr quint16 CurrentUserAtom = 0x0FF6;
constexpr quint16 ExOleObjStg = 0x1011;
constexpr quint16 PersistDirectoryAtom = 0x1772;
constexpr quint16 BlipStore = 0xF001;
constexpr quint16 BlipStoreEntry = 0xF007;
constexpr quint16 ShapeOptions = 0xF00B;
constexpr quint16 ClientTextbox = 0xF00D;
} // namespace KxPptType

// The latest edit of a 97-2003 deck: its user edit, the persist directory as that edit sees it,
// and the records they lead to. Reading it checks the structure the office relies on: the
// current-user record, the chain of edits, each persist object inside the stream with every
// record inside its parent, the document and every slide the document lists.
struct TkxPptDocument {
    // The main stream is read whole; a larger one is left to the office unchecked.
    static constexpr qint64 StreamLimit = 256 * 1024 * 1024;

    QByteArray Stream;
    QByteArray CurrentUser;
    qsizetype EditOffset = 0;
    // The user edit's fields, as stored.
    QByteArray Edit;
    quint32 DocumentId = 0;
    quint32 PersistSeed = 0;
    QMap<quint32, quint32> Persist;
    TkxPptRecord Document;
    // Persist ids of the slides in slide order.
    QList<quint32> SlideIds;

    // Raises EKxError with the engine's texts (damaged, password-protected).
    static TkxPptDocument Read(const TkxCompoundFile& file);

    // The record a persist id names; raises EKxError(Damaged) when there is none.
    TkxPptRecord Object(quint32 id) const;
    // The children of a container; the structure was checked when the deck was read.
    QList<TkxPptRecord> Children(const TkxPptRecord& parent) const;
    // The first child of parent of type (and instance, when not negative).
    std::optional<TkxPptRecord> Child(const TkxPptRecord& parent, quint16 type,
                                      int instance = -1) const;
    quint32 U32(qsizetype at) const;
};

namespace KxPptRecords {
// The record whose header starts at offset in data, when header and body fit inside end.
std::optional<TkxPptRecord> At(const QByteArray& data, qsizetype offset, qsizetype end);
// The header of a record, as stored.
QByteArray Header(quint16 version, quint16 instance, quint16 type, quint32 length);
} // namespace KxPptRecords
