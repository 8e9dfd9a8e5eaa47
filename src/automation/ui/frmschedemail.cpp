/*
 * Edits the three mail texts of one task in a small modal dialog. The constructor builds the
 * fields and buttons, and Execute copies the task's texts into the fields, waits for the user and
 * copies them back on OK. The fields are the working copy, so the task itself stays as it was
 * while the dialog is open and after Cancel.
 */
#include "automation/ui/frmschedemail.h"
#include "automation/schedtask.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfrmSchedEmail::TfrmSchedEmail(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSchedEmail"));
    setWindowTitle(QStringLiteral("Email Recipients/Sender"));
    resize(334, 284);

    auto *group = new QGroupBox(QStringLiteral("Email Configuration"), this);
    auto *form = new QFormLayout(group);
    // Builds one field of the group. The hint goes into the tool tip, and the minimum width is
    // measured with the field's own font, so it follows the user's font size.
    auto edit = [group](const char *name, const char *hint) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(QLatin1String(hint));
        // Two addresses side by side in the font in use.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("first.person@example.com, "
                                                                              "second.person@example.org"))
                           + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
        return e;
    };
    txtEmailRecipient = edit("txtEmailRecipient", "Email address of the recipient. Separate multiple addresses by a comma");
    txtEmailSenderName = edit("txtEmailSenderName", "Type the sender's name here");
    txtEmailSenderAddress = edit("txtEmailSenderAddress", "Type the sender's email address here.");
    form->addRow(QStringLiteral("Recipient address:"), txtEmailRecipient);
    form->addRow(QStringLiteral("Sender name:"), txtEmailSenderName);
    form->addRow(QStringLiteral("Sender email address"), txtEmailSenderAddress);

    auto *important = new QLabel(QStringLiteral("IMPORTANT:"), this);
    QFont bold = important->font();
    bold.setBold(true);
    bold.setUnderline(true);
    important->setFont(bold);
    auto *note = new QLabel(QStringLiteral("Settings for SMTP server will be read from global settings. Click "
                                           "\"Edit/Options\" on the main menu to modify SMTP settings."),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The buttons only end exec() with a result. Copying into the task is left to Execute, which
    // acts on Accepted alone.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(important);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The fields' minimum width can ask for more than the size set at the top. expandedTo takes
    // the larger value per direction: a hint of 420 x 250 against 334 x 284 gives 420 x 284.
    resize(size().expandedTo(sizeHint()));
}

// The task must not be null. The fields are filled anew on each call, so texts left from a
// cancelled call do not reappear.
bool TfrmSchedEmail::Execute(TSchedTask *task)
{
    txtEmailRecipient->setText(task->EmailRecipient);
    txtEmailSenderName->setText(task->EmailSenderName);
    txtEmailSenderAddress->setText(task->EmailSenderAddress);
    if (exec() != QDialog::Accepted)
        return false;
    task->EmailRecipient = txtEmailRecipient->text();
    task->EmailSenderName = txtEmailSenderName->text();
    task->EmailSenderAddress = txtEmailSenderAddress->text();
    return true;
}
