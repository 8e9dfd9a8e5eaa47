/*
 * Lets the user look through a list of past commands, one at a time, in a window that stays open
 * beside the others. ShowHistory takes a copy of the list and fills the combo box, whose positions
 * match those of m_commands; ShowEntry puts the chosen command in the editor. Run Again passes
 * only the position to m_notifyWindow, which has to find the command itself, so both sides must
 * keep the same order.
 */
#include "app/ui/frmcmdhistory.h"
#include "app/ui/editorsettings.h"
#include "app/windowmessage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

TfrmCmdHistory::TfrmCmdHistory(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCmdHistory"));
    setWindowTitle(QStringLiteral("Command History"));
    // On top but not modal, so the history stays in view while the user works in another window.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    resize(560, 360);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    // Captures `top` by reference, so it can be used only inside this constructor.
    auto makeButton = [&](const char *name, const char *hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(top);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        return b;
    };
    btnClose = makeButton("btnClose", "Close Window", QStyle::SP_DialogCloseButton);
    btnRunAgain = makeButton("btnRunAgain", "Run the selected query", QStyle::SP_MediaPlay);
    btnCopy2Clipboard = makeButton("btnCopy2Clipboard", "Copy text to clipboard", QStyle::SP_FileDialogDetailedView);
    auto *label = new QLabel(QStringLiteral("Command Number:"), top);
    cmbCmdNumber = new QComboBox(top);
    cmbCmdNumber->setObjectName(QStringLiteral("cmbCmdNumber"));
    cmbCmdNumber->setMinimumContentsLength(6);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(btnClose);
    topLayout->addWidget(btnRunAgain);
    topLayout->addWidget(btnCopy2Clipboard);
    topLayout->addSpacing(12);
    topLayout->addWidget(label);
    topLayout->addWidget(cmbCmdNumber);
    topLayout->addStretch();

    txtMain = new QsciScintilla(this);
    txtMain->setObjectName(QStringLiteral("txtMain"));
    ApplyEditorSettings(txtMain);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(txtMain, 1);

    // Hides and does not destroy, so ShowHistory can bring the same window back.
    connect(btnClose, &QToolButton::clicked, this, &QWidget::hide);
    connect(btnRunAgain, &QToolButton::clicked, this, &TfrmCmdHistory::btnRunAgainClick);
    connect(btnCopy2Clipboard, &QToolButton::clicked, this, &TfrmCmdHistory::btnCopy2ClipboardClick);
    // activated comes only from a choice by the user, not from changes made in code. That is why
    // ShowHistory has to call ShowEntry itself after filling the box.
    connect(cmbCmdNumber, &QComboBox::activated, this, [this](int index) { ShowEntry(index); });
}

void TfrmCmdHistory::ShowHistory(const QStringList &commands)
{
    m_commands = commands;
    cmbCmdNumber->clear();
    // Numbers shown start at 1 while positions start at 0: choosing "3" gives index 2 and shows
    // m_commands.at(2).
    for (int i = 1; i <= m_commands.size(); ++i)
        cmbCmdNumber->addItem(QString::number(i));
    if (!m_commands.isEmpty()) {
        cmbCmdNumber->setCurrentIndex(0);
        ShowEntry(0);
    } else {
        // Without this the editor would go on showing a command of the previous list.
        txtMain->clear();
    }
    show();
    raise();
}

void TfrmCmdHistory::ShowEntry(int index)
{
    // Covers the -1 that a combo box uses for no choice, as well as positions past the end; the
    // text then stays as it is.
    if (index < 0 || index >= m_commands.size())
        return;
    txtMain->setText(m_commands.at(index));
}

void TfrmCmdHistory::btnRunAgainClick()
{
    const int index = cmbCmdNumber->currentIndex();
    // Sends the zero-based position, so command number 3 goes out as 2, and text changed in the
    // editor is not passed on. With an empty list the position is -1 and nothing is sent.
    if (m_notifyWindow && index >= 0)
        SendWindowMessage(m_notifyWindow, 3033, index, 0);
}

void TfrmCmdHistory::btnCopy2ClipboardClick()
{
    int line = 0, index = 0;
    // copy() takes only the selection, so the whole text is selected first. The caret position is
    // kept here to be put back afterwards.
    txtMain->getCursorPosition(&line, &index);
    txtMain->selectAll(true);
    txtMain->copy();
    txtMain->setCursorPosition(line, index); // the selection is gone afterwards
}
