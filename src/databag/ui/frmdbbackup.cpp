/*
 * Runs an offline backup of a database to one container file. Execute fills the list from the
 * catalog context and proposes a file name, and the Back up button then calls RunBackup, which
 * opens a connection of its own and runs a TDBBackupRun through RunDataBagJob. Progress returns to
 * the dialog in two ways: a callback posted to the application object gives the current object,
 * and window messages handled in event() give its row count. The button means Stop during a run,
 * using m_run, and a finished run closes the dialog whatever its result.
 */
#include "databag/ui/frmdbbackup.h"

#include "app/datafolder.h"
#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/shellutil.h"
#include "app/ui/frmsql.h"
#include "app/windowmessage.h"
#include "app/ui/wizardkeys.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "databag/dbbackuprun.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Holds the kind letter of a line: T, V or P.
constexpr int kKindRole = Qt::UserRole + 1;
}

TfrmDBBackup::TfrmDBBackup(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmDBBackup"));
    setWindowTitle(QStringLiteral("Offline Backup"));
    resize(520, 424);
    auto *layout = new QVBoxLayout(this);
    auto *kinds = new QGroupBox(QStringLiteral("Object Type"), this);
    auto *k = new QHBoxLayout(kinds);
    // Takes the member pointer by reference, so it creates the box, stores it in the member and
    // adds it to the row in one call.
    auto box = [&](QCheckBox *&check, const char *name, const char *text) {
        check = new QCheckBox(QString::fromUtf8(text), kinds);
        check->setObjectName(QString::fromLatin1(name));
        check->setChecked(true);
        k->addWidget(check);
    };
    box(chkTables, "chkTables", "Back up Tables");
    box(chkViews, "chkViews", "Back up Views");
    box(chkStoredProcs, "chkStoredProcs", "Back up Stored Procedures");
    box(chkTriggers, "chkTriggers", "Back up Triggers");
    layout->addWidget(kinds);
    auto *criteria = new QGroupBox(QStringLiteral("Selection Criteria"), this);
    auto *c = new QVBoxLayout(criteria);
    rdbAllObjects = new QRadioButton(QStringLiteral("Back up all objects in the database"), criteria);
    rdbAllObjects->setObjectName(QStringLiteral("rdbAllObjects"));
    rdbAllObjects->setChecked(true);
    rdbSelectiveObjects = new QRadioButton(QStringLiteral("Let me pick the object I want to back up"), criteria);
    rdbSelectiveObjects->setObjectName(QStringLiteral("rdbSelectiveObjects"));
    c->addWidget(rdbAllObjects);
    c->addWidget(rdbSelectiveObjects);
    layout->addWidget(criteria);
    lstObjects = new QListWidget(this);
    lstObjects->setObjectName(QStringLiteral("lstObjects"));
    lstObjects->setEnabled(false);
    lstObjects->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *selectAll = new QAction(QStringLiteral("Select All"), lstObjects);
    selectAll->setObjectName(QStringLiteral("SelectAll1"));
    auto *toggle = new QAction(QStringLiteral("Toggle Selection"), lstObjects);
    toggle->setObjectName(QStringLiteral("ToggleSelection1"));
    lstObjects->addActions({selectAll, toggle});
    layout->addWidget(lstObjects, 1);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Backup File Name:"), this));
    txtOutputFileName = new QLineEdit(this);
    txtOutputFileName->setObjectName(QStringLiteral("txtOutputFileName"));
    fileRow->addWidget(txtOutputFileName, 1);
    btnBrowse = new QPushButton(QStringLiteral("&Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(btnBrowse);
    layout->addLayout(fileRow);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    pgbStatus = new QProgressBar(this);
    pgbStatus->setObjectName(QStringLiteral("pgbStatus"));
    pgbStatus->setRange(0, 100);
    pgbStatus->hide();
    layout->addWidget(pgbStatus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnBackup = new QPushButton(QStringLiteral("&Back up"), this);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    buttons->addWidget(btnClose);
    buttons->addWidget(btnBackup);
    layout->addLayout(buttons);

    // Triggers are left out because the list has no lines for them; that box takes effect only
    // through KindFlags.
    for (QCheckBox *check : {chkTables, chkViews, chkStoredProcs})
        connect(check, &QCheckBox::clicked, this, [this] { FillObjectList(); });
    // One signal covers both directions, since the two radio buttons exclude each other and this
    // one changes state with either choice.
    connect(rdbAllObjects, &QRadioButton::toggled, this,
            [this] { lstObjects->setEnabled(rdbSelectiveObjects->isChecked()); });
    connect(selectAll, &QAction::triggered, this, [this] {
        for (int i = 0; i < lstObjects->count(); ++i)
            lstObjects->item(i)->setCheckState(Qt::Checked);
    });
    connect(toggle, &QAction::triggered, this, [this] {
        for (int i = 0; i < lstObjects->count(); ++i) {
            QListWidgetItem *item = lstObjects->item(i);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QString(), txtOutputFileName->text(),
                                                          QStringLiteral("Offline Backup (*.obak);;All Files (*)"));
        if (!path.isEmpty())
            txtOutputFileName->setText(path);
    });
    connect(btnBackup, &QPushButton::clicked, this, &TfrmDBBackup::btnBackupClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDBBackup::~TfrmDBBackup() = default;

// The file name is joined straight onto the data folder, so that folder must end in a separator. A
// display name of "Sales" gives "OfflineBackup/Sales.obak" below it, and with no connection or an
// empty name "backup" is used. The return value is the dialog's: Accepted after a run, Rejected
// when it is closed without one.
int TfrmDBBackup::Execute(const TCatalogContext &context)
{
    m_context = context;
    FillObjectList();
    const QString folder = GetDataFolder() + QStringLiteral("OfflineBackup/");
    // Creates missing parent folders as well and does no harm when the folder exists, so it can
    // run on each call.
    QDir().mkpath(folder);
    const QString name = context.connection ? context.connection->GetDataSourceDisplayName(1) : QString();
    txtOutputFileName->setText(folder + (name.isEmpty() ? QStringLiteral("backup") : name) + QStringLiteral(".obak"));
    return exec();
}

// Lists the cached objects of the ticked kinds, tables and views in collection order and then
// procedures. Lines start out unticked, and ticks set before a rebuild are not carried over.
void TfrmDBBackup::FillObjectList()
{
    lstObjects->clear();
    auto add = [this](char kind, const QString &name) {
        // Passing the list as parent adds the item at once and makes the list its owner.
        auto *item = new QListWidgetItem(name, lstObjects);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kKindRole, QChar::fromLatin1(kind));
    };
    if (m_context.tables)
        for (int i = 0; i < m_context.tables->Count(); ++i) {
            TDBTable *table = m_context.tables->Get(i);
            const bool view = table->holder->Type == 1;
            if (!view && chkTables->isChecked())
                add('T', table->GetQualifiedName());
            else if (view && chkViews->isChecked())
                add('V', table->GetQualifiedName());
        }
    if (m_context.procedures && chkStoredProcs->isChecked())
        for (int i = 0; i < m_context.procedures->Count(); ++i) {
            const TDBProcs *proc = m_context.procedures->Get(i);
            add('P', QualifyName(proc->Owner, proc->Name));
        }
}

// Packs the four boxes into one flag value. Zero means that no kind is ticked, and btnBackupClick
// turns such a run away.
int TfrmDBBackup::KindFlags() const
{
    return (chkTables->isChecked() ? TDBBackupRun::kTables : 0) | (chkViews->isChecked() ? TDBBackupRun::kViews : 0)
           | (chkStoredProcs->isChecked() ? TDBBackupRun::kProcedures : 0)
           | (chkTriggers->isChecked() ? TDBBackupRun::kTriggers : 0);
}

// Starts a backup, or stops the one in progress when the click arrives while RunBackup is still on
// the stack. Both refusals come before the buttons change, so the dialog stays usable after them.
void TfrmDBBackup::btnBackupClick()
{
    if (m_running) {
        // m_run is set just for the lifetime of the run object, while m_running also covers the
        // setup before it and the cleanup after it.
        if (m_run)
            m_run->Stop();
        btnBackup->setText(QStringLiteral("&Back up"));
        return;
    }
    if (KindFlags() == 0) {
        ShowError(QStringLiteral("You must select at least one object type before proceeding"));
        return;
    }
    if (RefuseBusyConnection(m_context.connection))
        return;
    btnBackup->setText(QStringLiteral("&Stop"));
    btnClose->setEnabled(false);
    RunBackup();
    btnClose->setEnabled(true);
}

void TfrmDBBackup::RunBackup()
{
    m_running = true;
    SetBusyCursor(true);
    lblStatus->clear();
    pgbStatus->setValue(0);
    pgbStatus->show();
    TMessageManager *log = TMessageManager::GetInstance();
    log->SetCapturing(true);
    // The log is shared, so old entries are cleared first. Its error count is used below to judge
    // this run alone.
    log->Clear();

    // Picked objects go over as (kind, name) pairs, so names holding ":" or
    // "," are matched as they are.
    TDBObjectListParser picked;
    // The picked list is filled in selective mode only; when all objects are backed up, ticks left
    // in the disabled list are ignored.
    if (rdbSelectiveObjects->isChecked())
        for (int i = 0; i < lstObjects->count(); ++i) {
            const QListWidgetItem *item = lstObjects->item(i);
            if (item->checkState() == Qt::Checked)
                picked.Add(item->data(kKindRole).toChar(), item->text());
        }
    // The path and, further down, the kind flags are read from the widgets before the job starts,
    // so the job works with fixed values even if the user edits the dialog meanwhile.
    const QString container = txtOutputFileName->text().trimmed();
    const QDateTime started = QDateTime::currentDateTime();
    TDirectDB *source = m_context.connection;
    bool ok = false;
    {
        // A second connection with the data of the window's one. It is declared before the run
        // that holds a pointer to it, so it is destroyed after that run. The last argument is true
        // when there is a source connection and its user name is empty.
        TDirectDB own(nullptr, source ? source->User() : QString(), source ? source->Password() : QString(),
                      source ? source->DataSource() : QString(), true, source && source->User().isEmpty());
        TDBBackupRun run(&own, m_context.plugin, source, m_context.plugin);
        m_run = &run;
        // The callback's work may be delivered late, so it checks this guarded pointer, which
        // turns null when the dialog is destroyed, instead of relying on this.
        QPointer<TfrmDBBackup> self(this);
        const TBackupProgress progress = [self](char kind, int current, int total, const QString &object) {
            // Hands the update to the application object, so the widgets are changed on its thread
            // even when the callback is called from another one.
            QMetaObject::invokeMethod(qApp, [self, kind, current, total, object] {
                if (!self)
                    return;
                // Kept for event(), whose messages carry a row count but no object name.
                self->m_object = object;
                if (kind == 'T') {
                    // Tables fill the first 90 percent and kind P the last 10. Table 3 of 12 gives
                    // 270 / 12 = 22, and procedure 2 of 4 gives 20 / 4 + 90 = 95. A total of zero
                    // is caught before the division. For other kinds current is already the
                    // percentage.
                    self->pgbStatus->setValue(total > 0 ? current * 90 / total : 0);
                    self->lblStatus->setText(QStringLiteral("Archiving ") + object + QStringLiteral("..."));
                } else if (kind == 'P') {
                    self->pgbStatus->setValue(total > 0 ? current * 10 / total + 90 : 90);
                    self->lblStatus->setText(QStringLiteral("Fetching script for ") + object + QStringLiteral("..."));
                } else {
                    self->pgbStatus->setValue(current);
                    self->lblStatus->setText(object + QStringLiteral("..."));
                }
            });
        };
        const int flags = KindFlags();
        ok = RunDataBagJob([&] { return run.Run(container, flags, picked, progress, PostProgressTo(this)); });
        // Called without a receiver because the updates above are queued for the application
        // object, not for this dialog. It has to come before the label is cleared, or a late
        // update would write into it again.
        QCoreApplication::sendPostedEvents();
        // Cleared before the block destroys the run, so that a Stop click cannot reach a dead
        // object.
        m_run = nullptr;
    }
    SetBusyCursor(false);
    lblStatus->clear();
    pgbStatus->hide();
    m_running = false;
    // Success needs both a good result and an empty error count, since a run can finish and still
    // have logged errors for single objects.
    if (ok && log->GetErrorCount() == 0) {
        if (AskYesNo(QStringLiteral("Back up completed successfully in ") + FormatElapsedSince(started)
                     + QStringLiteral(".\n\nWould you like Tabrix to open the file manager to display the "
                                      "newly-created back up file?")))
            OpenLocalFile(QFileInfo(container).absolutePath());
    } else if (AskYesNo(QStringLiteral("Data back up completed with ") + QString::number(qMax(1, log->GetErrorCount()))
                        + QStringLiteral(" error(s). Would you like to see the export log?"))) {
        TfrmSQL viewer(this);
        viewer.setWindowTitle(QStringLiteral("Error Log"));
        viewer.EditText(log->GetLog(), false);
    }
    // Turned off after the viewer has shown the log, so the text is complete when it is read.
    log->SetCapturing(false);
    accept();
}

// WParam of message 3028 is the number of rows fetched for m_object; 500 rows of Orders read
// "Archiving Orders. 500 fetched so far." Zero and negative values change nothing but are still
// taken as handled.
bool TfrmDBBackup::event(QEvent *e)
{
    if (WindowMessageEvent::MessageOf(e) == 3028) {
        const auto *m = static_cast<WindowMessageEvent *>(e);
        const qint64 rows = qint64(m->WParam());
        if (rows > 0)
            lblStatus->setText(QStringLiteral("Archiving ") + m_object + QStringLiteral(". ") + QString::number(rows)
                               + QStringLiteral(" fetched so far."));
        return true;
    }
    return QDialog::event(e);
}

// Ignores Esc and the close button during a run, since RunBackup still uses this dialog's widgets.
// RunBackup itself closes through accept(), which this check does not affect.
void TfrmDBBackup::reject()
{
    if (!m_running)
        QDialog::reject();
}
