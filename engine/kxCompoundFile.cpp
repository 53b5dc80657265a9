// libgsf first: its glib headers use names that Qt's keywords would change.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "kxCompoundFile.h"

#include "kxCompoundCheck.h"
#include "kxEngineText.h"
#include "kxError.h"

#include <QBuffer>
#include <QFile>

namespace {
// A storage's class identifier is 16 bytes, and the buffer starts zeroed.
constexpr int ClassIdSize = 16;
// Streams are copied in pieces of 65536 bytes; a 150000-byte stream goes as 65536, 65536 and
// 18928.
constexpr gsf_off_t CopyChunk = 1 << 16;

// Owns one reference of a GObject.
template <class T> struct TGsfRef {
    // Holds one GObject reference and drops it on destruction. Copying is deleted so the reference
    // is never dropped twice, and a null pointer is skipped.
    T* Ptr = nullptr;
    TGsfRef() = default;
    explicit TGsfRef(T* p) : Ptr(p) {}
    TGsfRef(const TGsfRef&) = delete;
    TGsfRef& operator=(const TGsfRef&) = delete;
    ~TGsfRef()
    {
        if (Ptr)
            g_object_unref(Ptr);
    }
};

bool IsStorage(GsfInput* input)
{
    // A child counts as a storage only when it is an infile reporting zero or more children, so an
    // empty storage still counts.
    return GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0;
}

// The child of storage named name, in any case; a new reference or null.
GsfInput* ChildNamed(GsfInfile* storage, const QString& name)
{
    // A linear scan. When names differ only in case, the first one by index wins.
    const int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i)
        if (QString::fromUtf8(gsf_infile_name_by_index(storage, i))
                .compare(name, Qt::CaseInsensitive) == 0)
            return gsf_infile_child_by_index(storage, i);
    return nullptr;
}

std::optional<QByteArray> ReadAll(GsfInput* input, qint64 limit)
{
    const gsf_off_t size = gsf_input_size(input);
    // A negative size, or one above limit, gives nullopt before any memory is taken. A zero-size
    // stream gives an empty array without a read.
    if (size < 0 || size > limit)
        return std::nullopt;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (size > 0 && !gsf_input_read(input, size_t(size), reinterpret_cast<guint8*>(out.data())))
        return std::nullopt;
    return out;
}

[[noreturn]] void WriteFailed(const QString& detail)
{
    // Write failures here become an EKxError worded by KxEngineText::CouldNotWrite.
    throw EKxError(KxEngineText::CouldNotWrite(detail));
}

void Write(GsfOutput* out, const QByteArray& bytes)
{
    if (!gsf_output_write(out, size_t(bytes.size()), reinterpret_cast<const guint8*>(bytes.data())))
        WriteFailed(QStringLiteral("the compound file could not be written"));
}

void CopyStream(GsfInput* in, GsfOutput* out)
{
    // Copies from the input's current position for its stated size. A failed read or write stops
    // the copy with an error.
    gsf_off_t left = gsf_input_size(in);
    while (left > 0) {
        const gsf_off_t n = qMin(left, CopyChunk);
        const guint8* data = gsf_input_read(in, size_t(n), nullptr);
        if (!data || !gsf_output_write(out, size_t(n), data))
            WriteFailed(QStringLiteral("a stream could not be copied"));
        left -= n;
    }
}

void CopyClassId(GsfInput* in, GsfOutput* out)
{
    guint8 id[ClassIdSize] = {};
    if (GSF_IS_INFILE_MSOLE(in) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), id))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), id);
}

void CopyStorage(GsfInfile* in, GsfOutfile* out, const QMap<QString, QByteArray>* replaced)
{
    // Copies the children in index order and recurses into storages along with their class ids.
    // Replacements apply only at the top call, because nested calls pass null, and names must
    // match exactly. A replaced name absent from the source is added as a new stream after the
    // copied ones.
    const int count = gsf_infile_num_children(in);
    QStringList written;
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(in, i);
        TGsfRef<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!child.Ptr)
            WriteFailed(QStringLiteral("a stream could not be read"));
        const bool storage = IsStorage(child.Ptr);
        TGsfRef<GsfOutput> target(gsf_outfile_new_child(out, name, storage));
        if (!target.Ptr)
            WriteFailed(QStringLiteral("a stream could not be made"));
        if (storage) {
            CopyClassId(child.Ptr, target.Ptr);
            CopyStorage(GSF_INFILE(child.Ptr), GSF_OUTFILE(target.Ptr), nullptr);
        } else if (replaced && replaced->contains(QString::fromUtf8(name))) {
            Write(target.Ptr, replaced->value(QString::fromUtf8(name)));
            written << QString::fromUtf8(name);
        } else
            CopyStream(child.Ptr, target.Ptr);
        if (!gsf_output_close(target.Ptr))
            WriteFailed(QStringLiteral("a stream could not be written"));
    }
    if (!replaced)
        return;
    for (auto it = replaced->cbegin(); it != replaced->cend(); ++it) {
        if (written.contains(it.key()))
            continue;
        TGsfRef<GsfOutput> target(gsf_outfile_new_child(out, it.key().toUtf8().constData(), false));
        if (!target.Ptr)
            WriteFailed(QStringLiteral("a stream could not be made"));
        Write(target.Ptr, it.value());
        if (!gsf_output_close(target.Ptr))
            WriteFailed(QStringLiteral("a stream could not be written"));
    }
}
} // namespace

namespace {
// Writes the streams whose paths begin with prefix into storage, making storages on the way.
void WriteTree(GsfOutfile* storage, const QMap<QString, QByteArray>& streams, const QString& prefix)
{
    // Paths are split one level at a time. Streams directly under prefix are written first, in key
    // order, and each first piece with more path after it becomes one storage, filled by a call
    // with the longer prefix. Keys "A", "S/B" and "S/T/C" give stream A and storage S, which holds
    // B and storage T holding C.
    QStringList storages;
    for (auto it = streams.cbegin(); it != streams.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        const qsizetype slash = rest.indexOf(u'/');
        if (slash >= 0) {
            // A storage is listed once, however many streams lie beneath it.
            if (!storages.contains(rest.left(slash)))
                storages << rest.left(slash);
            continue;
        }
        TGsfRef<GsfOutput> stream(gsf_outfile_new_child(storage, rest.toUtf8().constData(), false));
        if (!stream.Ptr)
            WriteFailed(QStringLiteral("a stream could not be made"));
        Write(stream.Ptr, it.value());
        if (!gsf_output_close(stream.Ptr))
            WriteFailed(QStringLiteral("a stream could not be written"));
    }
    for (const QString& name : storages) {
        TGsfRef<GsfOutput> child(gsf_outfile_new_child(storage, name.toUtf8().constData(), true));
        if (!child.Ptr)
            WriteFailed(QStringLiteral("a storage could not be made"));
        WriteTree(GSF_OUTFILE(child.Ptr), streams, prefix + name + u'/');
        if (!gsf_output_close(child.Ptr))
            WriteFailed(QStringLiteral("a storage could not be written"));
    }
}
} // namespace

struct TkxCompoundFile::TImpl {
    TGsfRef<GsfInfile> Root;
    // The storage at path, as a new reference; null when there is none.
    GsfInput* Find(const QString& path) const
    {
        // Takes an extra reference on the root so that each step can drop the node it leaves,
        // whether the walk ends on the root, a storage or a stream. Empty pieces are skipped, so
        // "" and "/" give the root and "A//B" equals "A/B". A piece below a stream, or a missing
        // name, gives null.
        GsfInput* at = GSF_INPUT(g_object_ref(Root.Ptr));
        for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
            GsfInput* next = IsStorage(at) ? ChildNamed(GSF_INFILE(at), piece) : nullptr;
            g_object_unref(at);
            if (!next)
                return nullptr;
            at = next;
        }
        return at;
    }
};

// Defined here, where TImpl is complete, so the unique_ptr can delete it.
TkxCompoundFile::~TkxCompoundFile() = default;

TkxCompoundFile::TkxCompoundFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened or lacks the signature leaves Compound false and no Impl. A
    // damaged file keeps its Damage text and never reaches libgsf.
    if (!file.open(QIODevice::ReadOnly) || !KxCompoundCheck::HasSignature(file))
        return;
    Compound = true;
    Damage = KxCompoundCheck::Problem(file);
    if (!Damage.isEmpty())
        return;
    GError* error = nullptr;
    // libgsf opens the file again by name. The error text is dropped, and a null input is reported
    // by Open.
    Open(gsf_input_stdio_new(QFile::encodeName(path).constData(), &error));
    if (error)
        g_error_free(error);
}

TkxCompoundFile::TkxCompoundFile(const QByteArray& bytes) : Bytes(bytes)
{
    // Bytes is kept as a member because the memory input wraps it with needs_free false. It must
    // stay unchanged while Impl exists.
    QBuffer buffer(&Bytes);
    if (!buffer.open(QIODevice::ReadOnly) || !KxCompoundCheck::HasSignature(buffer))
        return;
    Compound = true;
    Damage = KxCompoundCheck::Problem(buffer);
    if (!Damage.isEmpty())
        return;
    Open(gsf_input_memory_new(reinterpret_cast<const guint8*>(Bytes.constData()), Bytes.size(),
                              false));
}

void TkxCompoundFile::Open(void* opened)
{
    // Takes over the caller's reference and drops it on every return.
    TGsfRef<GsfInput> input(static_cast<GsfInput*>(opened));
    if (!input.Ptr) {
        Damage = QStringLiteral("the compound file could not be opened");
        return;
    }
    GError* error = nullptr;
    GsfInfile* root = gsf_infile_msole_new(input.Ptr, &error);
    if (error)
        g_error_free(error);
    // A failed open leaves Impl null, so IsValid is false and every reader gives its empty answer.
    if (!root) {
        Damage = QStringLiteral("the compound file could not be read");
        return;
    }
    Impl = std::make_unique<TImpl>();
    Impl->Root.Ptr = root;
}

bool TkxCompoundFile::IsValid() const
{
    // A damaged compound file is Compound but not valid.
    return Impl != nullptr;
}

bool TkxCompoundFile::HasStream(const QString& path) const
{
    if (!Impl)
        return false;
    TGsfRef<GsfInput> found(Impl->Find(path));
    // False for a storage, a missing path or an unopened file.
    return found.Ptr && !IsStorage(found.Ptr);
}

qint64 TkxCompoundFile::Size(const QString& path) const
{
    if (!Impl)
        return -1;
    TGsfRef<GsfInput> found(Impl->Find(path));
    return found.Ptr && !IsStorage(found.Ptr) ? qint64(gsf_input_size(found.Ptr)) : -1;
}

std::optional<QByteArray> TkxCompoundFile::Read(const QString& path, qint64 limit) const
{
    if (!Impl)
        return std::nullopt;
    TGsfRef<GsfInput> found(Impl->Find(path));
    if (!found.Ptr || IsStorage(found.Ptr))
        return std::nullopt;
    // ReadAll applies limit, so a stream longer than limit gives nullopt instead of a cut copy.
    return ReadAll(found.Ptr, limit);
}

QStringList TkxCompoundFile::Children(const QString& storage) const
{
    QStringList names;
    if (!Impl)
        return names;
    TGsfRef<GsfInput> found(Impl->Find(storage));
    if (!found.Ptr || !IsStorage(found.Ptr))
        return names;
    // Lists streams and storages alike, in the library's index order. A stream path or a missing
    // path gives an empty list.
    const int count = gsf_infile_num_children(GSF_INFILE(found.Ptr));
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(gsf_infile_name_by_index(GSF_INFILE(found.Ptr), i));
    return names;
}

QStringList TkxCompoundFile::Streams(const QString& storage) const
{
    QStringList streams;
    // Names come back bare, but each check needs the full path, so the root "" gets no leading
    // slash. Each HasStream call walks again from the root.
    const QString prefix = storage.isEmpty() ? QString() : storage + u'/';
    for (const QString& name : Children(storage))
        if (HasStream(prefix + name))
            streams << name;
    return streams;
}

void TkxCompoundFile::WriteCopy(const QString& target,
                                const QMap<QString, QByteArray>& replaced) const
{
    // A copy can only be made from an opened source; otherwise no target is created.
    if (!Impl)
        WriteFailed(QStringLiteral("the source is no readable compound file"));
    GError* error = nullptr;
    TGsfRef<GsfOutput> sink(gsf_output_stdio_new(QFile::encodeName(target).constData(), &error));
    if (error)
        g_error_free(error);
    if (!sink.Ptr)
        WriteFailed(QStringLiteral("the file could not be created"));
    TGsfRef<GsfOutfile> out(gsf_outfile_msole_new(sink.Ptr));
    CopyClassId(GSF_INPUT(Impl->Root.Ptr), GSF_OUTPUT(out.Ptr));
    CopyStorage(Impl->Root.Ptr, out.Ptr, &replaced);
    // Closing the compound file closes the file beneath it.
    if (!gsf_output_close(GSF_OUTPUT(out.Ptr)) || !gsf_output_is_closed(sink.Ptr))
        WriteFailed(QStringLiteral("the compound file could not be finished"));
}

void TkxCompoundFile::Write(const QString& target, const QMap<QString, QByteArray>& streams)
{
    GError* error = nullptr;
    TGsfRef<GsfOutput> sink(gsf_output_stdio_new(QFile::encodeName(target).constData(), &error));
    if (error)
        g_error_free(error);
    if (!sink.Ptr)
        WriteFailed(QStringLiteral("the file could not be created"));
    TGsfRef<GsfOutfile> out(gsf_outfile_msole_new(sink.Ptr));
    // Unlike WriteCopy, this sets no class ids and makes storages only from the stream paths, so
    // an empty storage cannot be written.
    WriteTree(out.Ptr, streams, QString());
    if (!gsf_output_close(GSF_OUTPUT(out.Ptr)) || !gsf_output_is_closed(sink.Ptr))
        WriteFailed(QStringLiteral("the compound file could not be finished"));
}
