/*
 * Decides from a file's first bytes whether it is a zip package or a compound file, then checks it
 * deeply enough to raise the engine's error texts before the office loads it. Packages go through
 * ProbePackage, which runs the package checks, looks for a macro project and counts the listed
 * slides. Compound files go through ProbeCompound, which reads the slide list and macro project
 * from the document stream.
 */
#include "kxPackageProbe.h"

#include "kxCompoundFile.h"
#include "kxEngineText.h"
#include "kxError.h"
#include "kxMacroProject.h"
#include "kxPackageCheck.h"
#include "kxPackageParts.h"
#include "kxPackageReader.h"
#include "kxPptRecords.h"

#include <QFile>
#include <QFileInfo>

namespace {
[[noreturn]] void Damaged(const QString& detail)
{
    throw EKxError(KxEngineText::CouldNotRead(detail));
}

// An Open XML presentation: every slide the presentation lists must be there.
int CheckSlides(const TkxPackageReader& zip, const QString& mainPart)
{
    const QStringList slides = KxPackageParts::SlideParts(zip, mainPart);
    // Slide numbers in the texts are one-based: a missing third slide reads "slide 3".
    for (int i = 0; i < slides.size(); ++i)
        if (slides[i].isEmpty() || !zip.Contains(slides[i]))
            Damaged(QStringLiteral("slide %1 is missing").arg(i + 1));
    return int(slides.size());
}

TkxDeckFacts ProbeCompound(const QString& path)
{
    TkxDeckFacts facts;
    const TkxCompoundFile file(path);
    if (!file.IsValid())
        throw EKxError(KxEngineText::Damaged(file.Problem()));
    // Either encryption stream means the deck is treated as password-protected.
    if (file.HasStream(QStringLiteral("EncryptedPackage")) ||
        file.HasStream(QStringLiteral("EncryptedSummary")))
        throw EKxError(KxEngineText::PasswordProtected());
    const qint64 size = file.Size(QStringLiteral("PowerPoint Document"));
    if (size < 0)
        throw EKxError(KxEngineText::NotPresentation());
    // A stream over StreamLimit is not parsed, so slides stay -1 and macros stay false.
    if (size <= TkxPptDocument::StreamLimit) {
        const TkxPptDocument doc = TkxPptDocument::Read(file);
        facts.ExpectedSlides = int(doc.SlideIds.size());
        try {
            facts.HasMacros = KxMacroProject::FromPpt(doc).has_value();
        } catch (const EKxError&) {
            // A project that cannot be read cannot be carried; the deck converts without it.
        }
    }
    return facts;
}

TkxDeckFacts ProbePackage(const QString& path)
{
    const TkxPackageReader zip(path);
    KxPackageCheck::CheckSizes(zip);
    TkxDeckFacts facts;
    facts.IsPackage = true;
    // Any entry ending in /vbaProject.bin, in any folder and in any letter case, counts as a macro
    // project.
    for (const QString& name : zip.Names())
        facts.HasMacros =
            facts.HasMacros || name.endsWith(QLatin1String("/vbaProject.bin"), Qt::CaseInsensitive);
    const QString mainPart = KxPackageParts::MainPart(zip);
    // A package with neither a main part nor a mimetype entry is no presentation; an OpenDocument
    // package keeps ExpectedSlides at -1.
    if (mainPart.isEmpty()) {
        // An OpenDocument package names its type itself; the office checks what it holds.
        if (zip.Contains(QStringLiteral("mimetype")))
            return facts;
        throw EKxError(KxEngineText::NotPresentation());
    }
    if (!mainPart.endsWith(QLatin1String("/presentation.xml")))
        throw EKxError(KxEngineText::NotPresentation());
    if (!zip.Contains(mainPart))
        Damaged(QStringLiteral("the package is damaged (%1 is missing)").arg(mainPart));
    KxPackageCheck::CheckEntries(zip, mainPart);
    facts.ExpectedSlides = CheckSlides(zip, mainPart);
    return facts;
}
} // namespace

namespace KxPackageProbe {
TkxDeckFacts Probe(const QString& path)
{
    QFile file(path);
    // Checked before opening, so a folder and a missing path get the same text.
    if (!QFileInfo(path).isFile())
        throw EKxError(KxEngineText::CouldNotRead(QStringLiteral("the file does not exist")));
    if (!file.open(QIODevice::ReadOnly))
        throw EKxError(KxEngineText::CouldNotRead(file.errorString()));
    const QByteArray head = file.read(8);
    if (head.isEmpty())
        throw EKxError(KxEngineText::FileEmpty());
    static const QByteArray zipMagic("PK\x03\x04", 4);
    static const QByteArray compoundMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The zip signature only has to start the head, but the compound signature must fill all eight
    // bytes, so a shorter file is never taken as a compound file.
    if (head.startsWith(zipMagic))
        return ProbePackage(path);
    if (head == compoundMagic)
        return ProbeCompound(path);
    throw EKxError(KxEngineText::NotPresentation());
}
} // namespace KxPackageProbe
