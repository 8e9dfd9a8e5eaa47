// The test data wizard's page flow: moving between its pages, the checks
// made before a page is left (the table, the record count, the options) and
// the summary shown before generating.
#include "design/ui/frmtestdata.h"

#include "app/msgbox.h"
#include "dbaccess/directdb.h"
#include "design/tdproposal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <Qsci/qsciscintilla.h>

// Moves the wizard from page to page and carries the edited state along. MovePage is the entry
// point: before going forward it runs the current page's check or save step, and a false result
// leaves the user where they are; going back runs none of these. LeaveFirstPage builds the engine
// once, over the window's rules and options, and can fill both from a template. ShowOptions and
// SaveOptions copy the options between m_options and the widgets, and SummaryText reads only the
// stored values, so saving has to come before the summary. ShowPage then sets the widgets that
// depend on the page and on m_running.
void TfrmTestData::ShowPage(int page)
{
    pgcMain->setCurrentIndex(page);
    const bool format = page == kFormatPage;
    lstMain->setVisible(format);
    imgMain->setVisible(!format);
    if (format && m_currentField >= 0) {
        // setCurrentRow emits currentRowChanged at once when the row changes; the flag marks that
        // change as made by code rather than by the user.
        m_selecting = true;
        lstMain->setCurrentRow(m_currentField);
        m_selecting = false;
        stbPanels[0]->setText(QStringLiteral("Data type: ") + m_rules.at(m_currentField).typeName);
    } else if (!m_running) {
        // During a run the panel keeps its text, even when the page changes.
        stbPanels[0]->clear();
    }
    btnBack->setEnabled(!m_running && page > kFirstPage);
    btnNext->setEnabled(!m_running && page < kFinalPage);
    UpdateEnabling();
}

// Returns false when the user must stay on the first page: the template can't be read, or its
// table differs and the user answers No.
bool TfrmTestData::LeaveFirstPage()
{
    const bool existing = rdbExisting->isChecked();
    const QString file = txtTemplateFileName->text();
    if (existing) {
        // A first look, without the rules: is it a template, and of which table?
        TDGOptions theirs;
        QList<TTDFieldInfo> none;
        TGenData check(
            [](const TGenDataEvent &event) {
                if (event.code == 5)
                    ShowError(event.text);
            },
            &none, &theirs, QString(), QString(), QString(), QString());
        // This pass fills only the local options and an empty rule list, so a refusal here leaves
        // the window's own rules and options untouched.
        if (check.ReadTemplate(file, false) == 0)
            return false;
        if (theirs.tableName != m_options.tableName
            && !AskYesNo(QStringLiteral("The template file you selected is for the table ") + theirs.tableName
                         + QStringLiteral(", and the selected table is ") + m_options.tableName
                         + QStringLiteral(". Would you like to change the table name?")))
            return false;
    }
    // Once the engine exists (the user came back to this page) a template is
    // only checked: the rules and options as edited stay.
    if (m_engine)
        return true;
    // Must precede the full template read, which goes through this engine into m_rules and
    // m_options.
    MakeEngine();
    if (existing) {
        // The rules and options come from the template; the connection data
        // and the target stay this window's, so the rows land where the user
        // looks.
        const QString dataSource = m_engine->DataSource();
        const QString user = m_engine->UserId();
        const QString password = m_engine->Password();
        const QString catalog = m_engine->Catalog();
        const QString table = m_options.tableName;
        const int read = m_engine->ReadTemplate(file, true);
        m_engine->SetConnectionData(dataSource, user, password, catalog);
        m_options.tableName = table;
        if (read == 0) {
            // Without this reset the next attempt would find an engine, take the early return
            // above and skip loading the template.
            m_engine.reset();
            return false;
        }
        // The template may bring a different number of rules; resizing keeps one flag per rule,
        // with added entries false.
        m_autoIncrement.resize(m_rules.size());
        FillList();
        // The old index pointed into the replaced rules. With an empty template it stays -1, which
        // ShowPage tests before it indexes m_rules.
        m_currentField = -1;
        if (!m_rules.isEmpty())
            ShowFormat(0);
    }
    ShowOptions();
    return true;
}

void TfrmTestData::MovePage(bool forward)
{
    if (m_running)
        return;
    // Every move disables Generate; only arriving at the final page with a fresh summary enables
    // it again.
    btnGenerate->setEnabled(false);
    const int page = pgcMain->currentIndex();
    if (!forward) {
        if (page > kFirstPage)
            ShowPage(page - 1);
        return;
    }
    switch (page) {
    case kFirstPage:
        if (!LeaveFirstPage())
            return;
        ShowPage(kFormatPage);
        break;
    case kFormatPage:
        if (!SaveFormat(m_currentField))
            return;
        ShowPage(kOptionPage);
        break;
    case kOptionPage:
        if (!CheckRecordCount())
            return;
        // Saved only after the count check, and before SummaryText reads m_options.
        SaveOptions();
        txtSummary->setPlainText(SummaryText());
        ShowPage(kFinalPage);
        btnGenerate->setEnabled(true);
        break;
    default:
        break;
    }
}

bool TfrmTestData::CheckRecordCount()
{
    bool ok = false;
    // Surrounding spaces are accepted, so " 25 " gives 25 and 0 passes, while an empty text, "1.5"
    // or a value beyond 64 bits fails.
    const qlonglong count = txtNumRecs->text().trimmed().toLongLong(&ok);
    if (!ok || count < 0) {
        ShowError(QStringLiteral("The number of records must be a whole number of 0 or more"));
        txtNumRecs->setFocus();
        return false;
    }
    return true;
}

void TfrmTestData::ShowOptions()
{
    txtNumRecs->setText(m_options.numberOfRecords);
    chkTransaction->setChecked(m_options.useTransaction);
    chkAutoCommit->setChecked(m_options.autoCommit);
    chkAutoRollback->setChecked(m_options.autoRollback);
    chkRunIntermQuery->setChecked(m_options.runInterimQuery);
    txtIntermRecNumber->setText(m_options.interimInterval);
    txtQuery->setText(m_options.interimQuery);
    UpdateEnabling();
}

void TfrmTestData::SaveOptions()
{
    // Stores the count in plain form, so " 007 " becomes "7". Unparsable text would turn into 0
    // here, hence the need for CheckRecordCount first.
    m_options.numberOfRecords = QString::number(txtNumRecs->text().trimmed().toLongLong());
    m_options.useTransaction = chkTransaction->isChecked();
    m_options.autoCommit = chkAutoCommit->isChecked();
    m_options.autoRollback = chkAutoRollback->isChecked();
    m_options.runInterimQuery = chkRunIntermQuery->isChecked();
    m_options.interimInterval = txtIntermRecNumber->text();
    m_options.interimQuery = txtQuery->text();
    // The target is derived again from the window's own connection, owner and name, not from a
    // widget.
    m_options.tableName = TestDataTableText(m_connection, m_owner, m_name);
}

QString TfrmTestData::SummaryText() const
{
    QStringList lines;
    lines << QStringLiteral("========= Summary of test data options =========")
          << QStringLiteral("Table name: ") + m_options.tableName
          << QStringLiteral("Total fields: ") + QString::number(m_rules.size()) << QStringLiteral("------------------")
          << QString();
    // Ignored columns are listed too, so the lines match the total above, which counts every rule.
    for (const TTDFieldInfo &rule : m_rules)
        lines << (rule.ignored ? rule.fieldName + QStringLiteral("  --> Ignored")
                               : rule.fieldName + QStringLiteral("  -->") + GetDataKindText(rule));
    lines << QString(48, QLatin1Char('-'))
          << QStringLiteral("Total records to generate: ") + m_options.numberOfRecords;
    return lines.join(QLatin1Char('\n'));
}
