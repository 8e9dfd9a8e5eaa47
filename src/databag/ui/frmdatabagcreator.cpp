/*
 * A modal dialog that saves one table to a DataBag file. Execute fills in the defaults and shows
 * it; Proceed checks the input and runs the write on a worker thread, whose progress comes back as
 * message 3028 and updates the bar and status line. While the write runs, m_bag points to the
 * active bag: it turns the Proceed button into Stop and blocks closing.
 */
#include "databag/ui/frmdatabagcreator.h"

#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/windowmessage.h"
#include "app/ui/wizardkeys.h"
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDataBagCreator::TfrmDataBagCreator(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmDataBagCreator"));
    setWindowTitle(QStringLiteral("DataBag Wizard"));
    resize(409, 266);
    auto *layout = new QVBoxLayout(this);
    pnlHeader = new QLabel(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    QFont bold = pnlHeader->font();
    bold.setBold(true);
    pnlHeader->setFont(bold);
    layout->addWidget(pnlHeader);
    Label2 = new QLabel(QStringLiteral("Select an output file to create a DataBag for the selected table. Later you can "
                                       "move data from this DataBag to an actual table in a database."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    layout->addWidget(Label2);
    Label1 = new QLabel(QStringLiteral("DataBag File Name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    auto *fileRow = new QHBoxLayout;
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    txtFileName->setToolTip(QStringLiteral("Output file name for this transfer"));
    btnBrowse = new QPushButton(QStringLiteral("&Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(txtFileName);
    fileRow->addWidget(btnBrowse);
    layout->addLayout(fileRow);
    auto *rowsRow = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("Maximum rows to transfer: "), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtMaxRows = new QLineEdit(this);
    txtMaxRows->setObjectName(QStringLiteral("txtMaxRows"));
    txtMaxRows->setToolTip(
        QStringLiteral("Maximum number of rows to transfer. Leave it blank or specify a -1 to transfer ALL rows."));
    rowsRow->addWidget(Label3);
    rowsRow->addWidget(txtMaxRows);
    layout->addLayout(rowsRow);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    pgbMain = new QProgressBar(this);
    pgbMain->setObjectName(QStringLiteral("pgbMain"));
    pgbMain->setRange(0, 100);
    pgbMain->setValue(0);
    layout->addWidget(pgbMain);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnProceed = new QPushButton(QStringLiteral("&Proceed"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnProceed->setDefault(true);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnProceed);
    layout->addLayout(buttons);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmDataBagCreator::btnProceedClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmDataBagCreator::btnBrowseClick);
    // Close goes through reject(), which does nothing while a bag is being written.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDataBagCreator::~TfrmDataBagCreator() = default;

void TfrmDataBagCreator::Execute(TDirectDB *db, TDBPlugin *plugin, TDBTable *table, const QString &folder)
{
    // The pointers are borrowed and must stay valid until exec() returns. A missing connection or
    // table still shows the window; CreateBag then refuses to start.
    m_db = db;
    m_plugin = plugin;
    m_table = table;
    pnlHeader->setText(QStringLiteral("   Creating DataBag for: ") + (table ? table->GetQualifiedName() : QString()));
    QString dir = folder;
    // Without a folder the default DataBags folder is used; a given folder is created when
    // missing.
    if (dir.isEmpty())
        dir = DefaultDataBagFolder();
    else
        QDir().mkpath(dir);
    txtFileName->setText(MakeDataBagFileName(dir, table ? table->GetName() : QString()));
    txtMaxRows->setText(QStringLiteral("-1"));
    lblStatus->clear();
    exec();
}

void TfrmDataBagCreator::btnProceedClick()
{
    // During a run this click arrives through the event loop inside RunDataBagJob, with CreateBag
    // still on the call stack. It only asks the bag to stop; CreateBag cleans up when the job
    // returns.
    if (m_bag) {
        m_bag->Stop();
        return;
    }
    CreateBag();
}

void TfrmDataBagCreator::CreateBag()
{
    const QString file = txtFileName->text().trimmed();
    if (file.isEmpty()) {
        ShowError(QStringLiteral("Specify an output file before clicking the Proceed button"));
        return;
    }
    if (QFileInfo::exists(file)
        && !AskYesNo(QStringLiteral("Output file already exists. Do you wish to overwrite?")))
        return;
    // The old file is replaced only by a complete new one.
    if (!m_db || !m_table) {
        ShowError(QStringLiteral("Please select the desired table before creating a data bag"));
        return;
    }
    // Checked before any state changes, so a refusal leaves the window ready for another try.
    if (RefuseBusyConnection(m_db))
        return;
    bool ok = false;
    // Blank or non-numeric text fails to convert and becomes -1, which means all rows; "500" gives
    // 500.
    qint64 limit = txtMaxRows->text().trimmed().toLongLong(&ok);
    if (!ok)
        limit = -1;
    // The window still takes events during the job, so the buttons that must not act are disabled.
    // File name and limit were copied above, so later edits in the fields do not affect this run.
    btnClose->setEnabled(false);
    btnBrowse->setEnabled(false);
    btnProceed->setText(QStringLiteral("&Stop"));
    const QDateTime start = QDateTime::currentDateTime();
    TDataBag bag;
    // The bag lives on this stack frame, so m_bag must be reset before returning.
    m_bag = &bag;
    const TDataBagProgress progress = PostProgressTo(this);
    // The catalog is read before the rows hold the connection.
    if (!m_table->holder->fields)
        m_table->LoadDetails(m_plugin, false);
    // The lambda captures locals by reference, which holds because RunDataBagJob returns only
    // after the job has ended.
    const bool written = RunDataBagJob(
        [&] { return bag.WriteFromTable(m_db, m_plugin, m_table, file, limit, progress); });
    // Delivers progress messages still queued for this window, so the bar and status show the last
    // report before any message box opens.
    QCoreApplication::sendPostedEvents(this);
    m_bag = nullptr;
    btnClose->setEnabled(true);
    btnBrowse->setEnabled(true);
    btnProceed->setText(QStringLiteral("&Proceed"));
    if (written) {
        if (AskYesNo(QString::number(bag.GetRowsDone()) + QStringLiteral(" records were saved to a DataBag in ")
                     + FormatElapsedSince(start) + QStringLiteral(".") + QStringLiteral("\r\n\r\n")
                     + QStringLiteral("Would you like Tabrix to open the file manager to display the newly-created "
                                      "DataBag?")))
            OpenLocalFile(QFileInfo(file).absolutePath());
        // Proceed is not enabled again after a write, successful or not, so one window makes at
        // most one bag. After a failure the window stays open, showing its last status, until the
        // user closes it.
        btnProceed->setEnabled(false);
        accept();
        return;
    }
    ShowError(QStringLiteral("Error: ") + bag.GetLastError());
    btnProceed->setEnabled(false);
}

void TfrmDataBagCreator::btnBrowseClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QString(), txtFileName->text(),
                                                      QStringLiteral("DataBag File (*.dbag)"));
    // A cancelled dialog returns an empty name, and the earlier text is kept.
    if (!file.isEmpty())
        txtFileName->setText(file);
}

void TfrmDataBagCreator::OnDataBagProgress(int code, int percent)
{
    // Negative codes name a stage of the write; zero and above is the number of rows done. Code
    // 1500 with percent 30 sets the bar to 30 and reports 1500 records. Other negative codes
    // change nothing.
    switch (code) {
    case -2:
        lblStatus->setText(QStringLiteral("Writing data headers"));
        break;
    case -3:
        lblStatus->setText(QStringLiteral("Writing columns"));
        break;
    case -4:
        lblStatus->setText(QStringLiteral("Data transfer completed."));
        pgbMain->setValue(100);
        break;
    default:
        if (code >= 0) {
            pgbMain->setValue(percent);
            lblStatus->setText(QStringLiteral("Successfully transferred ") + QString::number(code)
                               + QStringLiteral(" record(s)"));
        }
    }
}

bool TfrmDataBagCreator::event(QEvent *e)
{
    // 3028 is the number PostProgressTo posts, with the code and the percentage as its two
    // parameters; the two places must agree. Other events go on to QDialog.
    if (WindowMessageEvent::MessageOf(e) == 3028) {
        auto *m = static_cast<WindowMessageEvent *>(e);
        OnDataBagProgress(int(m->WParam()), int(m->LParam()));
        return true;
    }
    return QDialog::event(e);
}

void TfrmDataBagCreator::closeEvent(QCloseEvent *event)
{
    // Closing now would end the dialog while the worker is still using the bag, so the request is
    // ignored; the user has to press Stop first.
    if (m_bag) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmDataBagCreator::reject()
{
    // Esc calls reject() without a close event, so the same guard is needed here. The accept()
    // after a successful write is not affected.
    if (!m_bag)
        QDialog::reject();
}
