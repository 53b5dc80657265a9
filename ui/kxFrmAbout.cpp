#include "kxFrmAbout.h"

#include "kxGuard.h"
#include "kxImages.h"
#include "kxProject.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>

const QString TkxFrmAbout::CopyrightText = QStringLiteral("Copyright \u00A9 2022 Quade");

namespace {
QFont AboutFont(int pixelHeight, bool bold)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& place, int pixelHeight, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(AboutFont(pixelHeight, bold));
    label->setTextFormat(Qt::PlainText);
    // Clicks fall through to the box, which closes on any of them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(221, 221, 221));
    label->setPalette(palette);
    return label;
}
} // namespace

TkxFrmAbout::TkxFrmAbout(QWidget* parent) : TkxFrmBase(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setFixedSize(472, 243);
    setFocusPolicy(Qt::StrongFocus);
    // Opacity 200 / 255 comes to about 0.78.
    setWindowOpacity(200.0 / 255.0);
    setFont(AboutFont(13, false));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0, 85, 255));
    setPalette(palette);
    setAutoFillBackground(true);

    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    img->setGeometry(40, 40, 80, 80);
    img->setScaledContents(true);
    img->setPixmap(KxImages::ProgramPicture(80));
    img->setAttribute(Qt::WA_TransparentForMouseEvents);

    lblProduct = MakeLabel(this, "lblProduct", QRect(163, 40, 250, 50), 21, true);
    lblProduct->setAlignment(Qt::AlignCenter);
    lblProduct->setWordWrap(true);
    lblVersion = MakeLabel(this, "lblVersion", QRect(176, 96, 224, 16), 13, true);
    lblVersion->setAlignment(Qt::AlignCenter);
    lblCopright = MakeLabel(this, "lblCopright", QRect(184, 208, 264, 16), 13, false);
    lblCopright->setText(CopyrightText);
}

void TkxFrmAbout::ShowAbout()
{
    // Counted first, so that a click on the box on screen always finds it past its first call.
    ++Shows;
    // Only the second and later calls show the box modally. The first call just counts and, in
    // pure console mode, makes the main form fully transparent.
    if (Shows > 1) {
        ShowModal();
        return;
    }
    if (Project && Project->GetPureConsole() && MainForm)
        MainForm->setWindowOpacity(0.0);
}

void TkxFrmAbout::showEvent(QShowEvent* event)
{
    TkxFrmBase::showEvent(event);
    // Only shows the program makes fill the labels; spontaneous shows from the window system do
    // not. The filling runs inside KxGuard::Guarded.
    if (!event->spontaneous())
        KxGuard::Guarded([this] { FormShow(); });
}

void TkxFrmAbout::FormShow()
{
    // A non-empty product label means an earlier show already filled both labels.
    if (!lblProduct->text().isEmpty())
        return;
    // Shown as plain text, so an "&" in the title shows as itself.
    lblProduct->setText(Project->Title);
    lblVersion->setText(Project->Version);
}

void TkxFrmAbout::FormClick()
{
    if (Shows > 1)
        close();
}

void TkxFrmAbout::FormKeyPress(int key, const QString& text)
{
    // A key counts when it produces text or is Return, Enter or Escape. Shift alone produces no
    // text, so it leaves the box open.
    const bool character =
        !text.isEmpty() || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (character && Shows > 1)
        close();
}

void TkxFrmAbout::mousePressEvent(QMouseEvent* event)
{
    FormClick();
    // The press is accepted so that it does not go on to the parent.
    event->accept();
}

void TkxFrmAbout::keyPressEvent(QKeyEvent* event)
{
    FormKeyPress(event->key(), event->text());
    event->accept();
}

TkxFrmCorvoAbout::TkxFrmCorvoAbout(QWidget* parent) : TkxFrmAbout(parent)
{
    setObjectName(QStringLiteral("FrmCorvoAbout"));
    // Scaling is turned off because the 128-pixel picture already fills the 128 × 128 label.
    img->setScaledContents(false);
    img->setGeometry(16, 16, 128, 128);
    img->setPixmap(KxImages::ProgramPicture(128));
    lblProduct->setGeometry(160, 40, 256, 50);
}
