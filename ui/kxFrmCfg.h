#pragma once

#include "kxFrmBase.h"

class QPlainTextEdit;
class QPushButton;

// Every option of the open project as plain text, one key=value line each; edits the options
// in memory only (saving is the project commands' work).
class TkxFrmCfg : public TkxFrmBase {
    Q_OBJECT
public:
    explicit TkxFrmCfg(QWidget* parent = nullptr);

    QPlainTextEdit* txtCfg = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

    void FormShow();
    void btnOkClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceControls();
    void FitButtons();
};
