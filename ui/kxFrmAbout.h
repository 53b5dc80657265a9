#pragma once

#include "kxFrmBase.h"

#include <cstdint>

class QLabel;

// A small borderless, translucent box with the program's picture, title and version. Any
// click on it or any key closes it.
class TkxFrmAbout : public TkxFrmBase {
    Q_OBJECT
public:
    explicit TkxFrmAbout(QWidget* parent = nullptr);

    QLabel *img = nullptr, *lblProduct = nullptr, *lblVersion = nullptr, *lblCopright = nullptr;
    // The window made fully transparent by the first call for a "PureConsole" project.
    QWidget* MainForm = nullptr;

    // The first call (at start-up) shows nothing; later calls show the box modally.
    void ShowAbout();
    int32_t ShowCount() const { return Shows; }

    void FormShow();
    void FormClick();
    void FormKeyPress(int key, const QString& text);

    static const QString CopyrightText;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int32_t Shows = 0;
};

// The about box of this program: the larger picture and the title placed beside it.
class TkxFrmCorvoAbout : public TkxFrmAbout {
    Q_OBJECT
public:
    explicit TkxFrmCorvoAbout(QWidget* parent = nullptr);
};
