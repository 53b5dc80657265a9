/*
 * Reads the macro project part of an Open XML presentation and installs one into a saved package
 * in place. Put opens the package for writing and requires the presentation relationships and
 * content types. It then stores the project and edits those two parts only where their text
 * changes. libzip writes nothing until zip_close, so a throw before that lets the handle's deleter
 * discard every staged change and the file stays as it was.
 */
#include "kxPackageProject.h"

#include "kxEngineText.h"
#include "kxError.h"

#include <QFile>
#include <QRegularExpression>

#include <zip.h>

#include <memory>

namespace {
constexpr qint64 PartLimit = 64 * 1024 * 1024;
const QString ProjectPart = QStringLiteral("ppt/vbaProject.bin");
const QString ContentTypes = QStringLiteral("[Content_Types].xml");
const QString PresentationRels = QStringLiteral("ppt/_rels/presentation.xml.rels");
const char* const ProjectType = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
const char* const MacroMainType =
    "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";

struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

[[noreturn]] void Failed(const QString& detail)
{
    throw EKxError(KxEngineText::CouldNotWrite(detail));
}

TZip Open(const QString& package, int flags)
{
    int error = 0;
    // libzip's error code is not used; a failed open is just a null handle.
    return TZip(zip_open(QFile::encodeName(package).constData(), flags, &error));
}

std::optional<QByteArray> Entry(zip_t* zip, const QString& name)
{
    zip_stat_t st;
    // An entry without a known size, or one larger than PartLimit, is refused before anything is
    // inflated.
    if (zip_stat(zip, name.toUtf8().constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > quint64(PartLimit))
        return std::nullopt;
    zip_file_t* file = zip_fopen(zip, name.toUtf8().constData(), 0);
    if (!file)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
    // Closing checks the entry's checksum.
    const bool sound = zip_fclose(file) == 0 && read == zip_int64_t(st.size);
    return sound ? std::optional(bytes) : std::nullopt;
}

void Store(zip_t* zip, const QString& name, const QByteArray& bytes)
{
    // libzip copies nothing: the buffer must live until the package is closed, so it keeps
    // a copy of its own.
    void* copy = malloc(size_t(qMax<qsizetype>(bytes.size(), 1)));
    memcpy(copy, bytes.constData(), size_t(bytes.size()));
    // The final 1 makes libzip free copy together with the source; malloc asks for at least one
    // byte so an empty project still has a buffer.
    zip_source_t* source = zip_source_buffer(zip, copy, zip_uint64_t(bytes.size()), 1);
    if (!source)
        Failed(QStringLiteral("the package could not be changed"));
    // An existing entry is replaced and a missing one is added.
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), 0);
    const bool stored = index >= 0 ? zip_file_replace(zip, zip_uint64_t(index), source, 0) == 0
                                   : zip_file_add(zip, name.toUtf8().constData(), source, 0) >= 0;
    if (!stored) {
        // libzip takes the source only when storing succeeds, so otherwise it is freed here.
        zip_source_free(source);
        Failed(QStringLiteral("the package could not be changed"));
    }
}

QByteArray WithRelationship(QByteArray rels)
{
    // Any mention of the project type leaves the relationships as they are.
    if (rels.contains(ProjectType))
        return rels;
    // Picks the first free id: with rIdVba1 present, the new one is rIdVba2. Its relative target
    // resolves against ppt/ to ppt/vbaProject.bin.
    int n = 1;
    while (rels.contains(QStringLiteral("Id=\"rIdVba%1\"").arg(n).toUtf8()))
        ++n;
    const QByteArray rel = QStringLiteral("<Relationship Id=\"rIdVba%1\" Type=\"%2\" "
                                          "Target=\"vbaProject.bin\"/>")
                               .arg(n)
                               .arg(QLatin1String(ProjectType))
                               .toUtf8();
    // The relationship goes in before the last closing tag, so the rest of the text is kept byte
    // for byte.
    const qsizetype end = rels.lastIndexOf("</Relationships>");
    if (end < 0)
        Failed(QStringLiteral("the package's relationships are damaged"));
    return rels.insert(end, rel);
}

QByteArray WithContentTypes(QByteArray types)
{
    QString text = QString::fromUtf8(types);
    static const QRegularExpression main(
        QStringLiteral("(PartName=\"/ppt/presentation.xml\"\\s+ContentType=\")[^\"]*\""));
    // The presentation's type is switched to the macro-enabled one only where PartName comes right
    // before ContentType, separated by whitespace; other layouts are left as written.
    text.replace(main, QStringLiteral("\\1%1\"").arg(QLatin1String(MacroMainType)));
    // The Override is added only when the project part name appears nowhere in the text.
    if (!text.contains(QLatin1String("/ppt/vbaProject.bin"))) {
        const qsizetype end = text.lastIndexOf(QLatin1String("</Types>"));
        if (end < 0)
            Failed(QStringLiteral("the package's content types are damaged"));
        text.insert(end, QStringLiteral("<Override PartName=\"/ppt/vbaProject.bin\" "
                                        "ContentType=\"application/vnd.ms-office.vbaProject\"/>"));
    }
    return text.toUtf8();
}
} // namespace

namespace KxPackageProject {
std::optional<QByteArray> Read(const QString& package)
{
    const TZip zip = Open(package, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!zip)
        return std::nullopt;
    return Entry(zip.get(), ProjectPart);
}

void Put(const QString& package, const QByteArray& project)
{
    TZip zip = Open(package, 0);
    if (!zip)
        Failed(QStringLiteral("the saved package cannot be opened"));
    // Both parts are read before anything is staged, so a package that lacks either one is refused
    // unchanged.
    const auto rels = Entry(zip.get(), PresentationRels);
    const auto types = Entry(zip.get(), ContentTypes);
    if (!rels || !types)
        Failed(QStringLiteral("the saved package is incomplete"));
    Store(zip.get(), ProjectPart, project);
    const QByteArray newRels = WithRelationship(*rels);
    if (newRels != *rels)
        Store(zip.get(), PresentationRels, newRels);
    const QByteArray newTypes = WithContentTypes(*types);
    if (newTypes != *types)
        Store(zip.get(), ContentTypes, newTypes);
    if (zip_close(zip.get()) != 0)
        Failed(QString::fromUtf8(zip_strerror(zip.get())));
    (void)zip.release();
}
} // namespace KxPackageProject
