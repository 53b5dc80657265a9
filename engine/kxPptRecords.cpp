/*
 * Reads a 97-2003 deck's "Current User" and "PowerPoint Document" streams from a compound file and
 * follows the current-user record to the latest user edit. It then walks the chain of edits from
 * newest to oldest, merging each edit's persist directory so that the newest offset for an id
 * wins. Next it checks the record tree of every persist object and resolves the document record
 * and the slide ids its slide list names. Records are parsed only through KxPptRecords::At, which
 * yields nothing when a header or body does not fit. Every structural fault is raised through
 * Damaged, and an encrypted deck raises the engine's password-protected text instead.
 */
#include "kxPptRecords.h"

#include "kxCompoundFile.h"
#include "kxEngineText.h"
#include "kxError.h"

#include <QSet>
#include <QtEndian>

#include <vector>

namespace {
// Two bytes of version and instance, two of type, four of body length, all little-endian.
constexpr int HeaderSize = 8;
constexpr quint32 PlainToken = 0xE391C05F;
constexpr quint32 EncryptedToken = 0xF3D1C4DF;
// The record size the current-user body must state at its first word, and the least body length
// accepted.
constexpr int CurrentUserFixed = 0x14;
// The least user-edit body length; a longer body carries the encryption persist id right after
// these bytes.
constexpr int EditFixed = 0x1C;
constexpr quint16 CryptSession = 0x2F14;
// The Current User stream is read up to this size.
constexpr qint64 CurrentUserLimit = 64 * 1024;

quint32 Get32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

[[noreturn]] void Damaged(const QString& detail)
{
    throw EKxError(KxEngineText::Damaged(detail));
}

// Every record inside its parent, every container filled exactly by its children; iterative,
// so that deep nesting costs memory in proportion to the stream, not stack.
void CheckTree(const QByteArray& data, const TkxPptRecord& top)
{
    std::vector<TkxPptRecord> pending{top};
    while (!pending.empty()) {
        const TkxPptRecord parent = pending.back();
        pending.pop_back();
        if (!parent.IsContainer())
            continue;
        // Each child is at least its 8-byte header long, so every pass moves forward and the loop
        // ends. A child with an empty body moves the walk 8 bytes.
        for (qsizetype at = parent.Body(); at < parent.End();) {
            const auto child = KxPptRecords::At(data, at, parent.End());
            if (!child)
                Damaged(QStringLiteral("a record at byte %1 runs past its parent").arg(at));
            pending.push_back(*child);
            at = child->End();
        }
    }
}

QByteArray ReadStream(const TkxCompoundFile& file, const QString& name, qint64 limit)
{
    const auto bytes = file.Read(name, limit);
    if (!bytes)
        Damaged(QStringLiteral("the stream \"%1\" cannot be read").arg(name));
    return *bytes;
}

qsizetype CurrentEdit(const QByteArray& user)
{
    const auto atom = KxPptRecords::At(user, 0, user.size());
    if (!atom || atom->Type != KxPptType::CurrentUserAtom || atom->Length < CurrentUserFixed)
        Damaged(QStringLiteral("the current user record is missing"));
    // The body begins at byte 8: its stated size, then the token at 12, then the offset of the
    // latest edit at 16. The encrypted token is tested first so that such a deck reports a
    // password rather than damage.
    const quint32 token = Get32(user, 12);
    if (token == EncryptedToken)
        throw EKxError(KxEngineText::PasswordProtected());
    if (token != PlainToken || Get32(user, 8) != CurrentUserFixed)
        Damaged(QStringLiteral("the current user record is not valid"));
    return qsizetype(Get32(user, 16));
}

// Adds the entries of one persist directory that a later edit has not set.
void ReadDirectory(const QByteArray& data, const TkxPptRecord& dir, QMap<quint32, quint32>& persist)
{
    for (qsizetype at = dir.Body(); at < dir.End();) {
        if (at + 4 > dir.End())
            Damaged(QStringLiteral("the persist directory is cut short"));
        // Each run starts with a word whose low 20 bits are the first id and whose high 12 bits
        // are the count. For example, 0x00300005 gives ids 5, 6 and 7, followed by their three
        // offsets.
        const quint32 word = Get32(data, at);
        const quint32 first = word & 0xFFFFF;
        const quint32 count = word >> 20;
        at += 4;
        // The count is at most 4095, so the product cannot overflow.
        if (at + qsizetype(count) * 4 > dir.End())
            Damaged(QStringLiteral("the persist directory is cut short"));
        for (quint32 i = 0; i < count; ++i, at += 4)
            if (!persist.contains(first + i))
                persist.insert(first + i, Get32(data, at));
    }
}
} // namespace

namespace KxPptRecords {
std::optional<TkxPptRecord> At(const QByteArray& data, qsizetype offset, qsizetype end)
{
    if (offset < 0 || offset + HeaderSize > end || end > data.size())
        return std::nullopt;
    const quint16 first = qFromLittleEndian<quint16>(data.constData() + offset);
    TkxPptRecord r;
    r.Version = first & 0xF;
    r.Instance = first >> 4;
    r.Type = qFromLittleEndian<quint16>(data.constData() + offset + 2);
    r.Length = Get32(data, offset + 4);
    r.Offset = offset;
    // The length is compared in 64 bits, so a stored length near 2^32 cannot wrap. For example,
    // offset 0 and end 20 allow a body of at most 12 bytes.
    if (qint64(r.Length) > qint64(end - offset - HeaderSize))
        return std::nullopt;
    return r;
}

QByteArray Header(quint16 version, quint16 instance, quint16 type, quint32 length)
{
    QByteArray h(HeaderSize, '\0');
    // This inverts At: the instance fills the upper 12 bits and the version fills the low 4.
    qToLittleEndian<quint16>(quint16((instance << 4) | (version & 0xF)), h.data());
    qToLittleEndian<quint16>(type, h.data() + 2);
    qToLittleEndian<quint32>(length, h.data() + 4);
    return h;
}
} // namespace KxPptRecords

quint32 TkxPptDocument::U32(qsizetype at) const
{
    return Get32(Stream, at);
}

TkxPptRecord TkxPptDocument::Object(quint32 id) const
{
    const auto it = Persist.constFind(id);
    if (it == Persist.cend())
        Damaged(QStringLiteral("the persist object %1 is missing").arg(id));
    // Only the fit of the header and body within the whole stream is checked here.
    const auto record = KxPptRecords::At(Stream, qsizetype(*it), Stream.size());
    if (!record)
        Damaged(QStringLiteral("the persist object %1 lies outside the stream").arg(id));
    return *record;
}

QList<TkxPptRecord> TkxPptDocument::Children(const TkxPptRecord& parent) const
{
    QList<TkxPptRecord> children;
    if (!parent.IsContainer())
        return children;
    for (qsizetype at = parent.Body(); at < parent.End();) {
        const auto child = KxPptRecords::At(Stream, at, parent.End());
        // A child that does not fit ends the list quietly, because Read has already run CheckTree
        // over every persist object.
        if (!child)
            break;
        children << *child;
        at = child->End();
    }
    return children;
}

std::optional<TkxPptRecord> TkxPptDocument::Child(const TkxPptRecord& parent, quint16 type,
                                                  int instance) const
{
    for (const TkxPptRecord& child : Children(parent))
        if (child.Type == type && (instance < 0 || child.Instance == instance))
            return child;
    return std::nullopt;
}

TkxPptDocument TkxPptDocument::Read(const TkxCompoundFile& file)
{
    TkxPptDocument doc;
    doc.CurrentUser = ReadStream(file, QStringLiteral("Current User"), CurrentUserLimit);
    doc.EditOffset = CurrentEdit(doc.CurrentUser);
    doc.Stream = ReadStream(file, QStringLiteral("PowerPoint Document"), StreamLimit);
    // Edits are appended: each earlier edit lies before the one that names it.
    qsizetype at = doc.EditOffset;
    std::optional<quint32> encryption;
    // On the first pass the latest edit is read even at offset 0. Later passes stop once the
    // previous offset is 0.
    for (bool latest = true; at > 0 || latest; latest = false) {
        const auto edit = KxPptRecords::At(doc.Stream, at, doc.Stream.size());
        if (!edit || edit->Type != KxPptType::UserEditAtom || edit->Length < EditFixed)
            Damaged(QStringLiteral("the user edit at byte %1 is missing").arg(at));
        if (latest) {
            doc.Edit = doc.Stream.mid(edit->Body(), edit->Length);
            // The edit body holds the previous edit's offset at 8, the persist directory's offset
            // at 12, the document id at 16 and the persist seed at 20.
            doc.DocumentId = doc.U32(edit->Body() + 16);
            doc.PersistSeed = doc.U32(edit->Body() + 20);
            if (edit->Length >= EditFixed + 4)
                encryption = doc.U32(edit->Body() + EditFixed);
        }
        const auto dir =
            KxPptRecords::At(doc.Stream, qsizetype(doc.U32(edit->Body() + 12)), doc.Stream.size());
        if (!dir || dir->Type != KxPptType::PersistDirectoryAtom)
            Damaged(QStringLiteral("the persist directory is missing"));
        ReadDirectory(doc.Stream, *dir, doc.Persist);
        const qsizetype previous = qsizetype(doc.U32(edit->Body() + 8));
        // Offsets must strictly decrease, so the walk ends and a cycle of edits is rejected.
        if (previous >= at)
            Damaged(QStringLiteral("the user edits loop"));
        at = previous;
    }
    // An encrypted deck names its encryption record in its latest edit.
    if (encryption && doc.Persist.contains(*encryption) &&
        doc.Object(*encryption).Type == CryptSession)
        throw EKxError(KxEngineText::PasswordProtected());
    // Every tree is checked before any container's children are read below.
    for (auto it = doc.Persist.cbegin(); it != doc.Persist.cend(); ++it)
        CheckTree(doc.Stream, doc.Object(it.key()));
    doc.Document = doc.Object(doc.DocumentId);
    if (doc.Document.Type != KxPptType::Document)
        Damaged(QStringLiteral("the document record is missing"));
    // Only the slide list with instance 0 is read. Slides are numbered in messages by how many
    // were accepted before them, counting from 1.
    if (const auto list = doc.Child(doc.Document, KxPptType::SlideListWithText, 0))
        for (const TkxPptRecord& r : doc.Children(*list)) {
            if (r.Type != KxPptType::SlidePersistAtom)
                continue;
            if (r.Length < 4)
                Damaged(QStringLiteral("slide %1 is not valid").arg(doc.SlideIds.size() + 1));
            const quint32 id = doc.U32(r.Body());
            if (doc.Object(id).Type != KxPptType::Slide)
                Damaged(QStringLiteral("slide %1 is missing").arg(doc.SlideIds.size() + 1));
            doc.SlideIds << id;
        }
    return doc;
}
