#pragma once

#include "kxFrmBase.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TkxOptionCheck;

// Every option of the open project as plain text, one key=value line each; edits the options
// in memory only (saving is the project commands' work).
class TkxFrmCfg : public TkxFrmBase {
    Q_OBJECT
public:
    explicit TkxFrmCfg(QWidget* parent = nullptr);

    QPlainTextEdit* txtCfg = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;
    // Beside the text: every option with its default and meaning; a double-click (or Enter)
    // adds its Key=default line. Below it: what is wrong with a line, if anything.
    QTreeWidget* lOptions = nullptr;
    QLabel* lblCheck = nullptr;

    // Adds key's line with its default after the cursor's line, or goes to the line that has it.
    void InsertOption(const QString& key);
    // Every line of the text that would not be read as written, with the reason.
    QStringList Problems() const;

    void FormShow();
    void btnOkClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceControls();
    void FitButtons();
    void FillReference();
    void ShowProblems();
    TkxOptionCheck* Check = nullptr;
};
