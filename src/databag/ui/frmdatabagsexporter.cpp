/*
 * Runs a modal export of the ticked catalog tables and views to DataBag files. Execute stores the
 * catalog context, fills the list from it and blocks in exec() until the dialog closes. The Export
 * button starts exportData, which takes the ticked lines one at a time, writes each through
 * RunDataBagJob and counts failures in the shared message log. While that loop is on the stack
 * m_running is true and the same button means Stop: m_stop ends the loop and m_bag passes the
 * request to the write in progress. Progress of a write comes back as window messages handled in
 * event().
 */
#include "databag/ui/frmdatabagsexporter.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/ui/frmsql.h"
#include "app/windowmessage.h"
#include "app/ui/wizardkeys.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "databag/databag.h"
#include "databag/databagnames.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// The kind letter and the collection index of a line.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;
} // namespace

TfrmDataBagsExporter::TfrmDataBagsExporter(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmDataBagsExporter"));
    setWindowTitle(QStringLiteral("DataBag Creator"));
    resize(378, 416);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("DataBag Export Options"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *g = new QVBoxLayout(group);
    auto *checks = new QHBoxLayout;
    chkTables = new QCheckBox(QStringLiteral("List Tables"), group);
    chkTables->setObjectName(QStringLiteral("chkTables"));
    chkTables->setChecked(true);
    chkViews = new QCheckBox(QStringLiteral("List Views"), group);
    chkViews->setObjectName(QStringLiteral("chkViews"));
    checks->addWidget(chkTables);
    checks->addWidget(chkViews);
    g->addLayout(checks);
    auto *folderRow = new QHBoxLayout;
    auto *label1 = new QLabel(QStringLiteral("Export Directory:"), group);
    label1->setObjectName(QStringLiteral("Label1"));
    txtFolder = new QLineEdit(group);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    btnBrowse = new QPushButton(QStringLiteral("..."), group);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setToolTip(QStringLiteral("Browse for a different folder name"));
    folderRow->addWidget(label1);
    folderRow->addWidget(txtFolder);
    folderRow->addWidget(btnBrowse);
    g->addLayout(folderRow);
    auto *label3 = new QLabel(QStringLiteral("Important:"), group);
    label3->setObjectName(QStringLiteral("Label3"));
    auto *label4 = new QLabel(QStringLiteral("You will only see objects that are cached in the catalog window. If you do "
                                             "not see the desired object, make sure you see it in the catalog window and "
                                             "run this wizard again."),
                              group);
    label4->setObjectName(QStringLiteral("Label4"));
    label4->setWordWrap(true);
    g->addWidget(label3);
    g->addWidget(label4);
    chkOverwrite = new QCheckBox(QStringLiteral("Overwrite existing DataBag files without warning"), group);
    chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
    g->addWidget(chkOverwrite);
    layout->addWidget(group);
    lstObjects = new QListWidget(this);
    lstObjects->setObjectName(QStringLiteral("lstObjects"));
    // Sorting makes a row number differ from the table's place in the catalog collection, so
    // exportData finds its tables by qualified name, not by row.
    lstObjects->setSortingEnabled(true);
    lstObjects->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *selectAll = new QAction(QStringLiteral("Select All"), lstObjects);
    selectAll->setObjectName(QStringLiteral("SelectAll1"));
    auto *separator = new QAction(lstObjects);
    separator->setSeparator(true);
    auto *toggle = new QAction(QStringLiteral("Toggle Selection"), lstObjects);
    toggle->setObjectName(QStringLiteral("ToggleSelection1"));
    lstObjects->addActions({selectAll, separator, toggle});
    layout->addWidget(lstObjects, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    pgbMain = new QProgressBar(this);
    pgbMain->setObjectName(QStringLiteral("pgbMain"));
    pgbMain->setRange(0, 100);
    pgbMain->hide();
    layout->addWidget(pgbMain);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnExport = new QPushButton(QStringLiteral("&Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnExport);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    layout->addWidget(stbMain);

    // clicked fires for a user's click but not for setChecked, so changing these boxes from code
    // needs its own call to FillObjectList.
    connect(chkTables, &QCheckBox::clicked, this, [this] { FillObjectList(); });
    connect(chkViews, &QCheckBox::clicked, this, [this] { FillObjectList(); });
    connect(selectAll, &QAction::triggered, this, &TfrmDataBagsExporter::SelectAll);
    connect(toggle, &QAction::triggered, this, &TfrmDataBagsExporter::ToggleSelection);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString folder = PickDataBagFolder(this, QStringLiteral("Select a folder containing DataBags"));
        if (!folder.isEmpty())
            txtFolder->setText(folder);
    });
    connect(btnExport, &QPushButton::clicked, this, &TfrmDataBagsExporter::btnExportClick);
    // Close goes through the overridden reject(), so the check for a running export covers this
    // button as well.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDataBagsExporter::~TfrmDataBagsExporter() = default;

// The context must be stored before FillObjectList, which reads its tables. Folder and overwrite
// box are set afresh on each call, while the two kind boxes keep the state they had.
void TfrmDataBagsExporter::Execute(const TCatalogContext &context)
{
    m_context = context;
    FillObjectList();
    txtFolder->setText(DefaultDataBagFolder());
    lblStatus->clear();
    chkOverwrite->setChecked(true);
    exec();
    // FillObjectList carries ticks over from whatever the list still holds, so it is emptied here;
    // otherwise the next Execute would start with the ticks of this one.
    lstObjects->clear();
}

// Rebuilds the list for the chosen kinds and keeps ticks by item text, so they must be gathered
// before clear() deletes the items. A line that was filtered out loses its tick: with a table and
// a view ticked, switching List Views off and on again leaves the table ticked and brings the view
// back unticked.
void TfrmDataBagsExporter::FillObjectList()
{
    QSet<QString> checked;
    for (int i = 0; i < lstObjects->count(); ++i)
        if (lstObjects->item(i)->checkState() == Qt::Checked)
            checked.insert(lstObjects->item(i)->text());
    lstObjects->clear();
    // With no table collection or both kinds switched off the list stays empty, and Export then
    // answers with its request to select an object.
    if (!m_context.tables || (!chkTables->isChecked() && !chkViews->isChecked()))
        return;
    for (int i = 0; i < m_context.tables->Count(); ++i) {
        TDBTable *table = m_context.tables->Get(i);
        // A holder type of 1 marks a view; any other value is listed as a table.
        const bool view = table->holder->Type == 1;
        if ((view && !chkViews->isChecked()) || (!view && !chkTables->isChecked()))
            continue;
        // Created without a parent so that flags, tick and data are complete before addItem sorts
        // it in. From addItem on the list owns the item.
        auto *item = new QListWidgetItem(table->GetQualifiedName());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
        item->setData(kKindRole, view ? QStringLiteral("V") : QStringLiteral("T"));
        item->setData(kIndexRole, i);
        item->setIcon(style()->standardIcon(view ? QStyle::SP_FileDialogContentsView : QStyle::SP_FileIcon));
        lstObjects->addItem(item);
    }
}

void TfrmDataBagsExporter::SelectAll()
{
    for (int i = 0; i < lstObjects->count(); ++i)
        lstObjects->item(i)->setCheckState(Qt::Checked);
}

void TfrmDataBagsExporter::ToggleSelection()
{
    for (int i = 0; i < lstObjects->count(); ++i) {
        QListWidgetItem *item = lstObjects->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Start and Stop in one slot. A click that arrives while exportData is still on the stack takes
// the first branch and returns at once; the loop then ends at its next look at m_stop.
void TfrmDataBagsExporter::btnExportClick()
{
    if (m_running) {
        m_stop = true;
        // m_bag is set only while a bag is being written. Between two tables it is null, and
        // m_stop alone ends the run.
        if (m_bag)
            m_bag->Stop();
        btnExport->setText(QStringLiteral("&Export"));
        return;
    }
    btnExport->setText(QStringLiteral("Stop"));
    exportData();
    btnExport->setText(QStringLiteral("&Export"));
}

void TfrmDataBagsExporter::ShowProgress(int total, int done)
{
    // The product is taken in 64 bits so that a large count cannot overflow int before the
    // division. Two of three lines done gives 200 / 3 = 66, and a total of zero shows 0 instead of
    // dividing by it.
    pgbMain->setValue(total > 0 ? int(qint64(done) * 100 / total) : 0);
}

// Both early returns come before any state changes, so a refused run leaves buttons, log and
// progress bar as they were. After that point the controls disabled here must be enabled again at
// the end.
void TfrmDataBagsExporter::exportData()
{
    QList<QListWidgetItem *> lines;
    for (int i = 0; i < lstObjects->count(); ++i)
        if (lstObjects->item(i)->checkState() == Qt::Checked)
            lines.append(lstObjects->item(i));
    if (lines.isEmpty()) {
        ShowError(QStringLiteral("Please select at least one object from the list. If you do not see the desired "
                                 "objects here, close this window, refresh the Catalog and rerun this wizard."));
        return;
    }
    if (RefuseBusyConnection(m_context.connection))
        return;
    m_stop = false;
    m_running = true;
    btnClose->setEnabled(false);
    // The lines gathered above are pointers to list items. The list and both kind boxes are locked
    // because a rebuild through FillObjectList would delete those items during the run.
    lstObjects->setEnabled(false);
    chkTables->setEnabled(false);
    chkViews->setEnabled(false);
    pgbMain->setValue(0);
    pgbMain->show();
    TMessageManager *log = TMessageManager::GetInstance();
    log->Clear();
    log->SetCapturing(true);
    // Errors are counted as well as logged, since the count after the loop decides between the
    // success box and the offer to show the log.
    auto countedError = [log](const QString &text) {
        DebugLog(text);
        log->IncrementErrorCount();
        log->AddMessage(text, QStringLiteral("ERROR"));
    };

    // The file names of the whole run, so that tables of one name under
    // different owners get files of their own.
    QList<TDBTable *> tables;
    QList<QPair<QString, QString>> names;
    for (QListWidgetItem *line : lines) {
        // A table that can no longer be found is kept as a null entry, with the line text standing
        // in for its name, so that tables, names and files share one index with lines.
        TDBTable *table = m_context.tables ? m_context.tables->FindByQualifiedName(line->text()) : nullptr;
        tables.append(table);
        names.append({table ? table->GetOwner() : QString(), table ? table->GetName() : line->text()});
    }
    const QStringList files = DataBagFileNames(names);
    const QString folder = txtFolder->text().trimmed();
    const TDataBagProgress progress = PostProgressTo(this);
    int done = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines.at(i)->text();
        stbMain->showMessage(QStringLiteral("Processing ") + text);
        lblStatus->setText(QStringLiteral("Exporting ") + text);
        // Lets a waiting Stop click in before the next table is started, which is why m_stop is
        // tested right after it.
        ProcessPendingMessages();
        if (m_stop)
            break;
        TDBTable *table = tables.at(i);
        // Takes off the last five characters, the length of ".dbag", before the full path is built
        // from folder and name.
        const QString file = MakeDataBagFileName(folder, QString(files.at(i)).chopped(5));
        if (!table) {
            countedError(QStringLiteral("Table ") + text + QStringLiteral(" is no longer in the catalog; no DataBag "
                                                                          "was written for it"));
        } else if (!chkOverwrite->isChecked() && QFileInfo::exists(file)
                   && !AskYesNo(QStringLiteral("File ") + file
                                + QStringLiteral(" already exist. Would you like to overwrite? If you select No, "
                                                 "Tabrix will skip this table."))) {
            // skipped
        } else {
            // One bag per table, living just for this block. m_bag must be null again before the
            // block ends, or a later Stop would reach a destroyed object.
            TDataBag bag;
            m_bag = &bag;
            // Column details are loaded on demand, and here before the job starts, so the write
            // finds them in place.
            if (!table->holder->fields)
                table->LoadDetails(m_context.plugin, false);
            const bool ok = RunDataBagJob(
                [&] { return bag.WriteFromTable(m_context.connection, m_context.plugin, table, file, -1, progress); });
            m_bag = nullptr;
            if (ok)
                DebugLog(QStringLiteral("Successfully created a databag for ") + text);
            else
                countedError(QStringLiteral("Error: ") + text + QStringLiteral(": ") + bag.GetLastError());
        }
        // Skipped and failed tables count as done too, so the bar reaches 100 when the loop runs
        // to its end.
        ++done;
        ShowProgress(int(lines.size()), done);
        ProcessPendingMessages();
    }
    // Delivers progress messages still queued for this dialog, so they are handled before the
    // result is shown.
    QCoreApplication::sendPostedEvents(this);
    m_running = false;
    if (log->GetErrorCount() == 0) {
        ShowBox({BoxKind::Plain, QString(), QStringLiteral("Export completed successfully"), {QStringLiteral("OK")}});
    } else if (AskYesNo(QStringLiteral("Data export completed with errors. Would you like to see the export log?"))) {
        TfrmSQL viewer(this);
        viewer.setWindowTitle(QStringLiteral("Error Log"));
        viewer.EditText(log->GetLog(), false);
    }
    // Capturing stays on until the viewer has taken the log text.
    log->SetCapturing(false);
    btnClose->setEnabled(true);
    lstObjects->setEnabled(true);
    chkTables->setEnabled(true);
    chkViews->setEnabled(true);
    pgbMain->hide();
}

// WParam of message 3028 is either a phase, for the codes -2 to -4, or a row count from zero up:
// 500 shows as "Successfully transferred 500 record(s)". Other negative codes leave the status bar
// alone but still count as handled.
bool TfrmDataBagsExporter::event(QEvent *e)
{
    if (WindowMessageEvent::MessageOf(e) == 3028) {
        auto *m = static_cast<WindowMessageEvent *>(e);
        const int code = int(m->WParam());
        if (code == -2)
            stbMain->showMessage(QStringLiteral("Writing data headers"));
        else if (code == -3)
            stbMain->showMessage(QStringLiteral("Writing columns"));
        else if (code == -4)
            stbMain->showMessage(QStringLiteral("Data transfer completed."));
        else if (code >= 0)
            stbMain->showMessage(QStringLiteral("Successfully transferred ") + QString::number(code)
                                 + QStringLiteral(" record(s)"));
        return true;
    }
    return QDialog::event(e);
}

// Refuses to close during a run, because exportData is still using the list items and m_bag. Esc
// and the window's close button end up here too.
void TfrmDataBagsExporter::reject()
{
    if (!m_running)
        QDialog::reject();
}
