#include "kxPackageContent.h"

#include "kxEngineText.h"
#include "kxError.h"
#include "kxPackageParts.h"
#include "kxPackageProbe.h"
#include "kxPackageReader.h"
#include "kxPackageXmlReader.h"
#include "kxVbaStreams.h"

#include <QSet>

namespace {
const QString DrawingNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString RelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString CompatibilityNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
// A macro project larger than this is no project a deck would carry.
constexpr qint64 MacroProjectLimit = 64 * 1024 * 1024;

struct TSlide {
    QString Text;
    // Pictures by their contents (size and checksum of the part): the same picture used twice
    // is one picture, as 97-2003 decks store it once.
    QSet<QString> Pictures;
    QSet<QString> LinkTargets;
};

bool IsDrawing(const QXmlStreamReader& reader, const char* name)
{
    return reader.namespaceUri() == DrawingNamespace && reader.name() == QLatin1String(name);
}

QString PictureKey(const TkxPackageReader& zip, const QXmlStreamReader& reader,
                   const QHash<QString, TkxRelationship>& rels)
{
    for (const char* kind : {"embed", "link"}) {
        const QString id =
            reader.attributes().value(RelationshipsNamespace, QLatin1String(kind)).toString();
        const auto rel = rels.constFind(id);
        if (id.isEmpty() || rel == rels.cend())
            continue;
        if (rel->External)
            return rel->Target;
        if (const auto* entry = zip.Entry(rel->Target))
            return QStringLiteral("%1:%2").arg(entry->Size).arg(entry->Crc);
    }
    return {};
}

// A link of a click or hover that leads somewhere: an address outside the package, or a slide
// or other part inside it. A link into the package that names no part (a bookmark of a word
// processor, "#_ftn1") leads nowhere, and the office drops it.
void AddLink(TSlide& slide, const TkxPackageReader& zip, const QXmlStreamReader& reader,
             const QHash<QString, TkxRelationship>& rels)
{
    const QString id =
        reader.attributes().value(RelationshipsNamespace, QLatin1String("id")).toString();
    const auto rel = rels.constFind(id);
    if (rel == rels.cend())
        return;
    const bool link = rel->Type.endsWith(QLatin1String("/hyperlink")) ||
                      rel->Type.endsWith(QLatin1String("/slide"));
    if (link && (rel->External || zip.Contains(rel->Target)))
        slide.LinkTargets.insert(rel->Target);
}

// The text runs, pictures and links of a slide (or of a master or layout, of which only the
// pictures count). Field text (slide numbers, dates) is left out: it is
// the office's to fill in. Of alternative content only the first choice counts, as a reader
// shows only that.
TSlide ReadSlide(const TkxPackageReader& zip, const QString& part)
{
    TSlide slide;
    const auto device = zip.Open(part);
    if (!device)
        return slide;
    const auto rels = KxPackageParts::Relationships(zip, part);
    TkxPackageXmlReader reader(device.get());
    int inField = 0;
    int inFallback = 0;
    int inText = 0;
    while (reader.Next()) {
        const bool fallback = reader.namespaceUri() == CompatibilityNamespace &&
                              reader.name() == QLatin1String("Fallback");
        if (reader.isCharacters() && inText > 0 && inField == 0 && inFallback == 0) {
            slide.Text += reader.text();
            continue;
        }
        if (reader.isEndElement()) {
            inField -= IsDrawing(reader, "fld");
            inText -= IsDrawing(reader, "t");
            inFallback -= fallback;
            if (IsDrawing(reader, "p") || IsDrawing(reader, "br"))
                slide.Text += u' ';
            continue;
        }
        if (!reader.isStartElement())
            continue;
        inField += IsDrawing(reader, "fld");
        inFallback += fallback;
        inText += IsDrawing(reader, "t");
        if (inFallback > 0)
            continue;
        if (IsDrawing(reader, "blip")) {
            const QString key = PictureKey(zip, reader, rels);
            if (!key.isEmpty())
                slide.Pictures.insert(key);
        } else if (IsDrawing(reader, "hlinkClick") || IsDrawing(reader, "hlinkHover"))
            AddLink(slide, zip, reader, rels);
    }
    return slide;
}

// The masters and layouts the slides are drawn on, whose pictures a deck holds too.
QStringList Backgrounds(const TkxPackageReader& zip, const QString& mainPart)
{
    QStringList parts;
    for (const TkxRelationship& master : KxPackageParts::Relationships(zip, mainPart)) {
        if (master.External || !master.Type.endsWith(QLatin1String("/slideMaster")))
            continue;
        parts << master.Target;
        for (const TkxRelationship& layout : KxPackageParts::Relationships(zip, master.Target))
            if (!layout.External && layout.Type.endsWith(QLatin1String("/slideLayout")))
                parts << layout.Target;
    }
    return parts;
}

QMap<QString, QByteArray> MacroModules(const TkxPackageReader& zip, const QString& mainPart)
{
    for (const TkxRelationship& rel : KxPackageParts::Relationships(zip, mainPart))
        if (rel.Type.endsWith(QLatin1String("/vbaProject")) && !rel.External) {
            const auto bytes = zip.Read(rel.Target, MacroProjectLimit);
            return bytes ? KxVbaStreams::ModuleStreams(*bytes) : QMap<QString, QByteArray>();
        }
    return {};
}
} // namespace

TkxDeckContent ReadPackageContent(const QString& path)
{
    if (KxPackageProbe::Probe(path).ExpectedSlides < 0)
        throw EKxError(KxEngineText::NotPresentation());
    const TkxPackageReader zip(path);
    const QString mainPart = KxPackageParts::MainPart(zip);
    TkxDeckContent content;
    QSet<QString> pictures;
    for (const QString& part : KxPackageParts::SlideParts(zip, mainPart)) {
        const TSlide slide = ReadSlide(zip, part);
        content.SlideTexts << slide.Text.simplified();
        pictures.unite(slide.Pictures);
        content.HyperlinkCount += int(slide.LinkTargets.size());
    }
    for (const QString& part : Backgrounds(zip, mainPart))
        pictures.unite(ReadSlide(zip, part).Pictures);
    content.SlideCount = int(content.SlideTexts.size());
    content.PictureCount = int(pictures.size());
    content.MacroModules = MacroModules(zip, mainPart);
    return content;
}
