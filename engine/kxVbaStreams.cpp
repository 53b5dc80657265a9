#include "kxVbaStreams.h"

#include "kxEngineText.h"
#include "kxError.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>

namespace {
constexpr qsizetype HeaderSize = 512;

[[noreturn]] void Damaged(const QString& detail)
{
    throw EKxError(KxEngineText::CouldNotRead(
        QStringLiteral("the macro project is damaged (%1)").arg(detail)));
}

quint32 U32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The header's counts must fit in the bytes there are before libgsf follows them.
void CheckHeader(const QByteArray& bytes)
{
    static const QByteArray magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (bytes.size() < HeaderSize || !bytes.startsWith(magic))
        Damaged(QStringLiteral("not a compound file"));
    const int shift = quint8(bytes[0x1E]) | quint8(bytes[0x1F]) << 8;
    if (shift != 9 && shift != 12)
        Damaged(QStringLiteral("sector size"));
    const quint64 sectors = quint64(bytes.size()) >> shift;
    for (const qsizetype count : {0x2C, 0x40, 0x48})
        if (U32(bytes, count) > sectors)
            Damaged(QStringLiteral("sector counts"));
}

struct TUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
using TGsf = std::unique_ptr<void, TUnref>;

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}
} // namespace

namespace KxVbaStreams {
QMap<QString, QByteArray> ModuleStreams(const QByteArray& compound)
{
    CheckHeader(compound);
    InitOnce();
    GError* error = nullptr;
    const TGsf input(gsf_input_memory_new(reinterpret_cast<const guint8*>(compound.constData()),
                                          compound.size(), FALSE));
    const TGsf ole(gsf_infile_msole_new(GSF_INPUT(input.get()), &error));
    if (!ole) {
        const QString detail = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        Damaged(detail);
    }
    QMap<QString, QByteArray> modules;
    GsfInfile* root = GSF_INFILE(ole.get());
    GsfInput* vbaChild = nullptr;
    for (int i = 0; i < gsf_infile_num_children(root); ++i)
        if (QString::fromUtf8(gsf_infile_name_by_index(root, i))
                .compare(QLatin1String("VBA"), Qt::CaseInsensitive) == 0)
            vbaChild = gsf_infile_child_by_index(root, i);
    if (!vbaChild || !GSF_IS_INFILE(vbaChild)) {
        if (vbaChild)
            g_object_unref(vbaChild);
        return modules;
    }
    const TGsf vba(vbaChild);
    GsfInfile* storage = GSF_INFILE(vbaChild);
    for (int i = 0; i < gsf_infile_num_children(storage); ++i) {
        const QString name = QString::fromUtf8(gsf_infile_name_by_index(storage, i));
        if (name.compare(QLatin1String("dir"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("_VBA_PROJECT"), Qt::CaseInsensitive) == 0 ||
            name.startsWith(QLatin1String("__SRP_"), Qt::CaseInsensitive))
            continue;
        const TGsf stream(gsf_infile_child_by_index(storage, i));
        GsfInput* in = GSF_INPUT(stream.get());
        const gsf_off_t size = stream ? gsf_input_size(in) : -1;
        if (size < 0 || size > compound.size())
            Damaged(name);
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (size > 0 && !gsf_input_read(in, size_t(size), reinterpret_cast<guint8*>(bytes.data())))
            Damaged(name);
        modules.insert(name, bytes);
    }
    return modules;
}
} // namespace KxVbaStreams
