#pragma once

#include <QWidget>

class QEventLoop;

// What every window of the program shares: its place and size before it is shown, centred on
// the screen when it is shown, the dialog font, hints shown, and a modal show.
class TkxFrmBase : public QWidget {
    Q_OBJECT
public:
    explicit TkxFrmBase(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    // Shows the window application-modal and returns when it is hidden again.
    void ShowModal();
    bool IsModalShowing() const { return ModalLoop != nullptr; }

    // "Tahoma" 8 points; the system's sans-serif face takes its place where it is missing.
    static QFont FormFont();
    // Gives a control the focus when it can take it; a control that cannot is left alone.
    static void FocusControl(QWidget* control);

protected:
    // Cleared by a window that has been given its place already (a remembered one).
    bool CentreAtShow = true;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CentreOnScreen();
    QEventLoop* ModalLoop = nullptr;
};
