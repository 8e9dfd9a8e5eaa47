/*
 * Edits one scheduled task in a modal dialog. Execute copies the task into the controls, runs the
 * dialog and, once it is accepted, has StoreInto copy the controls back. The task type decides
 * which of two file panels shows, and the panel left showing decides which file names are stored.
 * OK first stores into a copy of the task and checks that, so a refused entry leaves the real
 * task's fields alone. The current task and the flag for taking over the current connection are
 * shared by the handlers, and Execute must set both before the panel is refreshed.
 */
#include "automation/ui/frmschededitor.h"
#include "app/msgbox.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmconfig.h"
#include "app/ui/wizardkeys.h"
#include "automation/schedtask.h"
#include "automation/scheduleroperations.h"
#include "automation/ui/frmschedemail.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Both tables are indexed by task type minus one, because type 0, the SQL script, has a panel of
// its own. Their order must follow entries 1 to 5 of the task list in FillChoices.
const char *const kTemplateLabels[] = {"Export template file name:", "HTML export template file name:",
                                       "Schema Diff template file name:", "Data Diff template file name:",
                                       "Text import template file name:"};
const char *const kTemplateFilters[] = {"Tabrix Export Template (*.qet)", "HTML Export Template (*.het)",
                                        "Tabrix Schema Diff Template (*.qdt)", "Tabrix Data Diff Template (*.ddt)",
                                        "Text Import Template (*.qte)"};

QLineEdit *NewEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QPushButton *NewButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
} // namespace

TfrmSchedEditor::TfrmSchedEditor(QWidget *owner)
    : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmSchedEditor"));
    setWindowTitle(QStringLiteral("Schedule Task Editor"));
    resize(439, 441);

    lblHeading = NewLabel(this, "lblHeading");
    lblHeading->setWordWrap(true);
    lblDSN = NewLabel(this, "lblDSN");
    QFont boldUnderlined = lblDSN->font();
    boldUnderlined.setBold(true);
    boldUnderlined.setUnderline(true);
    lblDSN->setFont(boldUnderlined);
    lblUID = NewLabel(this, "lblUID");
    QFont bold = lblUID->font();
    bold.setBold(true);
    lblUID->setFont(bold);
    btnUpdateConnectionParams = NewButton(this, "btnUpdateConnectionParams", QStringLiteral("&Update Connection"));
    btnUpdateConnectionParams->setToolTip(
        QStringLiteral("Click to set the DSN, User ID and Password for this task to the current connection."));
    txtTaskName = NewEdit(this, "txtTaskName");
    cmbTasks = new QComboBox(this);
    cmbTasks->setObjectName(QStringLiteral("cmbTasks"));
    cmbEmailStatus = new QComboBox(this);
    cmbEmailStatus->setObjectName(QStringLiteral("cmbEmailStatus"));
    btnConfigEmail = NewButton(this, "btnConfigEmail", QString());
    btnConfigEmail->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnConfigEmail->setToolTip(QStringLiteral("Configure Email Server"));
    chkAttachOutput = new QCheckBox(QStringLiteral("Attach output file in email"), this);
    chkAttachOutput->setObjectName(QStringLiteral("chkAttachOutput"));
    chkAttachOutput->setToolTip(QStringLiteral("Check here to attach the output file with the email message"));
    chkInheritEmailSettings = new QCheckBox(QStringLiteral("Inherit global settings for email recipients"), this);
    chkInheritEmailSettings->setObjectName(QStringLiteral("chkInheritEmailSettings"));
    chkInheritEmailSettings->setToolTip(QStringLiteral("Uncheck this box to specify a customized recipient for this task"));
    chkAutoExit = new QCheckBox(QStringLiteral("Terminate Tabrix once task is completed"), this);
    chkAutoExit->setObjectName(QStringLiteral("chkAutoExit"));
    chkAutoExit->setToolTip(QStringLiteral("Check here to exit Tabrix once task completes"));

    auto *upper = new QGridLayout;
    upper->addWidget(lblHeading, 0, 0, 1, 3);
    upper->addWidget(new QLabel(QStringLiteral("Connection DSN:"), this), 1, 0);
    upper->addWidget(lblDSN, 1, 1);
    upper->addWidget(btnUpdateConnectionParams, 1, 2, 2, 1);
    upper->addWidget(new QLabel(QStringLiteral("Login ID:"), this), 2, 0);
    upper->addWidget(lblUID, 2, 1);
    upper->addWidget(new QLabel(QStringLiteral("Task Name:"), this), 3, 0);
    upper->addWidget(txtTaskName, 3, 1, 1, 2);
    upper->addWidget(new QLabel(QStringLiteral("Task Type:"), this), 4, 0);
    upper->addWidget(cmbTasks, 4, 1, 1, 2);
    upper->addWidget(new QLabel(QStringLiteral("Email Status:"), this), 5, 0);
    auto *mailRow = new QHBoxLayout;
    mailRow->addWidget(cmbEmailStatus, 1);
    mailRow->addWidget(btnConfigEmail);
    upper->addLayout(mailRow, 5, 1, 1, 2);
    upper->addWidget(chkAttachOutput, 6, 1, 1, 2);
    upper->addWidget(chkInheritEmailSettings, 7, 1, 1, 2);
    upper->addWidget(chkAutoExit, 8, 1, 1, 2);
    upper->setColumnStretch(1, 1);

    // The two panels sit one below the other in the layout, but ShowTaskTypePanel shows at most
    // one, so they appear to share the same place. This one serves the template types, which need
    // a single file.
    pnlOne = new QWidget(this);
    pnlOne->setObjectName(QStringLiteral("pnlOne"));
    lblOne1 = NewLabel(pnlOne, "lblOne1");
    lblOne1->setWordWrap(true);
    txtOne1 = NewEdit(pnlOne, "txtOne1");
    btnOne1 = NewButton(pnlOne, "btnOne1", QStringLiteral("&Browse"));
    auto *one = new QGridLayout(pnlOne);
    one->setContentsMargins(0, 0, 0, 0);
    one->addWidget(lblOne1, 0, 0, 1, 2);
    one->addWidget(txtOne1, 1, 0);
    one->addWidget(btnOne1, 1, 1);
    one->setRowStretch(2, 1);

    // For the SQL script type, which has both an input script and an output file.
    pnlTwo = new QWidget(this);
    pnlTwo->setObjectName(QStringLiteral("pnlTwo"));
    lblTwo1 = NewLabel(pnlTwo, "lblTwo1");
    lblTwo1->setWordWrap(true);
    txtTwo1 = NewEdit(pnlTwo, "txtTwo1");
    btnTwo1 = NewButton(pnlTwo, "btnTwo1", QStringLiteral("&Browse"));
    lblTwo2 = NewLabel(pnlTwo, "lblTwo2");
    txtTwo2 = NewEdit(pnlTwo, "txtTwo2");
    btnTwo2 = NewButton(pnlTwo, "btnTwo2", QStringLiteral("&Browse"));
    auto *two = new QGridLayout(pnlTwo);
    two->setContentsMargins(0, 0, 0, 0);
    two->addWidget(lblTwo1, 0, 0, 1, 2);
    two->addWidget(txtTwo1, 1, 0);
    two->addWidget(btnTwo1, 1, 1);
    two->addWidget(lblTwo2, 2, 0, 1, 2);
    two->addWidget(txtTwo2, 3, 0);
    two->addWidget(btnTwo2, 3, 1);
    two->setRowStretch(4, 1);

    btnOk = NewButton(this, "btnOk", QStringLiteral("&Ok"));
    btnOk->setDefault(true);
    btnCancel = NewButton(this, "btnCancel", QStringLiteral("&Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addWidget(pnlOne);
    layout->addWidget(pnlTwo);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // One file dialog serves all the browse buttons; Browse sets its filter before each use.
    dlgOpen = new QFileDialog(this);
    dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen->setFileMode(QFileDialog::ExistingFile);
    dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);

    connect(btnOk, &QPushButton::clicked, this, &TfrmSchedEditor::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Also fires when code changes the index, including while the list is being filled, so the
    // slot has to cope with having no task yet.
    connect(cmbTasks, &QComboBox::currentIndexChanged, this, [this] { ShowTaskTypePanel(); });
    connect(btnOne1, &QPushButton::clicked, this, &TfrmSchedEditor::btnOne1Click);
    connect(btnTwo1, &QPushButton::clicked, this, [this] { Browse(txtTwo1, QStringLiteral("SQL Scripts (*.sql)")); });
    connect(btnTwo2, &QPushButton::clicked, this,
            [this] { Browse(txtTwo2, QStringLiteral("Text File (*.txt *.log);;All Files (*)")); });
    // textEdited reports only the user's typing, not setText, so the handler can replace the text
    // without calling itself again.
    connect(txtTaskName, &QLineEdit::textEdited, this, &TfrmSchedEditor::txtTaskNameEdited);
    connect(btnUpdateConnectionParams, &QPushButton::clicked, this, &TfrmSchedEditor::btnUpdateConnectionParamsClick);
    connect(btnConfigEmail, &QPushButton::clicked, this, &TfrmSchedEditor::btnConfigEmailClick);
    // clicked is not sent by setChecked, so filling the box in Execute does not open the mail
    // dialog.
    connect(chkInheritEmailSettings, &QCheckBox::clicked, this, &TfrmSchedEditor::chkInheritEmailSettingsClick);
    FillChoices();
}

// The position of an entry is the number kept in the task's TaskType or EmailOption. A new entry
// therefore belongs at the end: put in the middle, it would change the meaning of tasks already
// saved. Clearing first lets the constructor and each Execute call this without doubling the
// entries.
void TfrmSchedEditor::FillChoices()
{
    m_filling = true;
    cmbTasks->clear();
    cmbTasks->addItems({QStringLiteral("Run SQL Script"), QStringLiteral("Run Data Export Wizard"),
                        QStringLiteral("Run HTML Export Wizard"), QStringLiteral("Run Schema Diff Wizard"),
                        QStringLiteral("Run Data Diff Wizard"), QStringLiteral("Run Text Import Wizard")});
    cmbEmailStatus->clear();
    cmbEmailStatus->addItems({QStringLiteral("Do not send any email"), QStringLiteral("Send email if task runs successfully"),
                              QStringLiteral("Send email if task fails to run"),
                              QStringLiteral("Send email regardless of results")});
    m_filling = false;
}

bool TfrmSchedEditor::Execute(TSchedTask *task)
{
    m_task = task;
    FillChoices();
    m_update = false;
    m_filling = true;
    // A number outside the list selects nothing. With six entries, 5 selects the last one and 6
    // gives -1, which hides both panels.
    cmbTasks->setCurrentIndex(task->TaskType >= 0 && task->TaskType < cmbTasks->count() ? task->TaskType : -1);
    cmbEmailStatus->setCurrentIndex(task->EmailOption >= 0 && task->EmailOption < cmbEmailStatus->count()
                                        ? task->EmailOption
                                        : -1);
    m_filling = false;
    // The input file goes into both panels, so switching between a script and a template type
    // still shows the path the task came with.
    txtOne1->setText(task->InputFile);
    txtTwo1->setText(task->InputFile);
    txtTwo2->setText(task->OutputFile);
    txtTaskName->setText(task->TaskName);
    chkAutoExit->setChecked(task->AutoTerminate);
    // The name can be typed only for a new task; an existing one keeps the name it has.
    txtTaskName->setReadOnly(!task->IsNew);
    chkAttachOutput->setChecked(task->AttachOutput);
    // A differing user ID alone also offers the current connection: the
    // task would otherwise log in as someone else than the window shows.
    btnUpdateConnectionParams->setVisible(task->DSN != task->CurrentDSN || task->Password != task->CurrentPassword
                                          || task->UserID != task->CurrentUserID);
    // There is no separate flag for inheriting: an empty recipient means the global settings
    // apply, and StoreInto empties it again when the box is ticked.
    chkInheritEmailSettings->setChecked(task->EmailRecipient.isEmpty());
    // Needed even though the index change calls it too: filling the list already selects entry 0,
    // so choosing type 0 again sends no signal, and the labels would still reflect the m_update
    // value of an earlier run.
    ShowTaskTypePanel();
    lblHeading->setText(QStringLiteral("This window is used to define a task, which is used to run SQL queries, "
                                       "export data or execute data/schema diff reports."));
    if (exec() != QDialog::Accepted)
        return false;
    StoreInto(task);
    return true;
}

// Called twice for an accepted dialog: by btnOkClick on a copy to be checked, then by Execute on
// the real task. It must therefore depend only on the controls and m_update, and change neither.
void TfrmSchedEditor::StoreInto(TSchedTask *task) const
{
    task->TaskName = txtTaskName->text();
    task->EmailOption = cmbEmailStatus->currentIndex();
    task->AutoTerminate = chkAutoExit->isChecked();
    task->TaskType = cmbTasks->currentIndex();
    // Without the tick the mail fields are left as they are, since this window has no controls for
    // them; the mail dialog works on the task itself.
    if (chkInheritEmailSettings->isChecked()) {
        task->EmailRecipient.clear();
        task->EmailSenderName.clear();
        task->EmailSenderAddress.clear();
    }
    // The three connection values are replaced together, so a task never ends up with the user of
    // one connection and the password of another.
    if (m_update) {
        task->DSN = task->CurrentDSN;
        task->Password = task->CurrentPassword;
        task->UserID = task->CurrentUserID;
    }
    task->AttachOutput = chkAttachOutput->isChecked();
    // Tests isHidden and not isVisible, because Execute calls this after the dialog has closed. By
    // then isVisible is false for both panels and no file name would be stored, while isHidden
    // still tells which panel was switched off. With neither panel on, the task keeps its file
    // names.
    if (!pnlOne->isHidden()) {
        task->InputFile = txtOne1->text();
        // Template types have no output field here, so a name left from an earlier SQL script
        // setting is dropped.
        task->OutputFile.clear();
    } else if (!pnlTwo->isHidden()) {
        task->InputFile = txtTwo1->text();
        task->OutputFile = txtTwo2->text();
    }
}

// Brings the panel, its captions and the connection labels in line with the selected type. Both
// panels are hidden first, so having no selection or no task leaves neither on.
void TfrmSchedEditor::ShowTaskTypePanel()
{
    pnlOne->hide();
    pnlTwo->hide();
    const int type = cmbTasks->currentIndex();
    if (type < 0 || !m_task)
        return;
    if (type == TSchedTask::RunSqlScript) {
        pnlTwo->show();
        lblTwo1->setText(QStringLiteral("Script file name. This file should contain SQL scripts you wish to run."));
        lblTwo2->setText(QStringLiteral("Output file name:"));
        // Shows the connection that StoreInto would leave in the task, so an update already
        // confirmed survives switching the type away and back.
        lblDSN->setText(m_update ? m_task->CurrentDSN : m_task->DSN);
        lblUID->setText(m_update ? m_task->CurrentUserID : m_task->UserID);
        return;
    }
    pnlOne->show();
    // Type 3, the schema diff, takes entry 2, "Schema Diff template file name:".
    lblOne1->setText(QLatin1String(kTemplateLabels[type - 1]));
    lblDSN->setText(QStringLiteral("Will be read from the template file"));
    lblUID->setText(QStringLiteral("Will be read from the template file"));
}

// Puts the chosen file into the target field; cancelling leaves the field unchanged. An empty
// filter keeps the one set by the previous call.
void TfrmSchedEditor::Browse(QLineEdit *target, const QString &filter)
{
    if (!filter.isEmpty())
        dlgOpen->setNameFilter(filter);
    if (dlgOpen->exec() == QDialog::Accepted && !dlgOpen->selectedFiles().isEmpty())
        target->setText(dlgOpen->selectedFiles().first());
}

void TfrmSchedEditor::btnOne1Click()
{
    const int type = cmbTasks->currentIndex();
    // The range check keeps the index inside the table: type 5 reads entry 4, while -1 or 0 passes
    // an empty filter.
    Browse(txtOne1, type >= 1 && type <= 5 ? QLatin1String(kTemplateFilters[type - 1]) : QString());
}

void TfrmSchedEditor::txtTaskNameEdited(const QString &text)
{
    // Characters that cannot stand in a file name become "_" as they are typed.
    QString fixed = text;
    // Each character is replaced by exactly one other, so "a/b:c" becomes "a_b_c" and the length
    // stays the same.
    for (QChar &c : fixed) {
        if (QStringLiteral(".\\/:*?<>|").contains(c))
            c = QLatin1Char('_');
    }
    if (fixed != text) {
        // setText moves the cursor to the end. The saved position is still right because the
        // length did not change, so typing in the middle of the name can go on.
        const int cursor = txtTaskName->cursorPosition();
        txtTaskName->setText(fixed);
        txtTaskName->setCursorPosition(cursor);
    }
}

void TfrmSchedEditor::btnUpdateConnectionParamsClick()
{
    if (!AskYesNo(QStringLiteral("The connection parameters (DSN, User id and password) for this task is different "
                                 "than your current connection. Click Yes to update these values for this task.")))
        return;
    // Only noted here; the task gets the values in StoreInto, so cancelling the dialog drops the
    // update.
    m_update = true;
    lblDSN->setText(m_task->CurrentDSN);
    lblUID->setText(m_task->CurrentUserID);
}

void TfrmSchedEditor::btnConfigEmailClick()
{
    // The tick decides whose mail settings are opened: the program-wide options, or those of this
    // task alone.
    if (chkInheritEmailSettings->isChecked()) {
        RunOptionsDialog(this, QStringLiteral("Advanced Options"));
        return;
    }
    TfrmSchedEmail mail(this);
    mail.Execute(m_task);
}

void TfrmSchedEditor::chkInheritEmailSettingsClick(bool checked)
{
    // Clearing the tick asks for the task's own recipient at once. Setting it needs no action
    // here, as StoreInto empties the mail fields.
    if (!checked && isVisible()) {
        TfrmSchedEmail mail(this);
        mail.Execute(m_task);
    }
}

// Runs the checks from the plain to the costly and returns at the first failure with the dialog
// still open, so nothing typed is lost.
void TfrmSchedEditor::btnOkClick()
{
    if (txtTaskName->text().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Task name is a mandatory field. You cannot leave it blank"));
        txtTaskName->setFocus();
        return;
    }
    // The copy carries over what the controls do not show, and takes the entered values without
    // touching the task before they are accepted.
    TSchedTask candidate = *m_task;
    StoreInto(&candidate);
    const QString problem = CheckTaskForSave(candidate, m_manager);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    const TabrixConfiguration *config = TabrixConfiguration::Instance();
    // The recipient is read from m_task, not from the copy, where StoreInto has emptied it if the
    // inherit box is ticked. The tick is passed along with both the task's recipient and the
    // global one.
    if (MailSettingsMissing(candidate.EmailOption, chkInheritEmailSettings->isChecked(), m_task->EmailRecipient,
                            config->GetSmtpHost(), config->GetSmtpRecipient())) {
        ShowError(QStringLiteral("You have configured this task to send email notification. However, you have \n"
                                 "not specified where to send these emails. You will now be redirected to email\n"
                                 "configuration screen."));
        // Opens the options or the task's mail dialog, depending on the tick. The editor then
        // stays open, and OK has to be pressed again to repeat the checks.
        btnConfigEmailClick();
        return;
    }
    // Ends exec() in Execute, which then stores the controls into the real task.
    accept();
}
