/*
 * Runs a three-page wizard that turns the rows of a SQL statement into a script. Prepare puts the
 * statement, table and connection in place, Next carries the pages' choices into m_generator, and
 * Finish hands a copy of that generator to a worker. The worker's lines and status texts travel
 * through a mailbox to the editor and the status label, so the widgets are written from the
 * polling function and not from the job. m_holder points to the current run's status holder and
 * doubles as the busy flag that Back, Finish and the Close button test.
 */
#include "transfer/ui/frmexporttoscriptdlg.h"

#include "transfer/ui/workerrun.h"

#include "app/msgbox.h"
#include "app/textutil.h"
#include "app/ui/editorsettings.h"
#include "dbaccess/directdb.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include <Qsci/qsciscintilla.h>

namespace {
// Auto-default is switched off because a push button in a QDialog has it on by default, and Enter
// in one of the line edits would then press a button.
QPushButton *Button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// These captions are also the state of btnStop: its click handler compares the button's text with
// kStopCaption to decide between stopping and copying. Set the text from these constants, or a
// click during a run would copy instead of stop.
const QString kStopCaption = QStringLiteral("&Stop");
const QString kCopyCaption = QStringLiteral("Copy");
} // namespace

TfrmExportToScriptDlg::TfrmExportToScriptDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExportToScriptDlg"));
    setWindowTitle(QStringLiteral("Data Scripting Wizard"));
    Build();
}

void TfrmExportToScriptDlg::Build()
{
    auto *main = new QVBoxLayout(this);
    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    main->addWidget(pgcMain, 1);

    tbPickTemplate = new QWidget(pgcMain);
    tbPickTemplate->setObjectName(QStringLiteral("tbPickTemplate"));
    auto *l = new QVBoxLayout(tbPickTemplate);
    btnNewTemplate = Button(tbPickTemplate, "btnNewTemplate", QStringLiteral("New"));
    btnExistingTemplate = Button(tbPickTemplate, "btnExistingTemplate", QStringLiteral("Existing"));
    btnNewTemplate->setCheckable(true);
    btnExistingTemplate->setCheckable(true);
    btnNewTemplate->setChecked(true);
    txtTemplateFileName = new QLineEdit(tbPickTemplate);
    txtTemplateFileName->setObjectName(QStringLiteral("txtTemplateFileName"));
    btnBrowseTemplate = Button(tbPickTemplate, "btnBrowseTemplate", QStringLiteral("Bro&wse"));
    l->addWidget(btnNewTemplate);
    l->addWidget(btnExistingTemplate);
    auto *row = new QHBoxLayout;
    row->addWidget(txtTemplateFileName, 1);
    row->addWidget(btnBrowseTemplate);
    l->addLayout(row);
    l->addStretch();
    // Captures just this, so the copies held by the two handlers below stay valid after Build
    // returns.
    auto visibility = [this] {
        txtTemplateFileName->setVisible(btnExistingTemplate->isChecked());
        btnBrowseTemplate->setVisible(btnExistingTemplate->isChecked());
    };
    // The two buttons have no button group, so each one unchecks the other. Clicking Existing
    // while New is down gives toggled(true) on Existing, which sends toggled(false) to New; that
    // call changes no button, so the chain ends there.
    connect(btnNewTemplate, &QPushButton::toggled, this, [this, visibility](bool on) {
        if (on)
            btnExistingTemplate->setChecked(false);
        visibility();
    });
    connect(btnExistingTemplate, &QPushButton::toggled, this, [this, visibility](bool on) {
        if (on)
            btnNewTemplate->setChecked(false);
        visibility();
    });
    connect(btnBrowseTemplate, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Scripting template"));
        if (!f.isEmpty())
            txtTemplateFileName->setText(f);
    });
    // New was checked before its handler was connected, so this call is what first hides the file
    // name box and the browse button.
    visibility();
    pgcMain->addWidget(tbPickTemplate);

    tbOptions = new QWidget(pgcMain);
    tbOptions->setObjectName(QStringLiteral("tbOptions"));
    l = new QVBoxLayout(tbOptions);
    l->addWidget(new QLabel(QStringLiteral("<b>Scripting options</b>"), tbOptions));
    auto *form = new QFormLayout;
    txtTableName = new QLineEdit(tbOptions);
    txtTableName->setObjectName(QStringLiteral("txtTableName"));
    form->addRow(QStringLiteral("Target table name:"), txtTableName);
    l->addLayout(form);
    l->addWidget(new QLabel(QStringLiteral("How do you want Tabrix to handle New Line characters?"), tbOptions));
    // The four radio buttons share tbOptions as parent, which makes Qt treat them as one exclusive
    // set without a button group. l is captured by reference and must still be the options page's
    // layout when this is called.
    auto radio = [&](const char *name, const QString &caption) {
        auto *r = new QRadioButton(caption, tbOptions);
        r->setObjectName(QLatin1String(name));
        l->addWidget(r);
        return r;
    };
    rdbNLReplaceCRLF = radio("rdbNLReplaceCRLF", QStringLiteral("Replace a new line with CHAR(13) + CHAR(10) functions"));
    rdbNLAsIs = radio("rdbNLAsIs", QStringLiteral("Print them as-is."));
    rdbNLIgnore = radio("rdbNLIgnore", QStringLiteral("Ignore the rows with a New Line character"));
    rdbNLComment = radio("rdbNLComment", QStringLiteral("Comment out the row with a New Line character"));
    auto check = [&](const char *name, const QString &caption) {
        auto *c = new QCheckBox(caption, tbOptions);
        c->setObjectName(QLatin1String(name));
        l->addWidget(c);
        return c;
    };
    chkGenCreateTable = check("chkGenCreateTable", QStringLiteral("Generate CREATE TABLE statement"));
    chkQueryTerminator = check("chkQueryTerminator", QStringLiteral("Print query terminator after every record"));
    chkSaveTemplate = check("chkSaveTemplate", QStringLiteral("Save these settings to a template file for future use"));
    lblTemplateFileName2 = new QLabel(QStringLiteral("Template file:"), tbOptions);
    txtTemplateFileName2 = new QLineEdit(tbOptions);
    txtTemplateFileName2->setObjectName(QStringLiteral("txtTemplateFileName2"));
    row = new QHBoxLayout;
    row->addWidget(lblTemplateFileName2);
    row->addWidget(txtTemplateFileName2, 1);
    l->addLayout(row);
    // Matches the unchecked box at the start, since toggled fires on a change and not for the
    // initial state.
    lblTemplateFileName2->setEnabled(false);
    txtTemplateFileName2->setEnabled(false);
    connect(chkSaveTemplate, &QCheckBox::toggled, this, [this](bool on) {
        lblTemplateFileName2->setEnabled(on);
        txtTemplateFileName2->setEnabled(on);
    });
    l->addStretch();
    pgcMain->addWidget(tbOptions);

    tbResults = new QWidget(pgcMain);
    tbResults->setObjectName(QStringLiteral("tbResults"));
    l = new QVBoxLayout(tbResults);
    txtResults = new QsciScintilla(tbResults);
    txtResults->setObjectName(QStringLiteral("txtResults"));
    ApplyEditorSettings(txtResults);
    l->addWidget(txtResults, 1);
    lblStatus = new QLabel(QStringLiteral("Click to finish button to generate script"), tbResults);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    btnStop = Button(tbResults, "btnStop", kStopCaption);
    btnSave = Button(tbResults, "btnSave", QStringLiteral("Sa&ve"));
    row = new QHBoxLayout;
    row->addWidget(lblStatus, 1);
    row->addWidget(btnStop);
    row->addWidget(btnSave);
    l->addLayout(row);
    pgcMain->addWidget(tbResults);
    // During a run the click just leaves a request in the holder; Finish goes on waiting until
    // Generate returns. Once Finish has changed the caption, the same click copies the whole
    // editor text and selects it to show what was taken.
    connect(btnStop, &QPushButton::clicked, this, [this] {
        if (btnStop->text() == kStopCaption) {
            if (m_holder)
                m_holder->SetStopRequested(true);
        } else {
            txtResults->selectAll();
            QApplication::clipboard()->setText(txtResults->text());
        }
    });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                       QStringLiteral("SQL File (*.sql);;All Files (*)"));
        if (!f.isEmpty())
            SaveTo(f);
    });

    auto *buttons = new QHBoxLayout;
    btnCancel = Button(this, "btnCancel", QStringLiteral("&Close"));
    btnBack = Button(this, "btnBack", QStringLiteral("&Back"));
    btnNext = Button(this, "btnNext", QStringLiteral("&Next"));
    btnFinish = Button(this, "btnFinish", QStringLiteral("&Finish"));
    buttons->addStretch();
    for (QPushButton *b : {btnCancel, btnBack, btnNext, btnFinish})
        buttons->addWidget(b);
    main->addLayout(buttons);
    // A click is ignored during a run, because the worker still uses locals of Finish and the
    // widgets are still being fed.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (!m_holder)
            reject();
    });
    connect(btnBack, &QPushButton::clicked, this, &TfrmExportToScriptDlg::Back);
    connect(btnNext, &QPushButton::clicked, this, &TfrmExportToScriptDlg::Next);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmExportToScriptDlg::Finish);

    pgcMain->setCurrentWidget(tbPickTemplate);
    for (QPushButton *b : {btnFinish, btnBack, btnSave, btnStop})
        b->setEnabled(false);
}

// Must come before the first Next, as FillOptions shows the table set here. The connection is kept
// as a plain pointer, so it has to outlive the wizard's runs.
void TfrmExportToScriptDlg::Prepare(TDirectDB *connection, const QString &sql, const QString &table)
{
    m_connection = connection;
    m_generator.SetSourceSql(sql);
    m_generator.SetTargetTable(table);
}

void TfrmExportToScriptDlg::Execute(TDirectDB *connection, const QString &sql, const QString &table)
{
    Prepare(connection, sql, table);
    exec();
}

// Runs each time the first page is left, so changes on the options page that were not confirmed
// with Next are replaced by the generator's values. The array index is the policy number, the same
// numbering that Next writes back.
void TfrmExportToScriptDlg::FillOptions()
{
    txtTableName->setText(m_generator.GetTargetTable());
    QRadioButton *policies[] = {rdbNLReplaceCRLF, rdbNLAsIs, rdbNLIgnore, rdbNLComment};
    // A policy outside 0 to 3 is clamped before it indexes the array: 7 selects rdbNLComment and
    // -1 selects rdbNLReplaceCRLF.
    policies[qBound(0, m_generator.GetNewLinePolicy(), 3)]->setChecked(true);
    chkQueryTerminator->setChecked(m_generator.GetPrintTerminator());
    chkGenCreateTable->setChecked(m_generator.GetCreateTable());
}

void TfrmExportToScriptDlg::Next()
{
    QWidget *page = pgcMain->currentWidget();
    if (page == tbPickTemplate) {
        // Both buttons can be up, since a click on the checked one releases it. That case goes on
        // like New, with the generator as it is.
        if (btnExistingTemplate->isChecked()) {
            const QString name = txtTemplateFileName->text().trimmed();
            if (!QFileInfo(name).isFile()) {
                ShowError(QStringLiteral("Template file name not found. Please select a different file name or "
                                         "create a new template"));
                return;
            }
            // The template is read into a copy, so a failed load leaves m_generator with its
            // statement and table intact. Starting from m_generator also keeps whatever
            // LoadTemplate does not set.
            TExportToScript loaded = m_generator;
            if (!loaded.LoadTemplate(name)) {
                ShowError(QStringLiteral("Unable to load template from ") + name + QStringLiteral(": ")
                          + loaded.LastError());
                return;
            }
            m_generator = loaded;
        }
        FillOptions();
        pgcMain->setCurrentWidget(tbOptions);
        btnBack->setEnabled(true);
    } else if (page == tbOptions) {
        if (txtTableName->text().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Please provide the target table name"));
            txtTableName->setFocus();
            return;
        }
        m_generator.SetTargetTable(txtTableName->text().trimmed());
        // The inverse of the array in FillOptions. Policy 0 is the fallback, so rdbNLReplaceCRLF
        // needs no test of its own.
        m_generator.SetNewLinePolicy(rdbNLAsIs->isChecked()     ? 1
                                     : rdbNLIgnore->isChecked() ? 2
                                     : rdbNLComment->isChecked() ? 3
                                                                 : 0);
        m_generator.SetPrintTerminator(chkQueryTerminator->isChecked());
        m_generator.SetCreateTable(chkGenCreateTable->isChecked());
        // Comes after the setters so that the file receives this page's values. A missing name or
        // a failed save is reported but does not hold the wizard back, as the script does not
        // depend on the file.
        if (chkSaveTemplate->isChecked()) {
            const QString name = txtTemplateFileName2->text().trimmed();
            if (name.isEmpty())
                ShowInfo(QStringLiteral("No file name specified for template file. Template will not be saved"));
            else if (!m_generator.SaveTemplate(name))
                ShowError(m_generator.LastError());
        }
        pgcMain->setCurrentWidget(tbResults);
        btnFinish->setEnabled(true);
        btnNext->setEnabled(false);
    }
}

// Reverses the button states Next has set. The results page can't be left during a run, and its
// text stays in the editor until the next Finish clears it.
void TfrmExportToScriptDlg::Back()
{
    QWidget *page = pgcMain->currentWidget();
    if (page == tbOptions) {
        pgcMain->setCurrentWidget(tbPickTemplate);
        btnBack->setEnabled(false);
    } else if (page == tbResults && !m_holder) {
        pgcMain->setCurrentWidget(tbOptions);
        btnFinish->setEnabled(false);
        btnNext->setEnabled(true);
    }
}

// Blocks until the script is done, stopped or failed. The job refers to locals of this function,
// so it relies on RunOnWorker returning after the job has ended.
void TfrmExportToScriptDlg::Finish()
{
    if (m_holder)
        return;
    // Tested before any widget changes, so a refusal leaves the previous script and the buttons as
    // they were.
    if (m_connection && m_connection->RefuseWhenBusy()) {
        ShowError(TDirectDB::BusyText());
        return;
    }
    // An earlier run has left the caption at Copy.
    btnStop->setText(kStopCaption);
    btnStop->setEnabled(true);
    for (QPushButton *b : {btnFinish, btnBack, btnCancel, btnSave})
        b->setEnabled(false);
    txtResults->clear();
    TStatusHolder holder;
    m_holder = &holder;
    TWorkerMailbox mailbox;
    // The generator reports status from the worker thread, where a QLabel must not be touched, so
    // the text is parked in the mailbox.
    holder.SetStatusLabel([&mailbox](const QString &text) { mailbox.SetStatus(text); });
    // Lines are gathered on the worker and reach the editor in batches.
    const TExportToScript generator = m_generator;
    TDirectDB *connection = m_connection;
    TScriptResult result;
    RunOnWorker(
        [&] {
            // Declared at the top of the job so that the hold covers the whole of Generate and is
            // released on leaving the scope, whatever the result.
            std::unique_ptr<TConnectionBusyHold> hold;
            if (connection)
                hold = std::make_unique<TConnectionBusyHold>(connection);
            QString batch;
            TExportToScript run = generator;
            result = run.Generate(
                connection,
                [&](const QString &line) {
                    batch += line;
                    batch += QStringLiteral("\r\n");
                    // Counts UTF-16 units, not bytes. With lines of 98 characters plus the line
                    // end, 655 lines make 65500 and stay, and the 656th makes 65600 and sends the
                    // batch.
                    if (batch.size() > 65536) {
                        mailbox.Append(batch);
                        batch.clear();
                    }
                    return true;
                },
                &holder);
            // Sends the remainder that never passed the limit. It also runs after a stop or a
            // failure, so the lines made up to then still reach the editor.
            mailbox.Append(batch);
        },
        [&] {
            QString text;
            if (mailbox.TakeStatus(&text))
                lblStatus->setText(text);
            const QString lines = mailbox.TakeAppended();
            if (!lines.isEmpty())
                txtResults->append(lines);
        });
    // Cleared before the buttons come back, because the holder dies with this function and the
    // pointer would dangle.
    m_holder = nullptr;
    m_result = result;
    // A stop is not an error, so the label then keeps the last status text.
    if (!result.ok && !result.stopped)
        lblStatus->setText(result.error);
    // Finish stays disabled after a run; going Back and then Next enables it again.
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    btnBack->setEnabled(true);
    btnStop->setText(kCopyCaption);
}

// The text comes from the editor and not from m_result, so after a stopped run the lines made so
// far are saved. The failure box is shown here, so a caller need not show another.
bool TfrmExportToScriptDlg::SaveTo(const QString &fileName)
{
    QString error;
    if (WriteBufferToFile(txtResults->text().toUtf8(), fileName, &error))
        return true;
    ShowError(QStringLiteral("Unable to create file. ") + error);
    return false;
}
