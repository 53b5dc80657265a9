/*
 * Dialog that shows the project's options as editable key=value text beside a read-only list of
 * every known option. On each program-initiated show it loads the project's options text; Ok
 * writes the text back and calls ApplyToControls, and Cancel only closes. Each edit or cursor move
 * re-checks every line with TkxOptionCheck and puts the result in the label below. Activating a
 * row in the list either inserts that option's line or moves to the line that already has it. The
 * dialog is shown through ShowModal, and closing it ends that modal loop.
 */
#include "kxFrmCfg.h"

#include "kxGuard.h"
#include "kxInfo.h"
#include "kxOptionCheck.h"
#include "kxOptionTable.h"
#include "kxProject.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using KxGuard::Guarded;

TkxFrmCfg::TkxFrmCfg(QWidget* parent)
    : TkxFrmBase(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmCfg"));
    setWindowTitle(tr("Config"));
    // Room for the text as it was drawn (256 wide) and the reference of every option beside it.
    resize(820, 420);

    txtCfg = new QPlainTextEdit(this);
    txtCfg->setObjectName(QStringLiteral("txtCfg"));
    txtCfg->setToolTip(tr("Please add/delete/modify the options by yourself"));
    txtCfg->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCfg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setTabChangesFocus(true);
    txtCfg->setMinimumWidth(256);
    Check = new TkxOptionCheck(txtCfg->document());
    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setTextFormat(Qt::PlainText);
    lblCheck->setWordWrap(true);
    lOptions = new QTreeWidget(this);
    lOptions->setObjectName(QStringLiteral("lOptions"));
    lOptions->setToolTip(tr("Every option; double-click one to add it with its default"));
    // FillReference touches only lOptions, so it can run before the buttons are created.
    FillReference();

    btnOk = new QPushButton(tr("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(tr("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(tr("Click here to see the details about the options"));
    for (QPushButton* button : {btnOk, btnCancel, btnHelp})
        button->setAutoDefault(false);
    // Tab goes from the text to Ok, Cancel, Help and then the reference list.
    setTabOrder(txtCfg, btnOk);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, btnHelp);
    setTabOrder(btnHelp, lOptions);
    PlaceControls();
    // itemActivated fires on a double-click or Enter, and the key in column 0 of that row is the
    // one inserted.
    connect(lOptions, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        Guarded([this, item] { InsertOption(item->text(0)); });
    });
    // Both signals re-run the check, so the label follows the line under the cursor even when
    // nothing is typed.
    connect(txtCfg, &QPlainTextEdit::textChanged, this, &TkxFrmCfg::ShowProblems);
    connect(txtCfg, &QPlainTextEdit::cursorPositionChanged, this, &TkxFrmCfg::ShowProblems);

    // The Ok handler applies the text and then closes; the close hides the window, which ends the
    // ShowModal loop that the main window waits in.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        Guarded([this] { btnOkClick(); });
        close();
    });
    // Cancel writes nothing back; the next show reloads the text from the project anyway.
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(btnHelp, &QPushButton::clicked, this, [this] { Guarded([this] { btnHelpClick(); }); });
}

void TkxFrmCfg::PlaceControls()
{
    // The text and the reference share the room; Help keeps to the left and Ok and Cancel to
    // the right of the bottom edge, each at least as wide as it was drawn and wide enough for
    // its caption.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    // Row 0 holds the text and the list, row 1 the check label across both columns, and row 2 the
    // buttons.
    auto* whole = new QGridLayout(this);
    whole->setContentsMargins(16, 16, 20, 15);
    whole->setHorizontalSpacing(12);
    whole->setVerticalSpacing(8);
    whole->addWidget(txtCfg, 0, 0);
    whole->addWidget(lOptions, 0, 1);
    whole->addWidget(lblCheck, 1, 0, 1, 2);
    whole->addLayout(buttons, 2, 0, 1, 2);
    // Spare width is split 2:3; for example, 500 spare pixels give the text 200 and the list 300.
    whole->setColumnStretch(0, 2);
    whole->setColumnStretch(1, 3);
    // Only row 0 grows when the dialog gets taller; the label and the buttons keep their height.
    whole->setRowStretch(0, 1);
    FitButtons();
}

void TkxFrmCfg::FillReference()
{
    lOptions->setColumnCount(3);
    lOptions->setHeaderLabels({tr("Option"), tr("Default"), tr("Meaning")});
    lOptions->setRootIsDecorated(false);
    lOptions->setUniformRowHeights(true);
    lOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lOptions->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const TkxOptionSpec& optionRow : KxOptionTable::All()) {
        // The meaning is translated under the "KxOptionTable" context; a string with no
        // translation stays as written.
        const QString meaning =
            QCoreApplication::translate("KxOptionTable", optionRow.Meaning.toUtf8().constData());
        auto* item = new QTreeWidgetItem(
            lOptions, {optionRow.Key,
                       optionRow.Default.isEmpty() ? tr("(empty)") : optionRow.Default, meaning});
        item->setToolTip(2, meaning + u'\n' + TkxOptionCheck::TypeWords(optionRow.Type));
    }
    // Only the first two columns are sized to their contents; the meaning column is the last one
    // and takes the rest.
    for (int column = 0; column < 2; ++column)
        lOptions->resizeColumnToContents(column);
}

void TkxFrmCfg::InsertOption(const QString& key)
{
    const TkxOptionSpec* optionRow = KxOptionTable::Find(key);
    // A key not in the table inserts nothing.
    if (!optionRow)
        return;
    // A key the text holds already is shown, not added twice: the first line would win.
    QTextDocument* text = txtCfg->document();
    // A line matches when the text before its first "=" equals the key ignoring case and the line
    // has an "=". "target=x" matches the key "Target", but "Target" with no "=" and " Target=x"
    // with a leading space do not.
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        if (block.text().section(u'=', 0, 0).compare(optionRow->Key, Qt::CaseInsensitive) == 0 &&
            block.text().contains(u'=')) {
            QTextCursor at(block);
            at.movePosition(QTextCursor::EndOfBlock);
            txtCfg->setTextCursor(at);
            txtCfg->setFocus();
            return;
        }
    }
    // The new line goes right below the cursor's line. A non-empty cursor line gets a line break
    // first; an empty cursor line is filled in place. The cursor is left at the end of the
    // inserted text.
    QTextCursor at = txtCfg->textCursor();
    at.movePosition(QTextCursor::EndOfBlock);
    if (!at.block().text().isEmpty())
        at.insertText(QStringLiteral("\n"));
    // A key "Target" with an empty default inserts "Target=".
    at.insertText(optionRow->Key + u'=' + optionRow->Default);
    txtCfg->setTextCursor(at);
    txtCfg->setFocus();
}

void TkxFrmCfg::ShowProblems()
{
    // The line being edited first, else the first line with a problem.
    QString problem = TkxOptionCheck::Problem(txtCfg->textCursor().block().text());
    // Counts every line with a problem; a problem found on the cursor's line is counted here as
    // well.
    int lines = 0;
    for (QTextBlock block = txtCfg->document()->begin(); block.isValid(); block = block.next()) {
        const QString found = TkxOptionCheck::Problem(block.text());
        if (found.isEmpty())
            continue;
        ++lines;
        if (problem.isEmpty())
            problem = found;
    }
    // With three bad lines and the cursor on a good one, the label reads "3 lines are not read as
    // written; " followed by the first bad line's reason. With one bad line it shows only that
    // reason, and with none it is cleared.
    if (lines > 1)
        problem = tr("%1 lines are not read as written; %2").arg(lines).arg(problem);
    lblCheck->setText(problem);
}

QStringList TkxFrmCfg::Problems() const
{
    // Uses the same check as ShowProblems, listed in text order, without the count or the cursor
    // preference.
    QStringList problems;
    for (QTextBlock block = txtCfg->document()->begin(); block.isValid(); block = block.next()) {
        const QString found = TkxOptionCheck::Problem(block.text());
        if (!found.isEmpty())
            problems.append(found);
    }
    return problems;
}

void TkxFrmCfg::FitButtons()
{
    for (QPushButton* button : {btnOk, btnCancel, btnHelp}) {
        QString caption = button->text();
        // The "&" marks an access key and is not drawn, so it is left out when the caption is
        // measured.
        caption.remove(u'&');
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        // The width is the larger of 72 and the caption width plus both frames plus 12. A caption
        // 40 px wide with a 1 px frame needs 54, so the button gets 72.
        button->setFixedWidth(
            std::max(72, button->fontMetrics().horizontalAdvance(caption) + 2 * frame + 12));
        button->setMinimumHeight(25);
    }
}

void TkxFrmCfg::changeEvent(QEvent* event)
{
    TkxFrmBase::changeEvent(event);
    // A new font or style changes caption widths, so the buttons are measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitButtons();
}

void TkxFrmCfg::showEvent(QShowEvent* event)
{
    TkxFrmBase::showEvent(event);
    // A spontaneous show, such as a restore from minimised, leaves the text alone, so unsaved
    // edits survive; only a show by the program reloads it.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TkxFrmCfg::FormShow()
{
    // StoreOptions(false) runs before Options.Text() is read.
    Project->StoreOptions(false);
    // The options' text ends every line with CR LF; the box shows plain lines.
    QString text = Project->Options.Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtCfg->setPlainText(text);
    txtCfg->setFocus();
}

void TkxFrmCfg::btnOkClick()
{
    // The text goes back with the plain line ends the editor returns. ApplyToControls follows
    // right after so the project can pass the new values on.
    Project->Options.SetText(txtCfg->toPlainText());
    Project->ApplyToControls();
}

void TkxFrmCfg::btnHelpClick()
{
    // Opens the same link as the main window's Help command, but does not count the visit.
    Info->OpenLink(QStringLiteral("h"), QString(), QString());
}
