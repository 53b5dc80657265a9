// The window in German: the translation the build makes loads and reaches every control, its
// numbers take the German form, and what scripts read stays as it is.

#include "kxWindowFixture.h"

#include "kxFrmCfg.h"
#include "kxOptionTable.h"
#include "kxRunStatus.h"
#include "kxTranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

class TranslationTest : public WindowTest {
protected:
    void TearDown() override
    {
        KxTranslation::Remove();
        WindowTest::TearDown();
    }
};

// The access keys of the window's visible captions: no letter may serve two of them.
QStringList AccessKeys(QWidget* top)
{
    QStringList keys;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isVisible())
            text = button->text();
        text.replace(QStringLiteral("&&"), QString());
        const qsizetype at = text.indexOf(u'&');
        if (at >= 0 && at + 1 < text.size())
            keys.append(text.mid(at + 1, 1).toLower());
    }
    return keys;
}

TEST_F(TranslationTest, TheGermanTranslationLoadsAndReachesTheWindow)
{
    ASSERT_TRUE(KxTranslation::Install(QLocale(QLocale::German, QLocale::Germany)));
    TkxFrmMain& w = Window();
    EXPECT_EQ(w.aConvert->text(), QStringLiteral("&Konvertieren"));
    EXPECT_EQ(w.eSourceLabel->text(), QStringLiteral("&Quelle"));
    EXPECT_EQ(w.tbOpen->text(), QStringLiteral("Ö&ffnen"));
    EXPECT_EQ(w.Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Dateiname"));
    EXPECT_EQ(TkxRunStatus::Number(1240), QStringLiteral("1.240"));
    const QStringList keys = AccessKeys(&w);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size())
        << keys.join(u' ').toStdString();

    // What scripts read stays English: state words and log lines, option keys.
    const QString deck = Source(QStringLiteral("a.ppt"));
    Drop(w.lViewer->viewport(), {deck});
    w.SaveList(Temp.Path() + QStringLiteral("list.log"));
    EXPECT_EQ(KxTest::ReadBytes(Temp.Path() + QStringLiteral("list.log")),
              ("[Running] => " + deck + " => \r\n").toUtf8());
    TkxFrmCfg cfg;
    EXPECT_EQ(cfg.windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(cfg.lOptions->topLevelItem(0)->text(0), QStringLiteral("Source"));
    EXPECT_TRUE(cfg.lOptions->topLevelItem(0)->text(2).startsWith(QStringLiteral("woher")));
}

// A row added to the option table without its German text would show English in the German
// reference; every meaning must come translated.
TEST_F(TranslationTest, EveryOptionOfTheReferenceHasItsGermanMeaning)
{
    ASSERT_TRUE(KxTranslation::Install(QLocale(QLocale::German, QLocale::Germany)));
    TkxFrmCfg cfg;
    const std::vector<TkxOptionSpec>& table = KxOptionTable::All();
    ASSERT_EQ(cfg.lOptions->topLevelItemCount(), static_cast<int>(table.size()));
    for (int row = 0; row < cfg.lOptions->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = cfg.lOptions->topLevelItem(row);
        EXPECT_EQ(item->text(0), table[row].Key);
        EXPECT_NE(item->text(2), table[row].Meaning) << table[row].Key.toStdString();
    }
}

TEST_F(TranslationTest, TheEnglishWindowHasDistinctAccessKeysAndAnUnknownLanguageKeepsIt)
{
    EXPECT_FALSE(KxTranslation::Install(QLocale(QLocale::Japanese, QLocale::Japan)));
    TkxFrmMain& w = Window();
    EXPECT_EQ(w.aConvert->text(), QStringLiteral("&Convert"));
    const QStringList keys = AccessKeys(&w);
    EXPECT_GE(keys.size(), 8);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size())
        << keys.join(u' ').toStdString();
}

// Every translation is complete: each text translated, with the same placeholders and one
// access key where the English has one.
TEST(Translations, EveryTextIsTranslatedWithItsPlaceholdersAndAccessKey)
{
    const QString folder = QStringLiteral(CORVO_SOURCE_DIR "/ui/translations");
    QDirIterator files(folder, {QStringLiteral("*.ts")});
    int languages = 0;
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    const auto placeholders = [&](const QString& text) {
        QStringList found;
        for (const auto& m : placeholder.globalMatch(text))
            found.append(m.captured());
        found.sort();
        return found;
    };
    // "&" before a letter marks an access key; "& " in a hint is the character itself.
    const QRegularExpression accessKey(QStringLiteral("&[^&\\s]"));
    const auto accessKeys = [&](QString text) {
        return text.remove(QStringLiteral("&&")).count(accessKey);
    };
    while (files.hasNext()) {
        const QString file = files.next();
        ++languages;
        QFile ts(file);
        ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&ts);
        QString source;
        int messages = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QStringLiteral("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QStringLiteral("translation")) {
                ++messages;
                const bool unfinished =
                    xml.attributes().value(QStringLiteral("type")) == QStringLiteral("unfinished");
                const QString translation = xml.readElementText();
                const std::string where = file.toStdString() + ": " + source.toStdString();
                EXPECT_FALSE(unfinished) << where;
                EXPECT_FALSE(translation.isEmpty()) << where;
                EXPECT_EQ(placeholders(translation), placeholders(source)) << where;
                EXPECT_EQ(accessKeys(translation), accessKeys(source)) << where;
            }
        }
        EXPECT_FALSE(xml.hasError())
            << file.toStdString() << ": " << xml.errorString().toStdString();
        EXPECT_GT(messages, 50) << file.toStdString();
    }
    EXPECT_GE(languages, 1);
}

} // namespace
