// The window's layout: the boxes and the list follow the window's size, every caption shows
// whole at any scale factor and with large fonts, and place, size and column widths come back
// in the next session. CTest runs this program at QT_SCALE_FACTOR 1, 1.5 and 2.

#include "kxWindowFixture.h"

#include "kxActionButton.h"
#include "kxFrmCfg.h"
#include "kxRunStatus.h"
#include "kxTranslation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {

// A caption as it is drawn: "&" marks an access key and "&&" is a literal one.
QString Drawn(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// The width a control's caption takes with what the style draws beside it (icon, check box).
int CaptionNeed(const QWidget* control)
{
    const QStyle* style = control->style();
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->wordWrap())
            return 0; // broken over lines instead: see WrappedTextFits
        return label->fontMetrics().horizontalAdvance(Drawn(label->text()));
    }
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    if (button->text().isEmpty())
        return 0; // a picture only, drawn to fit
    int need = button->fontMetrics().horizontalAdvance(Drawn(button->text()));
    if (qobject_cast<const QCheckBox*>(control))
        need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control);
    else if (const auto* tool = qobject_cast<const QToolButton*>(control)) {
        if (!tool->icon().isNull() && tool->toolButtonStyle() != Qt::ToolButtonTextOnly)
            need += tool->iconSize().width() + 4;
    } else
        need += 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
    return need;
}

// A label that breaks its text over lines shows it whole when the lines fit its height.
bool WrappedTextFits(const QLabel* label)
{
    if (label->text().isEmpty())
        return true;
    const QRect lines = label->fontMetrics().boundingRect(
        QRect(0, 0, label->contentsRect().width(), 100000), Qt::TextWordWrap, label->text());
    return lines.height() <= label->contentsRect().height();
}

// Every visible label and button of top: inside its parent, its caption within its width, and
// no two of one parent on top of each other.
void ExpectEveryCaptionFits(QWidget* top, const std::string& where)
{
    QList<QWidget*> controls;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (w->isVisibleTo(top) && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            controls.append(w);
    ASSERT_GE(controls.size(), 3) << where;
    for (QWidget* control : controls) {
        const std::string name = where + " " + control->objectName().toStdString();
        const QWidget* parent = control->parentWidget();
        EXPECT_TRUE(parent->rect().contains(control->geometry()))
            << name << " lies outside its parent " << parent->objectName().toStdString();
        EXPECT_LE(CaptionNeed(control), control->width()) << name << " cuts its caption";
        if (const auto* label = qobject_cast<const QLabel*>(control); label && label->wordWrap())
            EXPECT_TRUE(WrappedTextFits(label)) << name << " cuts its lines";
        for (QWidget* other : controls) {
            if (other != control && other->parentWidget() == parent) {
                EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                    << name << " overlaps " << other->objectName().toStdString();
            }
        }
    }
}

class WindowLayoutTest : public WindowTest {
protected:
    // The status bar with the widest texts it shows during a run or at its end: six-figure
    // counts, failures, skipped and unconverted files, and hours.
    static void ShowLongestStatus(TkxFrmMain& w, bool ended)
    {
        TkxRunFigures figures;
        figures.Files = 888888;
        figures.Done = ended ? 788888 : 388888;
        figures.Failed = 188888;
        figures.Skipped = 88888;
        w.Status->Figures = [figures] { return figures; };
        w.Status->RunStarted(0);
        if (ended)
            w.Status->RunEnded();
        QTest::qWait(0);
        QTest::qWait(0);
    }

    void TearDown() override
    {
        KxTranslation::Remove();
        WindowTest::TearDown();
    }

    // The main window at its usual and its smallest size, idle and running, and the
    // configuration dialog, each with the usual and with larger fonts.
    void ExpectEveryCaptionFitsEverywhere(const std::string& language)
    {
        TkxFrmMain& w = Window();
        const std::string scale =
            language + " at scale " + qgetenv("QT_SCALE_FACTOR").toStdString();
        for (int points : {8, 12, 16}) {
            QFont font = w.font();
            font.setPointSize(points);
            w.setFont(font);
            for (const QSize size : {QSize(1200, 600), w.minimumSize()}) {
                w.resize(size);
                QTest::qWait(0);
                ExpectEveryCaptionFits(&w, scale + ", " + std::to_string(points) + " pt, " +
                                               std::to_string(size.width()) + " wide:");
            }
            // While a run goes, Pause and Stop stand where Convert and the hidden Start were,
            // and the status bar counts the run.
            w.bCreate->SetAction(w.aPause);
            w.bSearchConvert->SetAction(w.aStop);
            const std::string fonts = ", " + std::to_string(points) + " pt";
            for (const QSize size : {QSize(1200, 600), w.minimumSize()}) {
                w.resize(size);
                ShowLongestStatus(w, false);
                ExpectEveryCaptionFits(&w, scale + fonts + " running, " +
                                               std::to_string(size.width()) + " wide:");
            }
            w.bCreate->SetAction(w.aConvert);
            w.bSearchConvert->SetAction(w.aSearchConvert);
            // The end of a run with failed rows: the totals and both of its commands.
            for (const QSize size : {QSize(1200, 600), w.minimumSize()}) {
                w.resize(size);
                ShowLongestStatus(w, true);
                ExpectEveryCaptionFits(&w, scale + fonts + " at a run's end, " +
                                               std::to_string(size.width()) + " wide:");
            }
            w.Status->Clear();
        }

        TkxFrmCfg cfg;
        for (int points : {8, 16}) {
            QFont font = cfg.font();
            font.setPointSize(points);
            cfg.setFont(font);
            cfg.show();
            QTest::qWait(0);
            ExpectEveryCaptionFits(&cfg, scale + ", config at " + std::to_string(points) + " pt:");
        }
    }
};

TEST_F(WindowLayoutTest, EveryCaptionShowsWholeAtEverySizeAndWithLargeFonts)
{
    ExpectEveryCaptionFitsEverywhere("English");
}

TEST_F(WindowLayoutTest, EveryGermanCaptionShowsWholeToo)
{
    ASSERT_TRUE(KxTranslation::Install(QLocale(QLocale::German, QLocale::Germany)));
    ExpectEveryCaptionFitsEverywhere("German");
}

TEST_F(WindowLayoutTest, TheBoxesAndTheListFollowTheWindowsSize)
{
    TkxFrmMain& w = Window();
    w.resize(1200, 600);
    QTest::qWait(0);
    QHeaderView* header = w.lViewer->horizontalHeader();
    const auto columnsFill = [&] {
        return header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) ==
               w.lViewer->viewport()->width();
    };
    EXPECT_TRUE(columnsFill()) << "the Result column takes the rest";
    const QRect source = w.eSource->geometry(), target = w.eTarget->geometry();
    const QRect list = w.lViewer->geometry();
    const int fileNames = header->sectionSize(1), results = header->sectionSize(2);
    const int createFromRight = w.pTarget->width() - w.bCreate->geometry().right();
    EXPECT_EQ(source.left(), target.left()) << "the boxes line up";
    EXPECT_EQ(source.width(), target.width());
    EXPECT_EQ(w.bSource->geometry().left(), w.bTarget->geometry().left());
    EXPECT_EQ(w.bSearch->geometry().left(), w.bCreate->geometry().left());

    w.resize(1600, 900);
    QTest::qWait(0);
    EXPECT_EQ(w.eSource->width(), source.width() + 400);
    EXPECT_EQ(w.eTarget->width(), target.width() + 400);
    EXPECT_EQ(w.lViewer->width(), list.width() + 400);
    EXPECT_EQ(w.lViewer->height(), list.height() + 300);
    EXPECT_EQ(header->sectionSize(1), fileNames);
    EXPECT_EQ(header->sectionSize(2), results + 400);
    EXPECT_TRUE(columnsFill());
    EXPECT_EQ(w.pTarget->width() - w.bCreate->geometry().right(), createFromRight)
        << "the buttons keep to the right edge";

    // The window cannot be made so small that the boxes or the list vanish.
    w.resize(100, 100);
    QTest::qWait(0);
    EXPECT_GE(w.width(), 500);
    EXPECT_GE(w.height(), 250);
    EXPECT_GE(w.eSource->width(), 120);
    EXPECT_GE(w.lViewer->viewport()->height(),
              3 * w.lViewer->verticalHeader()->defaultSectionSize());
}

TEST_F(WindowLayoutTest, PlaceSizeAndColumnWidthsComeBackInTheNextSession)
{
    {
        TkxFrmMain& w = Window();
        w.move(40, 30);
        w.resize(900, 500);
        w.lViewer->horizontalHeader()->resizeSection(1, 250);
        QTest::qWait(0);
        Frm.reset();
    }
    EXPECT_TRUE(KxTest::Exists(TkxFrmMain::WindowStateFile()));
    {
        TkxFrmMain& w = Window();
        QTest::qWait(0);
        EXPECT_EQ(w.size(), QSize(900, 500));
        EXPECT_EQ(w.pos(), QPoint(40, 30)) << "a remembered place is not centred away";
        EXPECT_EQ(w.lViewer->horizontalHeader()->sectionSize(1), 250);
        Frm.reset();
    }

    // A state file that is damaged, absurd or far too large gives the usual window.
    const QByteArray hostile[] = {
        QByteArray("Geometry=@ByteArray(\x01\xd9\xd0\xcb\x00\x03garbage)\nFileNameWidth=-5\n"),
        QByteArray("[General]\nFileNameWidth=99999999999\nGeometry=\n"),
        QByteArray(200 * 1024, 'x'),
    };
    for (const QByteArray& bytes : hostile) {
        KxTest::WriteBytes(TkxFrmMain::WindowStateFile(), bytes);
        TkxFrmMain& w = Window();
        QTest::qWait(0);
        const int width = w.lViewer->horizontalHeader()->sectionSize(1);
        EXPECT_GE(width, 30);
        EXPECT_LE(width, 10000);
        EXPECT_GE(w.width(), w.minimumWidth());
        Frm.reset();
    }
}

} // namespace
