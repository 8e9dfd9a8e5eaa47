/*
 * Walks the user through loading one DataBag file into a database table, page by page, then runs
 * the load. Execute opens the bag and blocks in exec(); from there MovePage picks the next page
 * and does the work due before it is shown. The owner and name edits are the shared record of the
 * target table: proposals, a shortened name and a list pick all land there, and PlanFor reads them
 * back. Finish hands a copy of the plan to a job, whose progress returns as window messages. The
 * script files belong to m_plan, so they are removed before it is rebuilt.
 */
#include "databag/ui/frmdatabagexport.h"

#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/runstatus.h"
#include "app/sqltext.h"
#include "app/ui/frmsql.h"
#include "app/windowmessage.h"
#include "catalog/dbtable.h"
#include "catalog/plugincollection.h"
#include "databag/databag.h"
#include "databag/databagnames.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/sqltypeclass.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Besides joining message text, this splits the notice in PrepareCreateScript, so the notice must
// use the same line ending.
const QString kCrLf = QStringLiteral("\r\n");

// Adds a page holding one titled group box and returns it. The caller gets the group's layout
// through `inner`, and widgets put there become children of the group box, so they need no parent
// of their own.
QWidget *Page(QStackedWidget *stack, const char *name, const QString &title, QVBoxLayout **inner)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto *outer = new QVBoxLayout(page);
    auto *group = new QGroupBox(title, page);
    outer->addWidget(group);
    *inner = new QVBoxLayout(group);
    stack->addWidget(page);
    return page;
}

QPlainTextEdit *SqlEditor(QWidget *parent, const char *name)
{
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return e;
}
} // namespace

TfrmDataBagExport::TfrmDataBagExport(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDataBagExport"));
    setWindowTitle(QStringLiteral("DataBag Export Wizard"));
    resize(441, 325);
    auto *layout = new QVBoxLayout(this);
    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    layout->addWidget(pgcMain, 1);

    // Each call to Page points this at the new page's layout, so a page's widgets must be added
    // before the next call.
    QVBoxLayout *box = nullptr;
    tbConnection = Page(pgcMain, "tbConnection", QStringLiteral("Target Database Connection"), &box);
    auto *label1 = new QLabel(QStringLiteral("Click the button below to connect to your target Database. "));
    label1->setObjectName(QStringLiteral("Label1"));
    box->addWidget(label1);
    btnConnect = new QPushButton(QStringLiteral("Connect to target database"));
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    box->addWidget(btnConnect);
    auto *newRow = new QHBoxLayout;
    rdbNewTable = new QRadioButton(QStringLiteral("Export data to a new table. Table name:"));
    rdbNewTable->setObjectName(QStringLiteral("rdbNewTable"));
    // Checked before the toggled signal is connected, so the handler does not run here. Both edits
    // start enabled, which already fits this choice.
    rdbNewTable->setChecked(true);
    txtNewTableName = new QLineEdit;
    txtNewTableName->setObjectName(QStringLiteral("txtNewTableName"));
    newRow->addWidget(rdbNewTable);
    newRow->addWidget(txtNewTableName, 1);
    box->addLayout(newRow);
    // Owner and name stay apart: either may hold a dot.
    auto *ownerRow = new QHBoxLayout;
    auto *ownerLabel = new QLabel(QStringLiteral("Owner (schema) of the table:"));
    ownerLabel->setObjectName(QStringLiteral("lblNewTableOwner"));
    txtNewTableOwner = new QLineEdit;
    txtNewTableOwner->setObjectName(QStringLiteral("txtNewTableOwner"));
    txtNewTableOwner->setToolTip(QStringLiteral("Leave it blank for the target's default"));
    ownerRow->addSpacing(20);
    ownerRow->addWidget(ownerLabel);
    ownerRow->addWidget(txtNewTableOwner, 1);
    box->addLayout(ownerRow);
    rdbExistingTable =
        new QRadioButton(QStringLiteral("Export data to an existing table. I'll pick the table in the next screen."));
    rdbExistingTable->setObjectName(QStringLiteral("rdbExistingTable"));
    box->addWidget(rdbExistingTable);
    box->addStretch();

    tbCreateTableScript = Page(pgcMain, "tbCreateTableScript", QStringLiteral("Script for new table"), &box);
    auto *label2 = new QLabel(QStringLiteral("Following script will be used to create a new table. You can modify this "
                                             "script as you need. Do NOT modify the table name. "));
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setWordWrap(true);
    box->addWidget(label2);
    txtCreateTableScript = SqlEditor(tbCreateTableScript, "txtCreateTableScript");
    box->addWidget(txtCreateTableScript, 1);

    tbSelectTables = Page(pgcMain, "tbSelectTables", QStringLiteral("Select Target Table"), &box);
    auto *label3 = new QLabel(QStringLiteral("Select a target table from the list. Number and data types of the columns "
                                             "in the target table must match with the columns in the input DataBag."));
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setWordWrap(true);
    box->addWidget(label3);
    lstTables = new QListWidget;
    lstTables->setObjectName(QStringLiteral("lstTables"));
    box->addWidget(lstTables, 1);

    tbPrePostQuery = Page(pgcMain, "tbPrePostQuery", QStringLiteral("Pre/Post SQL scripts"), &box);
    auto *label7 = new QLabel(QStringLiteral("Optional Step:"));
    label7->setObjectName(QStringLiteral("Label7"));
    QFont f = label7->font();
    f.setBold(true);
    f.setUnderline(true);
    label7->setFont(f);
    box->addWidget(label7);
    auto *label8 = new QLabel(QStringLiteral("You could run an SQL script before and after data transfer. Write those "
                                             "scripts below if you need to do that."));
    label8->setObjectName(QStringLiteral("Label8"));
    label8->setWordWrap(true);
    box->addWidget(label8);
    box->addWidget(new QLabel(QStringLiteral("Pre-Transfer Script")));
    txtPreScript = SqlEditor(tbPrePostQuery, "txtPreScript");
    box->addWidget(txtPreScript, 1);
    box->addWidget(new QLabel(QStringLiteral("Post-Transfer Script")));
    txtPostScript = SqlEditor(tbPrePostQuery, "txtPostScript");
    box->addWidget(txtPostScript, 1);

    tbSummary = Page(pgcMain, "tbSummary", QStringLiteral("Summary"), &box);
    auto *label6 = new QLabel(QStringLiteral("Review the summary below and click Finish when satisfied."));
    label6->setObjectName(QStringLiteral("Label6"));
    box->addWidget(label6);
    txtSummary = new QPlainTextEdit;
    txtSummary->setObjectName(QStringLiteral("txtSummary"));
    txtSummary->setReadOnly(true);
    txtSummary->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSummary->setFont(QFont(QStringLiteral("Courier New")));
    box->addWidget(txtSummary, 1);
    lblStatus = new QLabel(QStringLiteral("Click Finish to start data transfer"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    box->addWidget(lblStatus);
    pgbMain = new QProgressBar;
    pgbMain->setObjectName(QStringLiteral("pgbMain"));
    pgbMain->setRange(0, 100);
    pgbMain->setValue(0);
    box->addWidget(pgbMain);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnBack = new QPushButton(QStringLiteral("&Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnFinish = new QPushButton(QStringLiteral("&Finish"), this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    for (QPushButton *b : {btnClose, btnBack, btnNext, btnFinish})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(btnConnect, &QPushButton::clicked, this, &TfrmDataBagExport::ToggleConnection);
    // The owner edit is usable for a new table only, and not when the connected target has no
    // schemas. Without a target it stays open, as nothing is known yet.
    auto radios = [this] {
        txtNewTableName->setEnabled(rdbNewTable->isChecked());
        txtNewTableOwner->setEnabled(rdbNewTable->isChecked() && (!Target() || Target()->hasSchemaTerm));
    };
    // One signal covers both choices: the two radio buttons share the group box as parent, so
    // checking one unchecks the other and toggles this one.
    connect(rdbNewTable, &QRadioButton::toggled, this, radios);
    connect(btnBack, &QPushButton::clicked, this, [this] { MovePage(false); });
    connect(btnNext, &QPushButton::clicked, this, [this] { MovePage(true); });
    connect(btnFinish, &QPushButton::clicked, this, &TfrmDataBagExport::btnFinishClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmDataBagExport::btnCloseClick);
}

// Defined here and not in the header, since the unique_ptr members need the full TDataBag and
// TDirectDB types to delete them. The script files are removed here as well as in Execute and
// after a run, so the call may meet a plan whose files are already gone.
TfrmDataBagExport::~TfrmDataBagExport()
{
    RemoveScriptFiles(&m_plan);
}

// The connection made in the wizard wins over the caller's one, and either counts only while it is
// connected. The result is null otherwise and can change between pages, so each step asks again
// instead of keeping the pointer.
TDirectDB *TfrmDataBagExport::Target() const
{
    if (m_owned && m_owned->connected)
        return m_owned.get();
    if (m_given && m_given->connected)
        return m_given;
    return nullptr;
}

void TfrmDataBagExport::ReleaseOwnedConnection()
{
    m_owned.reset();
}

// The bag lives only from here until exec() returns. BagTable, PlanFor and the page steps built on
// them dereference m_bag unchecked, so they must not be called outside that span.
void TfrmDataBagExport::Execute(TDirectDB *connection, const QString &path)
{
    if (connection && connection->connected) {
        m_given = connection;
        // With a connection supplied by the caller the button stays off, so the user cannot put
        // another one in its place.
        btnConnect->setEnabled(false);
    }
    m_path = path;
    m_bag = std::make_unique<TDataBag>();
    if (!m_bag->Open(path)) {
        // The error text belongs to the bag and has to be read before the bag is destroyed.
        ShowError(QStringLiteral("Unable to read DataBag file. ") + m_bag->GetLastError());
        m_bag.reset();
        return;
    }
    pgcMain->setCurrentWidget(tbConnection);
    // Needs the open bag for its table name, and m_given for the lookup in the target.
    ProposeTableName();
    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
    lblStatus->clear();
    exec();
    m_bag.reset();
    RemoveScriptFiles(&m_plan);
    // Frees only the connection made in the wizard; m_given is left to the caller.
    ReleaseOwnedConnection();
}

TTableName TfrmDataBagExport::BagTable() const
{
    return SplitBagTableName(m_bag->GetTableName(), m_bag->GetCreateScript());
}

// Reads the target table from the edits. The owner comes back empty when the target has no
// schemas, whatever the edit holds. The owner is trimmed, while the name is passed on as typed.
TTableName TfrmDataBagExport::TargetTable() const
{
    TDirectDB *target = Target();
    const bool schemas = !target || target->hasSchemaTerm;
    return {schemas ? txtNewTableOwner->text().trimmed() : QString(), txtNewTableName->text()};
}

// Fills in the owner and name for the current target and picks the matching radio button. It runs
// when the wizard opens and again after a connection is made, as the answer depends on what the
// target holds.
void TfrmDataBagExport::ProposeTableName()
{
    TDirectDB *target = Target();
    const TTableName bag = BagTable();
    // The toggled signal fires only when the choice changes, so a newly connected target's schema
    // support has to be applied here too.
    txtNewTableOwner->setEnabled(rdbNewTable->isChecked() && (!target || target->hasSchemaTerm));
    if (!target) {
        txtNewTableOwner->setText(bag.owner);
        txtNewTableName->setText(bag.name);
        return;
    }
    // The bag's owner where the target has one of that name, else any.
    TDBTableHolder holder;
    // A busy connection is not queried and counts as not found. For a bag of SALES.ORDERS the
    // first lookup asks for ORDERS owned by SALES; if that fails, the second takes ORDERS under
    // another owner, such as DBO, and DBO is what the edit then shows.
    const bool found = !target->IsBusy()
                       && ((target->hasSchemaTerm && !bag.owner.isEmpty()
                            && target->FillTableInformation(0, &holder, bag.name, bag.owner))
                           || target->FillTableInformation(0, &holder, bag.name, QString()));
    if (found) {
        rdbExistingTable->setChecked(true);
        txtNewTableOwner->setText(target->hasSchemaTerm ? holder.Owner.trimmed() : QString());
        txtNewTableName->setText(holder.Name);
    } else {
        rdbNewTable->setChecked(true);
        // The bag's owner is not carried over, as the lookup did not confirm it in this target.
        // Blank means the target's default.
        txtNewTableOwner->clear();
        txtNewTableName->setText(bag.name);
    }
    // The holder is on the stack but its lists are not, so they are released on both branches,
    // after Owner and Name were read.
    DeleteHolderLists(holder);
}

// Connects or disconnects, depending on whether the wizard already owns a connection.
void TfrmDataBagExport::ToggleConnection()
{
    if (m_owned) {
        ReleaseOwnedConnection();
        btnConnect->setText(QStringLiteral("Establish connection"));
        return;
    }
    // The constructor makes the connection attempt. If it did not succeed, the object is dropped
    // on return, m_owned stays null and the button keeps its text.
    auto db = std::make_unique<TDirectDB>(this, false);
    if (!db->connected)
        return;
    m_owned = std::move(db);
    btnConnect->setText(QStringLiteral("Disconnect"));
    // Clears out the previous target's tables, so that FillTableList does not take an old
    // selection for the user's pick in this database.
    lstTables->clear();
    ProposeTableName();
}

// Fills the script page. The bag's own CREATE script is reused word for word only if the table
// keeps its owner and name, the DBMS name is the same and the script is not blank; otherwise one
// is generated for the target. The caller has checked that there is a target.
void TfrmDataBagExport::PrepareCreateScript()
{
    TDirectDB *target = Target();
    const TTableName table = TargetTable();
    const QString name = TableNameText(table);
    if (table == BagTable() && target->GetDBMSName() == m_bag->GetDBMSName()
        && !m_bag->GetCreateScript().trimmed().isEmpty()) {
        txtCreateTableScript->setPlainText(m_bag->GetCreateScript());
        return;
    }
    QString notice;
    txtCreateTableScript->setPlainText(m_bag->CreateTargetTable(target, name, &notice));
    if (!notice.isEmpty()) {
        ShowInfo(notice);
        // The generator may shorten the name, and the new name is read out of the notice's
        // wording. A first line ending in "truncated to: ORDERS_ARC" gives ORDERS_ARC; without
        // that phrase the result is empty and the edit is left alone. Changing the phrase in the
        // notice would leave the plan with a name the script does not create.
        const QString cut = notice.section(kCrLf, 0, 0).section(QStringLiteral("truncated to: "), 1);
        if (!cut.isEmpty())
            txtNewTableName->setText(cut);
    }
}

// Runs the script as it stands in the editor and tells whether the wizard may move on. This
// happens on Next, not on Finish, so what it creates is in the target even if the wizard is closed
// afterwards.
bool TfrmDataBagExport::RunCreateScript()
{
    TDirectDB *target = Target();
    if (!target || RefuseBusyConnection(target))
        return false;
    int count = 0;
    QString results;
    const int succeeded = target->RunScriptToLog(txtCreateTableScript->toPlainText(), &count, &results, false);
    // Compares statements that succeeded with statements found. With 3 of 3, or 0 of 0, the wizard
    // goes on; with 2 of 3 the user decides; with 0 of 3 the error is shown and the page stays.
    if (succeeded >= count)
        return true;
    if (succeeded > 0)
        return AskYesNo(QStringLiteral("At least one query failed to execute with the following error") + kCrLf
                        + target->GetErrorListText(true) + kCrLf
                        + QStringLiteral(". Would you like to continue with data export?"));
    ShowError(target->GetErrorListText(true));
    return false;
}

// Reloads the list and selects the likeliest row. It returns early without a usable connection,
// leaving the list as it was.
void TfrmDataBagExport::FillTableList()
{
    TDirectDB *target = Target();
    if (!target || RefuseBusyConnection(target))
        return;
    // The catalog is read each time the page is reached: a table made or
    // dropped in another window since is seen. The bag's own table is
    // proposed where it exists, else the user's pick is kept.
    QString pickedOwner, pickedName;
    bool picked = false;
    // Copied out before clear(), which deletes the items.
    if (QListWidgetItem *current = lstTables->currentItem()) {
        picked = true;
        pickedOwner = current->data(Qt::UserRole).toString();
        pickedName = current->data(Qt::UserRole + 1).toString();
    }
    lstTables->clear();
    QList<TDBTableHolder *> list;
    target->getListOfTable2(0, &list, QString(), QString());
    const TTableName bag = BagTable();
    const QString bare = bag.name;
    const QString owner = bag.owner;
    int both = -1;
    int nameOnly = -1;
    int kept = -1;
    for (int i = 0; i < list.size(); ++i) {
        TDBTableHolder *h = list.at(i);
        auto *item = new QListWidgetItem(h->Owner.isEmpty() ? h->Name : h->Owner + QLatin1Char('.') + h->Name);
        // The visible text joins owner and name with a dot and cannot be split reliably, so
        // CheckTargetTable reads these two roles instead.
        item->setData(Qt::UserRole, h->Owner);
        item->setData(Qt::UserRole + 1, h->Name);
        lstTables->addItem(item);
        if (picked && h->Owner == pickedOwner && h->Name == pickedName)
            kept = i;
        if (h->Name.compare(bare, Qt::CaseInsensitive) == 0) {
            // Overwritten by each further match, so the last table of that name stays, whereas
            // `both` keeps the first.
            nameOnly = i;
            if (both < 0 && h->Owner.compare(owner, Qt::CaseInsensitive) == 0)
                both = i;
        }
        // The list hands over its holders: their inner lists go first, then the holder itself.
        DeleteHolderLists(*h);
        delete h;
    }
    // The bag's own table comes first, then the earlier pick, then a table of the same name under
    // another owner. For SALES.ORDERS with hr.orders in row 0 and sales.orders in row 1, row 1 is
    // chosen. Without sales.orders, an earlier pick in row 4 beats row 0.
    const int chosen = both >= 0 ? both : kept >= 0 ? kept : nameOnly;
    if (chosen >= 0)
        lstTables->setCurrentRow(chosen);
}

// Accepts the selected table only if it exists and its columns fit the bag's, by position and not
// by name. It also stores the pick in the edits, from which the plan takes its table name.
bool TfrmDataBagExport::CheckTargetTable()
{
    QListWidgetItem *item = lstTables->currentItem();
    if (!item) {
        ShowError(QStringLiteral("Select a target table from the list of available tables before proceeding to the "
                                 "next step"));
        return false;
    }
    TDirectDB *target = Target();
    if (!target) {
        ShowError(QStringLiteral("No connection to the target database was found."));
        return false;
    }
    if (RefuseBusyConnection(target))
        return false;
    const QString name = item->text();
    txtNewTableOwner->setText(item->data(Qt::UserRole).toString());
    txtNewTableName->setText(item->data(Qt::UserRole + 1).toString());
    TDBPlugin *plugin = GetPluginCollection() ? GetPluginCollection()->FindByAlias(target->options.pluginAlias) : nullptr;
    TDBTable table(target);
    table.Open(plugin, item->data(Qt::UserRole).toString(), item->data(Qt::UserRole + 1).toString(), true);
    if (!table.IsFound()) {
        ShowError(QStringLiteral("Table ") + name + QStringLiteral(" was not found in target database"));
        return false;
    }
    // A table can be found without its columns having been read; the comparison below needs them.
    if (!table.holder->fields) {
        ShowError(QStringLiteral("Unable to fetch column information from ") + name);
        return false;
    }
    const QList<TDBFields *> &fields = *table.holder->fields;
    // The counts must agree before the loop below, which uses one index for both lists.
    if (fields.size() != m_bag->GetFieldCount()) {
        ShowError(QStringLiteral("Number of fields in the target table is ") + QString::number(fields.size())
                  + QStringLiteral(". This number does not match with") + kCrLf
                  + QStringLiteral("the number of fields in the input DataBag. Either select a different table") + kCrLf
                  + QStringLiteral("or create a new one."));
        return false;
    }
    bool good = true;
    for (int i = 0; i < fields.size(); ++i) {
        const TDBFields *mine = m_bag->GetFields().at(i);
        const TDBFields *theirs = fields.at(i);
        // Types are compared by class, not by exact type, so two different SQL types pass when
        // GetSQLTypeClass puts them in the same class.
        if (GetSQLTypeClass(mine->SQLType) == GetSQLTypeClass(theirs->SQLType))
            continue;
        // The loop goes on after a mismatch, so the user is told about every unsuitable column,
        // one message each.
        good = false;
        ShowError(QStringLiteral("Column [") + mine->Name + QStringLiteral(" (") + mine->TypeName
                  + QStringLiteral(") ] in source maps to column [") + theirs->Name + QStringLiteral(" (")
                  + theirs->TypeName + QStringLiteral(") ] in target, ") + kCrLf
                  + QStringLiteral("but their data types are not compatible with each other."));
    }
    return good;
}

// Gathers what the load needs from the bag, the edits and the connection. The pre and post scripts
// are not included; BuildSummary adds them.
TDataBagExportPlan TfrmDataBagExport::PlanFor(TDirectDB *target) const
{
    TDataBagExportPlan plan;
    plan.bagPath = m_path;
    plan.rowCount = m_bag->GetRowCount();
    // The text form keeps owner and name apart through the task script.
    plan.tableName = TableNameText(TargetTable());
    plan.dbmsName = target->GetDBMSName();
    plan.dataSource = target->GetDataSourceDisplayName(0);
    plan.user = target->User();
    plan.password = target->Password();
    plan.catalog = target->GetCurrentCatalog();
    return plan;
}

// Runs before the wizard leaves its first page, on a plan without scripts, as those are written
// later. BuildSummary repeats the check on the full plan. Without a target it refuses silently,
// since MovePage has already reported that case.
bool TfrmDataBagExport::RefusedForTheScript()
{
    TDirectDB *target = Target();
    if (!target)
        return true;
    if (rdbNewTable->isChecked() && txtNewTableName->text().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Please provide the table name"));
        return true;
    }
    const QString problem = CheckDataBagExportPlan(PlanFor(target));
    if (!problem.isEmpty()) {
        ShowError(problem);
        return true;
    }
    return false;
}

bool TfrmDataBagExport::BuildSummary()
{
    TDirectDB *target = Target();
    if (!target)
        return false;
    // Must come before the assignment: RemoveScriptFiles is given only the plan, and overwriting
    // it first would lose track of files from an earlier visit to the summary.
    RemoveScriptFiles(&m_plan);
    m_plan = PlanFor(target);
    m_plan.preScript = txtPreScript->toPlainText();
    m_plan.postScript = txtPostScript->toPlainText();
    const QString problem = CheckDataBagExportPlan(m_plan);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return false;
    }
    QString error;
    // Takes the plan by pointer and comes before the summary text, so the summary is built from
    // the plan as it stands after the files are written.
    if (!WriteScriptFiles(&m_plan, &error)) {
        ShowError(error);
        return false;
    }
    txtSummary->setPlainText(BuildDataBagExportSummary(m_plan));
    return true;
}

// Each branch does the step's work first and changes the page only if it succeeds, so a refused
// step leaves the user where they were. Back is off on the first page, Next is off on the summary,
// and Finish is on there only.
void TfrmDataBagExport::MovePage(bool forward)
{
    QWidget *page = pgcMain->currentWidget();
    if (forward) {
        if (page == tbConnection) {
            if (!Target()) {
                ShowError(QStringLiteral("Please connect to your target database before proceeding."));
                return;
            }
            // What the load's script cannot carry is refused before any
            // table is made.
            if (RefusedForTheScript())
                return;
            if (rdbNewTable->isChecked()) {
                PrepareCreateScript();
                pgcMain->setCurrentWidget(tbCreateTableScript);
            } else {
                // Filled before the page is shown, so the proposed row is already selected.
                FillTableList();
                pgcMain->setCurrentWidget(tbSelectTables);
            }
            btnBack->setEnabled(true);
        } else if (page == tbCreateTableScript) {
            if (RunCreateScript())
                pgcMain->setCurrentWidget(tbPrePostQuery);
        } else if (page == tbSelectTables) {
            if (CheckTargetTable())
                pgcMain->setCurrentWidget(tbPrePostQuery);
        } else if (page == tbPrePostQuery) {
            if (BuildSummary()) {
                pgcMain->setCurrentWidget(tbSummary);
                btnFinish->setEnabled(true);
                btnNext->setEnabled(false);
            }
        }
        return;
    }
    if (page == tbSummary) {
        pgcMain->setCurrentWidget(tbPrePostQuery);
        btnFinish->setEnabled(false);
        btnNext->setEnabled(true);
    } else if (page == tbPrePostQuery) {
        // Back leads to the table list on both routes. On the new-table route the create script
        // has already been run, so returning to it would offer to run it again; the refreshed list
        // can show the new table instead.
        FillTableList();
        pgcMain->setCurrentWidget(tbSelectTables);
    } else if (page == tbSelectTables || page == tbCreateTableScript) {
        pgcMain->setCurrentWidget(tbConnection);
        btnBack->setEnabled(false);
    }
}

// Runs the load and reports the outcome. Next has been off since the summary appeared, and Finish
// and Back stay off afterwards, so one summary allows one run and only Close is left.
void TfrmDataBagExport::btnFinishClick()
{
    TDirectDB *target = Target();
    if (!target || RefuseBusyConnection(target))
        return;
    btnFinish->setEnabled(false);
    btnBack->setEnabled(false);
    btnClose->setText(QStringLiteral("Stop!"));
    // Set before the job starts: from here Close, Escape and the window's close button ask for a
    // stop instead of ending the dialog.
    m_running = true;
    TMessageManager *log = TMessageManager::GetInstance();
    log->Clear();
    log->SetCapturing(true);
    // Reset before the job starts, or a stop requested earlier would still be in force.
    GetStopRequestedFlag()->StopRequested = false;
    const TDataBagProgress progress = PostProgressTo(this);
    const TDataBagExportPlan plan = m_plan;
    // The lambda borrows plan, target and progress from this stack frame, so RunDataBagJob must
    // not return before the job has ended.
    RunDataBagJob([&] { return RunDataBagExport(plan, target, progress); });
    // Delivers progress still queued for this window, so that the label and bar are up to date
    // before the result box opens.
    QCoreApplication::sendPostedEvents(this);
    m_running = false;
    // Logged errors take precedence: a run that was stopped and also logged errors is reported as
    // completed with errors. The stop flag only chooses the wording when there were none.
    if (log->GetErrorCount() == 0) {
        ShowBox({BoxKind::Plain, QString(),
                 GetStopRequestedFlag()->StopRequested ? QStringLiteral("Processing stopped upon user's request")
                                                       : QStringLiteral("Export completed successfully"),
                 {QStringLiteral("OK")}});
    } else if (AskYesNo(QStringLiteral("Data export completed with errors. Would you like to see the export log?"))) {
        TfrmSQL viewer(this);
        viewer.setWindowTitle(QStringLiteral("Error Log"));
        viewer.EditText(log->GetLog(), false);
    }
    // The log and the stop flag are shared beyond this dialog, so both are put back, but only
    // after the viewer and the message above have read them.
    log->SetCapturing(false);
    log->Clear();
    GetStopRequestedFlag()->StopRequested = false;
    btnClose->setText(QStringLiteral("&Close"));
    // The scripts were run: their files go now.
    RemoveScriptFiles(&m_plan);
}

void TfrmDataBagExport::btnCloseClick()
{
    if (m_running) {
        GetStopRequestedFlag()->StopRequested = true;
        return;
    }
    reject();
}

// QDialog sends Escape and the window's close button through here, so this guard covers more than
// btnClose. Closing during a run would let exec() return, and Execute would then destroy the bag
// and the wizard's own connection while the job still uses the target.
void TfrmDataBagExport::reject()
{
    if (m_running) {
        GetStopRequestedFlag()->StopRequested = true;
        return;
    }
    QDialog::reject();
}

bool TfrmDataBagExport::event(QEvent *e)
{
    // The cast below is valid only once the message number has matched.
    if (WindowMessageEvent::MessageOf(e) == 3028) {
        auto *m = static_cast<WindowMessageEvent *>(e);
        if (pgcMain->currentWidget() == tbSummary) {
            // WParam is a status code or a record count, and LParam the bar's position from 0 to
            // 100. For example, 500 with 25 shows 500 records and a quarter of the bar. Negative
            // codes other than -2 change nothing.
            const int code = int(m->WParam());
            if (code == -2) {
                lblStatus->setText(QStringLiteral("Writing data headers"));
            } else if (code >= 0) {
                pgbMain->setValue(int(m->LParam()));
                lblStatus->setText(QStringLiteral("Successfully transferred ") + QString::number(code)
                                   + QStringLiteral(" record(s)"));
            }
        }
        // The message counts as handled even when another page is showing and the progress was
        // ignored.
        return true;
    }
    return QDialog::event(e);
}
