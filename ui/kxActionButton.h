#pragma once

#include <QPointer>
#include <QPushButton>

class QAction;

// A push button that stands for an action: caption (with its access key), hint, enabled and
// visible state follow the action, and a click runs it. The action can be swapped while the
// program runs, as the Convert button turns into Pause during a run.
class TkxActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit TkxActionButton(QWidget* parent = nullptr);

    void SetAction(QAction* action);
    QAction* Action() const { return Shown; }

private:
    void Sync();
    void RunAction();

    QPointer<QAction> Shown;
    QMetaObject::Connection ChangedConnection;
};
