#pragma once

// Fixtures of the engine tests: the sample decks, changed copies of them, and the corpus.

#include "kxPackageLinks.h"
#include "kxPackageReader.h"
#include "kxTestSupport.h"

#include <QHash>

namespace KxEngineTest {

// The engine plugin of this build.
inline QString EnginePlugin()
{
    return QStringLiteral(CORVO_BIN_DIR "/libcorvo_engine.so");
}

// Whether the tests that need the office can run: LibreOffice is installed and the plugin built.
inline bool OfficeInstalled()
{
    return QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin")) &&
           QFileInfo::exists(EnginePlugin());
}

// A copy of the built program in folder, whose runs (and this process's) use this build's
// engine plugin, keep the offices' files in dir/engine and, as the copy is no portable one, the
// per-user files in dir/config and dir/state.
inline QString ProgramWithEngine(const KxTest::TempDir& dir, const QString& folder)
{
    qputenv("CORVO_ENGINE_PLUGIN", EnginePlugin().toUtf8());
    qputenv("CORVO_ENGINE_DIR", dir.File("engine").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.File("config").toUtf8());
    qputenv("XDG_STATE_HOME", dir.File("state").toUtf8());
    return KxTest::CopyProgram(folder);
}

inline QString Sample(const QString& name)
{
    return QStringLiteral(CORVO_SOURCE_DIR "/samples/") + name;
}

inline QString Corpus(const QString& name)
{
    return QStringLiteral(CORVO_CORPUS_DIR "/") + name;
}

// A copy of a sample package with some of its parts replaced.
inline QString PackageWith(const KxTest::TempDir& dir, const QString& name, const QString& sample,
                           const QHash<QString, QByteArray>& parts)
{
    const QString path = dir.File(name);
    KxPackageLinks::WriteWithEntries(Sample(sample), path, parts);
    return path;
}

// A copy of a sample package whose slide 3 shows a small picture (the sample has slide 3).
inline QString PackageWithPicture(const KxTest::TempDir& dir, const QString& name,
                                  const QString& sample)
{
    static const QByteArray png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00"
        "\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x11\x49\x44\x41\x54\x78"
        "\x9c\x63\xf8\xcf\xc0\xc0\xf0\x1f\x8c\x80\x18\x00\x1d\xf0\x03\xfd\xd3\xd0\x7d\x26\x00"
        "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        74);
    const TkxPackageReader zip(Sample(sample));
    const auto types = zip.Read(QStringLiteral("[Content_Types].xml"), 1 << 20);
    const auto rels = zip.Read(QStringLiteral("ppt/slides/_rels/slide3.xml.rels"), 1 << 20);
    const auto slide = zip.Read(QStringLiteral("ppt/slides/slide3.xml"), 1 << 20);
    EXPECT_TRUE(types && rels && slide) << "sample without slide 3: " << sample.toStdString();
    if (!types || !rels || !slide)
        return {};
    QByteArray newTypes = *types;
    newTypes.replace("</Types>", "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>");
    QByteArray newRels = *rels;
    newRels.replace("</Relationships>",
                    "<Relationship Id=\"rIdPic\" Type=\"http://schemas.openxmlformats.org/"
                    "officeDocument/2006/relationships/image\" Target=\"../media/corvo1.png\"/>"
                    "</Relationships>");
    QByteArray newSlide = *slide;
    newSlide.replace(
        "</p:spTree>",
        "<p:pic><p:nvPicPr><p:cNvPr id=\"99\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/>"
        "</p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdPic\"/><a:stretch><a:fillRect/></a:stretch>"
        "</p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" "
        "cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
        "</p:pic></p:spTree>");
    return PackageWith(dir, name, sample,
                       {{QStringLiteral("[Content_Types].xml"), newTypes},
                        {QStringLiteral("ppt/slides/_rels/slide3.xml.rels"), newRels},
                        {QStringLiteral("ppt/slides/slide3.xml"), newSlide},
                        {QStringLiteral("ppt/media/corvo1.png"), png}});
}

} // namespace KxEngineTest
