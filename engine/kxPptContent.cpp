#include "kxPptContent.h"

#include "kxCompoundFile.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxMacroProject.h"
#include "kxPptRecords.h"
#include "kxVbaStreams.h"

#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <vector>

namespace {
constexpr int BlipEntryRefCount = 24;
constexpr int InteractiveInfoSize = 16;
constexpr quint8 HyperlinkAction = 4;
constexpr int MasterList = 1;
constexpr quint16 PictureName = 0x0105;
constexpr quint16 PictureFlags = 0x0106;
constexpr quint32 PictureLinkedToFile = 0x8;

QString AtomText(const TkxPptDocument& doc, const TkxPptRecord& r)
{
    if (r.Type == KxPptType::TextCharsAtom)
        return QString::fromUtf16(
            reinterpret_cast<const char16_t*>(doc.Stream.constData() + r.Body()), r.Length / 2);
    return QString::fromLatin1(doc.Stream.constData() + r.Body(), r.Length);
}

bool IsText(const TkxPptRecord& r)
{
    return r.Type == KxPptType::TextCharsAtom || r.Type == KxPptType::TextBytesAtom;
}

// The placeholder texts the slide list keeps for each slide, by the slide's persist id.
QHash<quint32, QStringList> ListedTexts(const TkxPptDocument& doc)
{
    QHash<quint32, QStringList> texts;
    const auto list = doc.Child(doc.Document, KxPptType::SlideListWithText, 0);
    if (!list)
        return texts;
    QStringList* current = nullptr;
    for (const TkxPptRecord& r : doc.Children(*list)) {
        if (r.Type == KxPptType::SlidePersistAtom && r.Length >= 4)
            current = &texts[doc.U32(r.Body())];
        else if (current && r.Type == KxPptType::TextHeaderAtom)
            current->append(QString());
        else if (current && !current->isEmpty() && IsText(r))
            current->last() = AtomText(doc, r);
    }
    return texts;
}

// The texts of a slide's shapes in drawing order; a placeholder's text is the slide list's.
QString SlideText(const TkxPptDocument& doc, quint32 id, const QStringList& listed)
{
    QStringList parts;
    const auto drawing = doc.Child(doc.Object(id), KxPptType::Drawing);
    std::vector<TkxPptRecord> pending;
    if (drawing)
        pending.push_back(*drawing);
    while (!pending.empty()) {
        const TkxPptRecord r = pending.back();
        pending.pop_back();
        if (r.Type == KxPptType::ClientTextbox) {
            for (const TkxPptRecord& item : doc.Children(r))
                if (IsText(item))
                    parts << AtomText(doc, item);
                else if (item.Type == KxPptType::OutlineTextRefAtom && item.Length >= 4)
                    parts << listed.value(qsizetype(doc.U32(item.Body())));
            continue;
        }
        const QList<TkxPptRecord> children = doc.Children(r);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            pending.push_back(*it);
    }
    return parts.join(u' ').simplified();
}

// Pictures the deck uses: the entries of its picture store that something refers to.
int StoredPictureCount(const TkxPptDocument& doc)
{
    const auto group = doc.Child(doc.Document, KxPptType::DrawingGroup);
    if (!group)
        return 0;
    int count = 0;
    std::vector<TkxPptRecord> pending{*group};
    while (!pending.empty()) {
        const TkxPptRecord r = pending.back();
        pending.pop_back();
        if (r.Type == KxPptType::BlipStoreEntry) {
            if (r.Length >= BlipEntryRefCount + 4 && doc.U32(r.Body() + BlipEntryRefCount) > 0)
                ++count;
            continue;
        }
        for (const TkxPptRecord& child : doc.Children(r))
            pending.push_back(child);
    }
    return count;
}

// The persist ids a list of slides or masters names, in order.
QList<quint32> ListedIds(const TkxPptDocument& doc, int list)
{
    QList<quint32> ids;
    if (const auto records = doc.Child(doc.Document, KxPptType::SlideListWithText, list))
        for (const TkxPptRecord& r : doc.Children(*records))
            if (r.Type == KxPptType::SlidePersistAtom && r.Length >= 4)
                ids << doc.U32(r.Body());
    return ids;
}

// The file or address a shape's picture is linked to, when the shape links its picture instead
// of holding it: such a picture has no entry in the picture store, only its name and a flag among
// the shape's options, whose complex values follow the table of options in their order.
QString LinkedPictureName(const TkxPptDocument& doc, const TkxPptRecord& options)
{
    const qsizetype table = options.Body();
    qsizetype data = table + 6 * qsizetype(options.Instance);
    if (data > options.End())
        return {};
    QString name;
    quint32 flags = 0;
    for (qsizetype at = table; at < table + 6 * qsizetype(options.Instance); at += 6) {
        const quint16 id = qFromLittleEndian<quint16>(doc.Stream.constData() + at);
        const quint32 value = doc.U32(at + 2);
        const bool complex = id & 0x8000;
        if ((id & 0x3FFF) == PictureName && complex && value % 2 == 0 &&
            qsizetype(value) <= options.End() - data)
            name = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(doc.Stream.constData() + data), value / 2);
        else if ((id & 0x3FFF) == PictureFlags && !complex)
            flags = value;
        if (complex)
            data += qsizetype(value);
    }
    while (name.endsWith(QChar(0)))
        name.chop(1);
    return flags & PictureLinkedToFile ? name : QString();
}

// The linked pictures of the slides and masters, once per name.
QSet<QString> LinkedPictures(const TkxPptDocument& doc)
{
    QSet<QString> names;
    QSet<quint32> all(doc.SlideIds.cbegin(), doc.SlideIds.cend());
    for (quint32 id : ListedIds(doc, MasterList))
        all.insert(id);
    for (quint32 id : all) {
        std::vector<TkxPptRecord> pending{doc.Object(id)};
        while (!pending.empty()) {
            const TkxPptRecord r = pending.back();
            pending.pop_back();
            if (r.Type == KxPptType::ShapeOptions) {
                if (const QString name = LinkedPictureName(doc, r); !name.isEmpty())
                    names.insert(name);
                continue;
            }
            for (const TkxPptRecord& child : doc.Children(r))
                pending.push_back(child);
        }
    }
    return names;
}

// The links each slide uses (a shape's or a text range's click or hover action that names a
// hyperlink), counted once per slide; links only the notes use are not the slides'.
int HyperlinkCount(const TkxPptDocument& doc)
{
    // Placeholder text, and the links of its ranges, is kept in the slide list.
    QHash<quint32, std::vector<TkxPptRecord>> listed;
    if (const auto list = doc.Child(doc.Document, KxPptType::SlideListWithText, 0)) {
        std::vector<TkxPptRecord>* current = nullptr;
        for (const TkxPptRecord& r : doc.Children(*list))
            if (r.Type == KxPptType::SlidePersistAtom && r.Length >= 4)
                current = &listed[doc.U32(r.Body())];
            else if (current)
                current->push_back(r);
    }
    int count = 0;
    for (quint32 id : doc.SlideIds) {
        QSet<quint32> links;
        std::vector<TkxPptRecord> pending = listed.value(id);
        pending.push_back(doc.Object(id));
        while (!pending.empty()) {
            const TkxPptRecord r = pending.back();
            pending.pop_back();
            if (r.Type == KxPptType::InteractiveInfoAtom && r.Length >= InteractiveInfoSize &&
                quint8(doc.Stream[r.Body() + 8]) == HyperlinkAction)
                links.insert(doc.U32(r.Body() + 4));
            for (const TkxPptRecord& child : doc.Children(r))
                pending.push_back(child);
        }
        count += int(links.size());
    }
    return count;
}
} // namespace

TkxDeckContent ReadPptContent(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw EKxError(KxEngineText::CouldNotRead(QStringLiteral("the file does not exist")));
    const TkxCompoundFile file(path);
    if (!file.IsCompound())
        throw EKxError(KxEngineText::NotPresentation());
    if (!file.IsValid())
        throw EKxError(KxEngineText::Damaged(file.Problem()));
    if (file.HasStream(QStringLiteral("EncryptedSummary")))
        throw EKxError(KxEngineText::PasswordProtected());
    if (!file.HasStream(QStringLiteral("PowerPoint Document")))
        throw EKxError(KxEngineText::NotPresentation());
    const TkxPptDocument doc = TkxPptDocument::Read(file);
    TkxDeckContent content;
    content.SlideCount = int(doc.SlideIds.size());
    const auto listed = ListedTexts(doc);
    for (quint32 id : doc.SlideIds)
        content.SlideTexts << SlideText(doc, id, listed.value(id));
    content.PictureCount = StoredPictureCount(doc) + int(LinkedPictures(doc).size());
    content.HyperlinkCount = HyperlinkCount(doc);
    if (const auto project = KxMacroProject::FromPpt(doc))
        content.MacroModules = KxVbaStreams::ModuleStreams(*project);
    return content;
}
