// The about box: hidden at start-up, then shown with the title and version until a click or a
// key closes it.

#include "kxWindowFixture.h"

#include "kxFrmAbout.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

namespace {

TEST_F(WindowTest, TheAboutBoxShowsTitleAndVersionAndClosesOnAClickOrAKey)
{
    TkxFrmMain& w = Window();
    TkxFrmCorvoAbout about(&w);
    about.MainForm = &w;
    w.AboutBox = &about;
    about.ShowAbout();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(w.windowOpacity(), 1.0) << "only a PureConsole project hides the window";
    EXPECT_EQ(about.size(), QSize(472, 243));
    EXPECT_NEAR(about.windowOpacity(), 200.0 / 255.0, 0.01);
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);

    // Each way of closing it: a click on the background, on a label, and character keys.
    const std::function<void()> closers[] = {
        [&] { QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(5, 5)); },
        [&] { QTest::mouseClick(about.lblVersion, Qt::LeftButton); },
        [&] { QTest::keyClick(&about, Qt::Key_Escape); },
        [&] { QTest::keyClick(&about, Qt::Key_Return); },
        [&] { QTest::keyClick(&about, 'q'); },
    };
    for (const auto& closeIt : closers) {
        bool shown = false;
        QString product, version;
        QTimer::singleShot(0, [&] {
            shown = about.isVisible();
            product = about.lblProduct->text();
            version = about.lblVersion->text();
            closeIt();
        });
        w.aAbout->trigger(); // returns when the box has closed
        EXPECT_TRUE(shown);
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(product, QStringLiteral("Quade PPT & PPTX Converter"));
        EXPECT_EQ(version, QStringLiteral("2022.14.112.3470"));
    }
    EXPECT_FALSE(about.lblCopright->text().isEmpty());
    EXPECT_EQ(about.img->pixmap().size(), QSize(128, 128));
}

TEST_F(WindowTest, AKeyThatTypesNothingLeavesTheAboutBoxOpen)
{
    TkxFrmCorvoAbout about;
    about.ShowAbout();
    bool openAfterShift = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(&about, Qt::Key_Shift);
        openAfterShift = about.isVisible();
        QTest::keyClick(&about, Qt::Key_Space);
    });
    about.ShowAbout();
    EXPECT_TRUE(openAfterShift);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
