/*
 * Lets the user tick tables and writes each one to its own file of INSERT statements in a chosen
 * directory. Prepare fills the list and keeps the connection, and StartOrStop is both the start
 * and the stop command, depending on m_running. RunExport checks the input on the window's thread,
 * then generates the files on a worker while a second callback updates the labels and the bar. The
 * two sides meet through a mailbox, a mutex-guarded struct and the stop flag in m_holder. Prepare
 * has to run before an export, since without a connection RunExport refuses to start.
 */
#include "transfer/ui/frmmultiinsert.h"

#include "transfer/exporttoscript.h"
#include "transfer/ui/workerrun.h"

#include "app/msgbox.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString kStart = QStringLiteral("Start Processing");
const QString kStop = QStringLiteral("Stop Processing");
} // namespace

TfrmMultiInsert::TfrmMultiInsert(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMultiInsert"));
    setWindowTitle(QStringLiteral("Export to INSERT statements"));
    auto *main = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Select the table(s) you wish to \nexport data as INSERT statements. \nFor every "
                                       "table a file will be created \nin the output directory that you \nspecify "
                                       "below."));
    Memo1->setMaximumHeight(90);
    main->addWidget(Memo1);
    lstTables = new QListWidget(this);
    lstTables->setObjectName(QStringLiteral("lstTables"));
    lstTables->setContextMenuPolicy(Qt::CustomContextMenu);
    main->addWidget(lstTables, 1);
    ppmMain = new QMenu(this);
    ppmMain->setObjectName(QStringLiteral("ppmMain"));
    ppmMain->addAction(QStringLiteral("Select All"), this, [this] { SetAllTicked(true); });
    ppmMain->addAction(QStringLiteral("Unselect All"), this, [this] { SetAllTicked(false); });
    ppmMain->addAction(QStringLiteral("Start Transfer"), this, &TfrmMultiInsert::StartOrStop);
    // The position arrives in viewport coordinates, so the viewport does the mapping to the
    // screen.
    connect(lstTables, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ppmMain->popup(lstTables->viewport()->mapToGlobal(at)); });

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Output Directory"), this));
    txtOutputDirectory = new QLineEdit(QStringLiteral("exportScripts"), this);
    txtOutputDirectory->setObjectName(QStringLiteral("txtOutputDirectory"));
    row->addWidget(txtOutputDirectory, 1);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    row->addWidget(btnBrowse);
    main->addLayout(row);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        txtOutputDirectory->setText(QFileDialog::getExistingDirectory(this, QStringLiteral("Output Directory")));
    });
    chkCreateTable = new QCheckBox(QStringLiteral("Include create table statements"), this);
    chkCreateTable->setObjectName(QStringLiteral("chkCreateTable"));
    main->addWidget(chkCreateTable);
    pgbMain = new QProgressBar(this);
    pgbMain->setObjectName(QStringLiteral("pgbMain"));
    pgbMain->setRange(0, 100);
    main->addWidget(pgbMain);
    lblStatus2 = new QLabel(this);
    lblStatus2->setObjectName(QStringLiteral("lblStatus2"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    main->addWidget(lblStatus2);
    main->addWidget(lblStatus);
    row = new QHBoxLayout;
    btnStart = new QPushButton(kStart, this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, pressing Enter in the directory field does not trigger Start or
    // Close.
    for (QPushButton *b : {btnStart, btnClose}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    main->addLayout(row);
    connect(btnStart, &QPushButton::clicked, this, &TfrmMultiInsert::StartOrStop);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (!m_running)
            reject();
    });
}

// The table collection is only read here, while the connection pointer is kept for later runs and
// must stay valid until then. A null collection gives an empty list.
void TfrmMultiInsert::Prepare(const TDBTableCollection *tables, TDirectDB *connection)
{
    m_connection = connection;
    lstTables->clear();
    for (int i = 0; tables && i < tables->Count(); ++i) {
        const TDBTableHolder *holder = tables->Get(i)->GetHolder();
        if (!holder || holder->Type != 0)
            continue; // views and other objects are not scripted
        // A table EMP owned by SCOTT is listed as "SCOTT.EMP", and one with a blank owner as
        // "EMP". RunExport reads this text back as the table name for the query, the INSERT target
        // and the file name, so it is more than a display label.
        const QString name =
            holder->Owner.trimmed().isEmpty() ? holder->Name : holder->Owner + QLatin1Char('.') + holder->Name;
        auto *item = new QListWidgetItem(name, lstTables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check box is drawn only once a check state has been set, so the flag alone would not
        // show it.
        item->setCheckState(Qt::Unchecked);
    }
    lblStatus2->clear();
    lblStatus->clear();
    pgbMain->hide();
    btnStart->setText(kStart);
}

void TfrmMultiInsert::Execute(const TDBTableCollection *tables, TDirectDB *connection)
{
    Prepare(tables, connection);
    exec();
}

void TfrmMultiInsert::SetAllTicked(bool on)
{
    for (int i = 0; i < lstTables->count(); ++i)
        lstTables->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Runs again while RunExport is still active when the user clicks the button a second time. That
// inner call only raises the stop flag and returns; the outer call restores the buttons once
// RunExport comes back, also when one of its checks refused the run.
void TfrmMultiInsert::StartOrStop()
{
    if (m_running) {
        m_holder.SetStopRequested(true);
        return;
    }
    btnStart->setText(kStop);
    btnClose->setEnabled(false);
    RunExport();
    btnStart->setText(kStart);
    btnClose->setEnabled(true);
}

// Replaces everything except ASCII letters, digits, "_" and "-" with "_", then adds a number if
// the name was already given out. With "SCOTT.EMP" followed by "SCOTT_EMP", the results are
// SCOTT_EMP.sql and SCOTT_EMP_2.sql. The comparison ignores case because some file systems do not
// tell such names apart. The chosen name is added to taken, so one list must serve the whole run.
QString TfrmMultiInsert::ScriptFileName(const QString &folder, const QString &table, QStringList *taken)
{
    QString base;
    for (const QChar c : table) {
        const bool keep = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-';
        base += keep ? c : QLatin1Char('_');
    }
    if (base.isEmpty())
        base = QStringLiteral("_");
    QString name = base + QStringLiteral(".sql");
    for (int n = 2; taken->contains(name, Qt::CaseInsensitive); ++n)
        name = base + QStringLiteral("_%1.sql").arg(n);
    taken->append(name);
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + name;
}

void TfrmMultiInsert::RunExport()
{
    QStringList ticked;
    for (int i = 0; i < lstTables->count(); ++i)
        if (lstTables->item(i)->checkState() == Qt::Checked)
            ticked << lstTables->item(i)->text();
    // Cleared before the checks, so a refused run does not keep the steps of an earlier one.
    m_progressSteps.clear();
    if (ticked.isEmpty()) {
        m_lastMessage = QStringLiteral("No tables are selected. Please select at least one table");
        ShowError(m_lastMessage);
        return;
    }
    const QString folder = txtOutputDirectory->text().trimmed();
    if (folder.isEmpty()) {
        m_lastMessage = QStringLiteral("Please name the output directory");
        ShowError(m_lastMessage);
        return;
    }
    if (!QDir().mkpath(folder)) {
        m_lastMessage = QStringLiteral("The output directory ") + folder + QStringLiteral(" could not be created");
        ShowError(m_lastMessage);
        return;
    }
    if (!m_connection || !m_connection->connected) {
        m_lastMessage = QStringLiteral("Database connection has not been established");
        ShowError(m_lastMessage);
        return;
    }
    if (m_connection->RefuseWhenBusy()) {
        m_lastMessage = TDirectDB::BusyText();
        ShowError(m_lastMessage);
        return;
    }
    // Without this reset, a stop from an earlier run would end the new one before its first table.
    m_holder.SetStopRequested(false);
    pgbMain->setValue(0);
    pgbMain->show();
    // Set only after all checks have passed, because from here on a click on the button means
    // stop.
    m_running = true;

    TWorkerMailbox mailbox;
    struct Shared {
        QMutex mutex;
        QString table;
        QList<int> steps;
    } shared;
    // The generator reports from the worker thread, where widgets must not be touched, so its text
    // is parked in the mailbox until the progress callback collects it.
    m_holder.SetStatusLabel([&mailbox](const QString &text) { mailbox.SetStatus(text); });
    qint64 total = 0;
    QStringList failed;
    // Read before the worker starts, for the same threading reason.
    const bool createTable = chkCreateTable->isChecked();
    TDirectDB *db = m_connection;
    RunOnWorker(
        [&] {
            // Lives until the worker function ends, so it also covers leaving the loop early on a
            // stop.
            const TConnectionBusyHold hold(db);
            QStringList taken;
            int done = 0;
            for (const QString &table : ticked) {
                if (m_holder.GetStopRequested())
                    break;
                {
                    // The inner block releases the mutex before the long export, otherwise the
                    // progress callback would wait for the whole table.
                    QMutexLocker lock(&shared.mutex);
                    shared.table = table;
                }
                TExportToScript generator;
                generator.SetCreateTable(createTable);
                generator.SetNewLinePolicy(0);
                generator.SetPrintTerminator(true);
                generator.SetSourceSql(QStringLiteral("select * from ") + db->QuoteIdentifier(table));
                generator.SetTargetTable(table);
                TScriptFileSink file(ScriptFileName(folder, table, &taken));
                TScriptResult result;
                if (file.Open()) {
                    result = generator.Generate(db, [&file](const QString &line) { return file.Write(line); },
                                                &m_holder);
                    // Commit stands first in the condition so that it runs even after a failed
                    // generation. Its own error is taken only when there is no earlier one, which
                    // keeps the original cause.
                    if (!file.Commit() && result.error.isEmpty())
                        result.error = file.ErrorText();
                } else {
                    result.error = file.ErrorText();
                }
                total += result.rows;
                // A table interrupted by a stop does not count as failed. Only the first line of
                // an error is kept, so the final message stays short.
                if (!result.stopped && !result.error.isEmpty())
                    failed << table + QStringLiteral(" (") + result.error.section(QLatin1Char('\n'), 0, 0)
                                  + QLatin1Char(')');
                ++done;
                QMutexLocker lock(&shared.mutex);
                // Failed tables advance the bar too. Three ticked tables give 33, 66 and 100, as
                // the division drops the fraction.
                shared.steps << done * 100 / int(ticked.size());
            }
        },
        [&] {
            QString text;
            if (mailbox.TakeStatus(&text))
                lblStatus->setText(text);
            QMutexLocker lock(&shared.mutex);
            lblStatus2->setText(shared.table.isEmpty() ? QString()
                                                       : QStringLiteral("Processing ") + shared.table
                                                             + QStringLiteral(" ..."));
            // Only the newest step is shown; m_progressSteps later receives the full list,
            // including steps the bar skipped.
            if (!shared.steps.isEmpty())
                pgbMain->setValue(shared.steps.last());
        });
    m_running = false;
    m_progressSteps = shared.steps;
    lblStatus2->clear();
    lblStatus->clear();
    pgbMain->hide();
    // A stop request takes precedence over the result: failures are then not listed and the
    // message is shown as information.
    if (m_holder.GetStopRequested()) {
        m_lastMessage = QStringLiteral("Export terminated on user's request");
    } else {
        // Five ticked tables with two failures are reported as three tables, with the failed names
        // and reasons on the next line.
        m_lastMessage = QStringLiteral("Successfully exported %1 record(s) in %2 table(s)")
                            .arg(total)
                            .arg(ticked.size() - failed.size());
        if (!failed.isEmpty())
            m_lastMessage += QStringLiteral("\nThese tables could not be exported: ") + failed.join(QStringLiteral(", "));
    }
    if (failed.isEmpty() || m_holder.GetStopRequested())
        ShowInfo(m_lastMessage);
    else
        ShowError(m_lastMessage);
}
