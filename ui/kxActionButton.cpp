/*
 * Keeps a push button in step with one QAction: SetAction drops the old action's changed
 * connection, connects the new action and copies its text, hint, enabled and visible state. A
 * click triggers the action only while it is enabled.
 */
#include "kxActionButton.h"

#include <QAction>

TkxActionButton::TkxActionButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &TkxActionButton::RunAction);
}

void TkxActionButton::SetAction(QAction* action)
{
    if (action == Shown)
        return;
    disconnect(ChangedConnection);
    Shown = action;
    if (action)
        ChangedConnection = connect(action, &QAction::changed, this, &TkxActionButton::Sync);
    Sync();
}

void TkxActionButton::Sync()
{
    if (!Shown)
        return;
    setText(Shown->text());
    setToolTip(Shown->toolTip());
    setEnabled(Shown->isEnabled());
    setVisible(Shown->isVisible());
}

void TkxActionButton::RunAction()
{
    if (Shown && Shown->isEnabled())
        Shown->trigger();
}
