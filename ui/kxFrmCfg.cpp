#include "kxFrmCfg.h"

#include "kxGuard.h"
#include "kxInfo.h"
#include "kxProject.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using KxGuard::Guarded;

TkxFrmCfg::TkxFrmCfg(QWidget* parent)
    : TkxFrmBase(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmCfg"));
    setWindowTitle(tr("Config"));
    resize(292, 273);

    txtCfg = new QPlainTextEdit(this);
    txtCfg->setObjectName(QStringLiteral("txtCfg"));
    txtCfg->setToolTip(tr("Please add/delete/modify the options by yourself"));
    txtCfg->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCfg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setTabChangesFocus(true);

    btnOk = new QPushButton(tr("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(tr("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(tr("Click here to see the details about the options"));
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
    // The text takes the room; Help keeps to the left and Ok and Cancel to the right of the
    // bottom edge, each at least as wide as it was drawn and wide enough for its caption.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(16, 16, 20, 15);
    whole->setSpacing(17);
    whole->addWidget(txtCfg, 1);
    whole->addLayout(buttons);
    FitButtons();
}

void TkxFrmCfg::FitButtons()
{
    for (QPushButton* button : {btnOk, btnCancel, btnHelp}) {
        QString caption = button->text();
        caption.remove(u'&');
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        button->setFixedWidth(
            std::max(72, button->fontMetrics().horizontalAdvance(caption) + 2 * frame + 12));
        button->setMinimumHeight(25);
    }
}

void TkxFrmCfg::changeEvent(QEvent* event)
{
    TkxFrmBase::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitButtons();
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
