/*
 * Gives every window a starting place and size and the dialog font, and shows windows modally.
 * ShowModal runs a nested event loop that hideEvent ends, so hiding the window from anywhere
 * returns control to ShowModal's caller. showEvent centres the window on its screen unless a
 * subclass has cleared CentreAtShow.
 */
#include "kxFrmBase.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

TkxFrmBase::TkxFrmBase(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setGeometry(100, 100, 1200, 600);
    setFont(FormFont());
    setAutoFillBackground(true);
}

QFont TkxFrmBase::FormFont()
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPointSize(8);
    return font;
}

void TkxFrmBase::FocusControl(QWidget* control)
{
    if (control && control->isEnabled() && control->isVisible())
        control->setFocus(Qt::OtherFocusReason);
}

void TkxFrmBase::ShowModal()
{
    // A second call while the window is already showing modally returns at once instead of nesting
    // another loop.
    if (ModalLoop)
        return;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    ModalLoop = &loop;
    show();
    raise();
    activateWindow();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    ModalLoop = nullptr;
    setWindowModality(Qt::NonModal);
}

void TkxFrmBase::showEvent(QShowEvent* event)
{
    if (!event->spontaneous() && CentreAtShow)
        CentreOnScreen();
    QWidget::showEvent(event);
}

void TkxFrmBase::hideEvent(QHideEvent* event)
{
    // Only a hide the program asks for ends the loop; a spontaneous one, such as the system
    // minimising the window, leaves it running.
    if (ModalLoop && !event->spontaneous())
        ModalLoop->quit();
    QWidget::hideEvent(event);
}

void TkxFrmBase::CentreOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
