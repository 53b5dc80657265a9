#include "kxFrmCfg.h"

#include "kxGuard.h"
#include "kxInfo.h"
#include "kxProject.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

using KxGuard::Guarded;

TkxFrmCfg::TkxFrmCfg(QWidget* parent)
    : TkxFrmBase(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmCfg"));
    setWindowTitle(QStringLiteral("Config"));
    setFixedSize(292, 273);

    txtCfg = new QPlainTextEdit(this);
    txtCfg->setObjectName(QStringLiteral("txtCfg"));
    txtCfg->setToolTip(QStringLiteral("Please add/delete/modify the options by yourself"));
    txtCfg->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCfg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setTabChangesFocus(true);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Click here to see the details about the options"));
    for (QPushButton* button : {btnOk, btnCancel, btnHelp})
        button->setAutoDefault(false);
    setTabOrder(txtCfg, btnOk);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, btnHelp);
    PlaceControls();

    connect(btnOk, &QPushButton::clicked, this, [this] {
        Guarded([this] { btnOkClick(); });
        close();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(btnHelp, &QPushButton::clicked, this, [this] { Guarded([this] { btnHelpClick(); }); });
}

void TkxFrmCfg::PlaceControls()
{
    // Anchored as laid out for 292 x 273: the text fills, Ok and Cancel keep to the right and
    // Help to the left of the bottom edge.
    const int w = width(), h = height();
    txtCfg->setGeometry(16, 16, w - 36, h - 73);
    btnOk->setGeometry(w - 172, h - 40, 72, 25);
    btnCancel->setGeometry(w - 92, h - 40, 72, 25);
    btnHelp->setGeometry(16, h - 40, 72, 25);
}

void TkxFrmCfg::resizeEvent(QResizeEvent* event)
{
    TkxFrmBase::resizeEvent(event);
    PlaceControls();
}

void TkxFrmCfg::showEvent(QShowEvent* event)
{
    TkxFrmBase::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TkxFrmCfg::FormShow()
{
    Project->StoreOptions(false);
    // The options' text ends every line with CR LF; the box shows plain lines.
    QString text = Project->Options.Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtCfg->setPlainText(text);
    txtCfg->setFocus();
}

void TkxFrmCfg::btnOkClick()
{
    Project->Options.SetText(txtCfg->toPlainText());
    Project->ApplyToControls();
}

void TkxFrmCfg::btnHelpClick()
{
    Info->OpenLink(QStringLiteral("h"), QString(), QString());
}
