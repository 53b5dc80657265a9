/*
 * Reads the macro project out of a 97-2003 deck, and writes a copy of a deck with a project added.
 * Reading follows the document's list of information to the VBA atom, resolves that atom's persist
 * id to a storage record and unpacks the storage. Adding rewrites no existing record: it appends a
 * storage, a rebuilt document container, a persist directory and a user edit. It then points the
 * current-user stream at the new edit.
 */
#include "kxMacroProject.h"

#include "kxCompoundFile.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxPptRecords.h"

#include <QtEndian>

#include <zlib.h>

namespace {
// Projects are small; a record that claims more is not taken apart.
constexpr quint32 ProjectLimit = 64 * 1024 * 1024;
constexpr quint16 VbaInfoAtomVersion = 2;
constexpr quint32 VbaVersion = 2;

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

std::optional<TkxPptRecord> VbaInfoAtom(const TkxPptDocument& doc)
{
    const auto list = doc.Child(doc.Document, KxPptType::DocInfoList);
    const auto info = list ? doc.Child(*list, KxPptType::VbaInfo) : std::nullopt;
    return info ? doc.Child(*info, KxPptType::VbaInfoAtom) : std::nullopt;
}

std::optional<QByteArray> Unpack(const TkxPptDocument& doc, const TkxPptRecord& storage)
{
    const QByteArray body = doc.Stream.mid(storage.Body(), storage.Length);
    // Instance 0 marks an uncompressed storage. Any other instance means a 4-byte little-endian
    // unpacked size followed by zlib data, which is the form Packed writes.
    if (storage.Instance == 0)
        return body;
    if (body.size() < 4)
        return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(body.constData());
    // The claimed size is checked before anything is allocated, so a crafted size cannot make out
    // larger than 64 MiB.
    if (size > ProjectLimit)
        return std::nullopt;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    uLongf produced = size;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &produced,
                   reinterpret_cast<const Bytef*>(body.constData() + 4),
                   uLong(body.size() - 4)) != Z_OK ||
        produced != size)
        return std::nullopt;
    return out;
}

QByteArray Packed(const QByteArray& project)
{
    // compressBound is zlib's worst case for this input, so compress2 has room enough; the buffer
    // is then cut to the size actually produced.
    uLongf size = compressBound(uLong(project.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(project.constData()), uLong(project.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw EKxError(KxEngineText::CouldNotWrite(QStringLiteral("the macro project")));
    out.truncate(qsizetype(size));
    return Le32(quint32(project.size())) + out;
}

QByteArray Record(const TkxPptRecord& r, const QByteArray& stream)
{
    return stream.mid(r.Offset, r.End() - r.Offset);
}

QByteArray Container(quint16 type, quint16 instance, const QByteArray& children)
{
    return KxPptRecords::Header(0xF, instance, type, quint32(children.size())) + children;
}

QByteArray VbaInfo(quint32 projectId)
{
    // A 12-byte body holding the storage's persist id, then 1, then VbaVersion. FromPpt reads the
    // first field as the persist id and treats a zero second field as no project.
    const QByteArray atom =
        KxPptRecords::Header(VbaInfoAtomVersion, 0, KxPptType::VbaInfoAtom, 12) + Le32(projectId) +
        Le32(1) + Le32(VbaVersion);
    return Container(KxPptType::VbaInfo, 0, atom);
}

// Where a document list of information goes when the document has none: after the records the
// format places before it.
bool ComesBeforeDocInfo(const TkxPptRecord& r)
{
    switch (r.Type) {
    case 0x03E9: // document atom
    case KxPptType::ExObjList:
    case 0x03F2: // text defaults
    case 0x07E4: // sound collection
    case KxPptType::DrawingGroup:
        return true;
    case KxPptType::SlideListWithText:
        return r.Instance == 1; // the masters
    default:
        return false;
    }
}

// The document container with the project's VBA information in its list of information.
QByteArray DocumentWithProject(const TkxPptDocument& doc, quint32 projectId)
{
    const QList<TkxPptRecord> children = doc.Children(doc.Document);
    QByteArray body;
    bool placed = false;
    // The index of the last child that must come before the list. When it stays -1, a new list
    // goes first.
    qsizetype insertAfter = -1;
    for (qsizetype i = 0; i < children.size(); ++i)
        if (ComesBeforeDocInfo(children[i]))
            insertAfter = i;
    // Writes the list once: the old list's items without any old VbaInfo, then the new VbaInfo,
    // keeping the old list's instance.
    const auto emitList = [&](const std::optional<TkxPptRecord>& existing) {
        QByteArray items;
        if (existing)
            for (const TkxPptRecord& item : doc.Children(*existing))
                if (item.Type != KxPptType::VbaInfo)
                    items += Record(item, doc.Stream);
        items += VbaInfo(projectId);
        body += Container(KxPptType::DocInfoList, existing ? existing->Instance : 0, items);
        placed = true;
    };
    if (insertAfter < 0 && !doc.Child(doc.Document, KxPptType::DocInfoList))
        emitList(std::nullopt);
    // Children are copied in order. An existing list is replaced where it stood; a new list is
    // placed right after insertAfter.
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (children[i].Type == KxPptType::DocInfoList && !placed)
            emitList(children[i]);
        else if (children[i].Type != KxPptType::DocInfoList)
            body += Record(children[i], doc.Stream);
        if (i == insertAfter && !doc.Child(doc.Document, KxPptType::DocInfoList))
            emitList(std::nullopt);
    }
    return KxPptRecords::Header(doc.Document.Version, doc.Document.Instance, doc.Document.Type,
                                quint32(body.size())) +
           body;
}

QByteArray PersistEntry(quint32 id, quint32 offset)
{
    // Each entry is the id word followed by one offset; the id word carries 1 above its low 20
    // bits.
    return Le32(id | (1u << 20)) + Le32(offset);
}
} // namespace

namespace KxMacroProject {
std::optional<QByteArray> FromPpt(const TkxPptDocument& doc)
{
    const auto atom = VbaInfoAtom(doc);
    if (!atom || atom->Length < 12 || doc.U32(atom->Body() + 4) == 0)
        return std::nullopt;
    const TkxPptRecord storage = doc.Object(doc.U32(atom->Body()));
    const auto project =
        storage.Type == KxPptType::ExOleObjStg ? Unpack(doc, storage) : std::nullopt;
    if (!project || !TkxCompoundFile(*project).IsValid())
        throw EKxError(KxEngineText::Damaged(QStringLiteral("the macro project cannot be read")));
    return project;
}

void AddToPpt(const QString& deck, const QByteArray& project, const QString& target)
{
    const TkxCompoundFile file(deck);
    TkxPptDocument doc;
    try {
        doc = TkxPptDocument::Read(file);
    } catch (const EKxError& e) {
        throw EKxError(KxEngineText::CouldNotWrite(e.message()));
    }
    // A new id above every id in use: a seed of 5 and ids 1 to 7, for example, give 8.
    quint32 projectId = doc.PersistSeed;
    for (quint32 id : doc.Persist.keys())
        projectId = qMax(projectId, id);
    ++projectId;

    QByteArray stream = doc.Stream;
    // Each offset is the stream's length just before its record is appended, so it points at that
    // record's header.
    const auto storageAt = quint32(stream.size());
    const QByteArray packed = Packed(project);
    stream += KxPptRecords::Header(0, 1, KxPptType::ExOleObjStg, quint32(packed.size())) + packed;
    const auto documentAt = quint32(stream.size());
    stream += DocumentWithProject(doc, projectId);
    const auto directoryAt = quint32(stream.size());
    // The directory maps the document's existing id to the new container, and the new id to the
    // storage.
    const QByteArray entries =
        PersistEntry(doc.DocumentId, documentAt) + PersistEntry(projectId, storageAt);
    stream += KxPptRecords::Header(0, 0, KxPptType::PersistDirectoryAtom, quint32(entries.size())) +
              entries;
    const auto editAt = quint32(stream.size());
    // The old edit's first 0x1C bytes are kept. Bytes 8, 12 and 20 then receive the previous
    // edit's offset, the new directory's offset and the new id.
    QByteArray edit = doc.Edit.left(0x1C);
    qToLittleEndian(quint32(doc.EditOffset), edit.data() + 8);
    qToLittleEndian(directoryAt, edit.data() + 12);
    qToLittleEndian(projectId, edit.data() + 20);
    stream += KxPptRecords::Header(0, 0, KxPptType::UserEditAtom, quint32(edit.size())) + edit;

    QByteArray user = doc.CurrentUser;
    // Byte 16 of the current-user stream receives the new edit's offset. WriteCopy replaces only
    // these two top-level streams.
    qToLittleEndian(editAt, user.data() + 16);
    file.WriteCopy(target, {{QStringLiteral("PowerPoint Document"), stream},
                            {QStringLiteral("Current User"), user}});
}
} // namespace KxMacroProject
