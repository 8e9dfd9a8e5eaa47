/*
 * Asks a yes/no question modally and returns the answer as one number: 2 for Yes, plus 1 when the
 * check box is ticked. Ask prepares the window and blocks in exec; the button handlers store the
 * number in m_answer and close the window, and Ask then returns it. More Info only sends a message
 * to the owner, so the question goes on.
 */
#include "app/ui/frmaskyesno.h"
#include "app/windowmessage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAskYesNo::TfrmAskYesNo(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAskYesNo"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    lblMessage = new QLabel(GroupBox1);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumSize(236, 76);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(lblMessage);

    rdbDontAsk = new QCheckBox(QStringLiteral("Don't ask this question again"), this);
    rdbDontAsk->setObjectName(QStringLiteral("rdbDontAsk"));

    btnYes = new QPushButton(QStringLiteral("&Yes"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo = new QPushButton(QStringLiteral("&No"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnMoreInfo = new QPushButton(QStringLiteral("More Info"), this);
    btnMoreInfo->setObjectName(QStringLiteral("btnMoreInfo"));
    // Push buttons in a dialog are auto-default, so the focused one would take over the Enter key.
    // With that off, the default chosen in Ask decides.
    for (QPushButton *b : {btnYes, btnNo, btnMoreInfo})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnMoreInfo);
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(rdbDontAsk);
    layout->addLayout(buttons);
    // The window follows its contents, growing with a long question and shrinking when More Info
    // is hidden, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnYes, &QPushButton::clicked, this, &TfrmAskYesNo::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &TfrmAskYesNo::btnNoClick);
    connect(btnMoreInfo, &QPushButton::clicked, this, &TfrmAskYesNo::btnMoreInfoClick);
}

int TfrmAskYesNo::Ask(const QString &question, const QString &caption, bool defaultNo, int moreInfoValue)
{
    // Closing the window by Esc or the title bar runs neither answer handler, so this value is
    // what Ask then returns. It also wipes the answer of an earlier call.
    m_answer = 0;
    m_moreInfoValue = moreInfoValue;
    setWindowTitle(caption);
    lblMessage->setText(question);
    btnNo->setDefault(defaultNo);
    btnYes->setDefault(!defaultNo);
    (defaultNo ? btnNo : btnYes)->setFocus();
    btnMoreInfo->setVisible(moreInfoValue != 0);
    exec();
    return m_answer;
}

void TfrmAskYesNo::btnYesClick()
{
    m_answer = rdbDontAsk->isChecked() ? 3 : 2;
    accept();
}

void TfrmAskYesNo::btnNoClick()
{
    // No closes with accept() as well, since the answer travels in m_answer and not in the
    // dialog's result code.
    m_answer = rdbDontAsk->isChecked() ? 1 : 0;
    accept();
}

void TfrmAskYesNo::btnMoreInfoClick()
{
    // A window without a parent has nobody to tell, and the click then does nothing.
    if (QObject *owner = parent())
        SendWindowMessage(owner, 3040, m_moreInfoValue, 0);
}
