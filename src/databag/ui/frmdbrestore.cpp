/*
 * Restores objects from an offline backup file into the database of the query window's own
 * connection. OpenContainer opens the file as a TDBRestoreRun, compares its source DBMS with the
 * target and fills the grid; the result, m_sameDbms, decides whether anything but tables can be
 * restored. Grid row i stands for m_run->Rows()[i]: FillGrid writes the rows out and ReadGrid
 * takes ticks and names back, which has to happen before the rows are reordered or run. The design
 * fields below the grid edit the row held in m_designRow, and their changes go to both the row and
 * its grid cell. Restore then hands the rows and options to a job, shows its progress and reports
 * the outcome from the captured message log.
 */
#include "databag/ui/frmdbrestore.h"

#include "app/datafolder.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "app/ui/frmsql.h"
#include "app/ui/frmsqlscript.h"
#include "app/ui/wizardkeys.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Gives the text of the grid's Type column. A kind without a case shows as its own letter; KindBox
// returns null for the same kinds, so ReadGrid leaves such a row out of the run.
QString KindText(char kind)
{
    switch (kind) {
    case 'T': return QStringLiteral("Table");
    case 'V': return QStringLiteral("View");
    case 'P': return QStringLiteral("Procedure");
    case 'R': return QStringLiteral("Triggers");
    default: return QString(QChar::fromLatin1(kind));
    }
}

// A name as typed: the text form the run reads (owner and name apart where
// they are quoted).
QString UnquotedName(const QString &name)
{
    // Only the blanks around the name go. Quotes stay: ' "dbo"."Orders" ' becomes
    // '"dbo"."Orders"', so the owner and the name can still be told apart.
    return name.trimmed();
}

void PlainBox(const QString &text)
{
    ShowBox({BoxKind::Plain, QString(), text, {QStringLiteral("OK")}});
}
} // namespace

// Builds the widgets from top to bottom and then makes most of the connections, so the starting
// states set on the way run no slots. The window opens without a run; Restore stays disabled until
// OpenContainer has found rows.
TfrmDBRestore::TfrmDBRestore(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmDBRestore"));
    setWindowTitle(QStringLiteral("Offline Restore"));
    resize(680, 720);
    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Backup File Name:"), this));
    txtInputFileName = new QLineEdit(this);
    txtInputFileName->setObjectName(QStringLiteral("txtInputFileName"));
    fileRow->addWidget(txtInputFileName, 1);
    btnBrowse = new QPushButton(QStringLiteral("&Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(btnBrowse);
    btnOpen = new QPushButton(QStringLiteral("&Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    fileRow->addWidget(btnOpen);
    layout->addLayout(fileRow);

    auto *details = new QGroupBox(QStringLiteral("File Details"), this);
    auto *detailGrid = new QGridLayout(details);
    // Puts the caption at the given column and the value label in the next one. With captions in
    // columns 0 and 2 the values land in 1 and 3, which makes the four columns that the warning
    // spans below.
    auto detail = [&](int row, int column, const QString &caption, const char *name) {
        detailGrid->addWidget(new QLabel(caption, details), row, column);
        auto *label = new QLabel(details);
        label->setObjectName(QLatin1String(name));
        detailGrid->addWidget(label, row, column + 1);
        return label;
    };
    lblCreatedOn = detail(0, 0, QStringLiteral("Backup created on:"), "lblCreatedOn");
    lblObjectCount = detail(0, 2, QStringLiteral("Number of objects:"), "lblObjectCount");
    lblSourceRdbms = detail(1, 0, QStringLiteral("Source RDBMS:"), "lblSourceRdbms");
    lblTargetRdbms = detail(1, 2, QStringLiteral("Target RDBMS:"), "lblTargetRdbms");
    lblWarning = new QLabel(QStringLiteral("Important: Since the source and target database are of different types, you "
                                           "will not be able to restore Views, Stored Procedures and Triggers."),
                            details);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setStyleSheet(QStringLiteral("color: red"));
    lblWarning->setWordWrap(true);
    lblWarning->setVisible(false);
    detailGrid->addWidget(lblWarning, 2, 0, 1, 4);
    layout->addWidget(details);

    auto *kinds = new QGroupBox(QStringLiteral("Object Type"), this);
    auto *kindRow = new QHBoxLayout(kinds);
    auto kindBox = [&](const QString &caption, const char *name, const QString &hint) {
        auto *box = new QCheckBox(caption, kinds);
        box->setObjectName(QLatin1String(name));
        box->setToolTip(hint);
        box->setChecked(true);
        kindRow->addWidget(box);
        // clicked comes only from the user, not from setChecked, so OpenContainer can set the
        // boxes without ApplyKindBoxes rewriting the ticks each time.
        connect(box, &QCheckBox::clicked, this, &TfrmDBRestore::ApplyKindBoxes);
        return box;
    };
    chkTables = kindBox(QStringLiteral("Restore Tables"), "chkTables", QStringLiteral("Check to restore tables"));
    chkViews = kindBox(QStringLiteral("Restore Views"), "chkViews", QStringLiteral("Check to restore views"));
    chkStoredProcs = kindBox(QStringLiteral("Restore Stored Procedures"), "chkStoredProcs",
                             QStringLiteral("Check to restore procedures"));
    chkTriggers = kindBox(QStringLiteral("Restore Triggers"), "chkTriggers",
                          QStringLiteral("Check to restore triggers associated with tables"));
    layout->addWidget(kinds);

    auto *criteria = new QGroupBox(QStringLiteral("Selection Criteria"), this);
    auto *criteriaRow = new QHBoxLayout(criteria);
    rdbAllObjects = new QRadioButton(QStringLiteral("Restore all objects in the database"), criteria);
    rdbAllObjects->setObjectName(QStringLiteral("rdbAllObjects"));
    rdbSelectiveObjects = new QRadioButton(QStringLiteral("Let me pick the object I want to restore"), criteria);
    rdbSelectiveObjects->setObjectName(QStringLiteral("rdbSelectiveObjects"));
    rdbSelectiveObjects->setChecked(true);
    criteriaRow->addWidget(rdbAllObjects);
    criteriaRow->addWidget(rdbSelectiveObjects);
    layout->addWidget(criteria);

    layout->addWidget(new QLabel(QStringLiteral("Verify the order in which objects will be restored. Restoration order "
                                                "is important if there are foreign keys defined on the data. Use the "
                                                "arrow buttons to move objects up or down."),
                                 this));
    auto *gridRow = new QHBoxLayout;
    grdOrder = new QTableWidget(0, 4, this);
    grdOrder->setObjectName(QStringLiteral("grdOrder"));
    grdOrder->setHorizontalHeaderLabels({QStringLiteral("Restore"), QStringLiteral("Type"), QStringLiteral("Object"),
                                         QStringLiteral("Target Name")});
    grdOrder->horizontalHeader()->setStretchLastSection(true);
    grdOrder->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdOrder->setSelectionMode(QAbstractItemView::SingleSelection);
    grdOrder->setContextMenuPolicy(Qt::CustomContextMenu);
    grdOrder->setMinimumHeight(160);
    gridRow->addWidget(grdOrder, 1);
    auto *moves = new QVBoxLayout;
    btnUp = new QPushButton(QStringLiteral("Up"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnDown = new QPushButton(QStringLiteral("Down"), this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnViewScript = new QPushButton(QStringLiteral("View Script..."), this);
    btnViewScript->setObjectName(QStringLiteral("btnViewScript"));
    moves->addWidget(btnUp);
    moves->addWidget(btnDown);
    moves->addWidget(btnViewScript);
    moves->addStretch();
    gridRow->addLayout(moves);
    layout->addLayout(gridRow, 1);

    // The design of the selected table in the target, for a backup of
    // another DBMS.
    auto *designRow = new QHBoxLayout;
    designRow->addWidget(new QLabel(QStringLiteral("Target table name:"), this));
    txtTargetTableName = new QLineEdit(this);
    txtTargetTableName->setObjectName(QStringLiteral("txtTargetTableName"));
    txtTargetTableName->setToolTip(QStringLiteral("To change the table name, modify the SQL script below"));
    designRow->addWidget(txtTargetTableName, 1);
    layout->addLayout(designRow);
    txtTargetTableScript = new QPlainTextEdit(this);
    txtTargetTableScript->setObjectName(QStringLiteral("txtTargetTableScript"));
    txtTargetTableScript->setMaximumHeight(90);
    layout->addWidget(txtTargetTableScript);
    txtTargetTableName->setEnabled(false);
    txtTargetTableScript->setEnabled(false);

    auto *options = new QGroupBox(QStringLiteral("Restore Options"), this);
    auto *optionsLayout = new QVBoxLayout(options);
    chkDropExistingTable = new QCheckBox(QStringLiteral("Drop existing tables in the target database"), options);
    chkDropExistingTable->setObjectName(QStringLiteral("chkDropExistingTable"));
    optionsLayout->addWidget(chkDropExistingTable);
    chkAbortOnError = new QCheckBox(QStringLiteral("Abort operations if an error occurs"), options);
    chkAbortOnError->setObjectName(QStringLiteral("chkAbortOnError"));
    optionsLayout->addWidget(chkAbortOnError);
    auto *termRow = new QHBoxLayout;
    termRow->addWidget(new QLabel(QStringLiteral("Statement terminator:"), options));
    txtTerminator = new QLineEdit(GlobalQueryTerminator, options);
    txtTerminator->setObjectName(QStringLiteral("txtTerminator"));
    termRow->addWidget(txtTerminator);
    termRow->addStretch();
    optionsLayout->addLayout(termRow);
    // What the run will do and where, before anything runs.
    lblSummary = new QLabel(options);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    // The summary contains names taken from the connection. As plain text they are shown
    // literally, even if one looks like markup.
    lblSummary->setTextFormat(Qt::PlainText);
    optionsLayout->addWidget(lblSummary);
    layout->addWidget(options);
    layout->addWidget(new QLabel(QStringLiteral("Pre-Transfer Script"), this));
    txtPreScript = new QPlainTextEdit(this);
    txtPreScript->setObjectName(QStringLiteral("txtPreScript"));
    txtPreScript->setMaximumHeight(50);
    layout->addWidget(txtPreScript);
    layout->addWidget(new QLabel(QStringLiteral("Post-Transfer Script"), this));
    txtPostScript = new QPlainTextEdit(this);
    txtPostScript->setObjectName(QStringLiteral("txtPostScript"));
    txtPostScript->setMaximumHeight(50);
    layout->addWidget(txtPostScript);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnRestore = new QPushButton(QStringLiteral("&Restore"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setEnabled(false);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnRestore);
    layout->addLayout(buttons);

    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QString(), txtInputFileName->text(),
                                                          QStringLiteral("Offline Backup (*.obak);;All Files (*)"));
        if (!path.isEmpty()) {
            txtInputFileName->setText(path);
            OpenContainer();
        }
    });
    connect(btnOpen, &QPushButton::clicked, this, [this] { OpenContainer(); });
    // Return in the file name opens that file; no button of the window
    // takes Return (Browse would otherwise open the file dialog).
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    // The loop above reaches only the buttons that exist by then. A button added to the window has
    // to be created before it, or it would take Return again.
    connect(txtInputFileName, &QLineEdit::returnPressed, this, [this] { OpenContainer(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(btnViewScript, &QPushButton::clicked, this, &TfrmDBRestore::ViewScript);
    connect(grdOrder, &QTableWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Select All"), this, &TfrmDBRestore::SelectAll);
        menu.addAction(QStringLiteral("Toggle Selection"), this, &TfrmDBRestore::ToggleSelection);
        menu.addAction(QStringLiteral("View Script..."), this, &TfrmDBRestore::ViewScript);
        menu.exec(grdOrder->viewport()->mapToGlobal(at));
    });
    // A newly selected row loads its design. FillGrid blocks the grid's signals, so this does not
    // fire on a half-filled grid.
    connect(grdOrder, &QTableWidget::currentCellChanged, this, [this] { ShowTableDesign(); });
    // The edits are read once the key press has reached them.
    connect(txtTargetTableName, &QLineEdit::textEdited, this, &TfrmDBRestore::TargetNameTyped, Qt::QueuedConnection);
    // textChanged also fires for text set by the program, and being queued it arrives after
    // m_loadingDesign is false again. ScriptTyped therefore compares the text with m_shownScript
    // as well.
    connect(txtTargetTableScript, &QPlainTextEdit::textChanged, this, &TfrmDBRestore::ScriptTyped,
            Qt::QueuedConnection);
    connect(btnRestore, &QPushButton::clicked, this, &TfrmDBRestore::btnRestoreClick);
    connect(chkDropExistingTable, &QCheckBox::toggled, this, &TfrmDBRestore::ShowSummary);
    // The two radio buttons exclude each other, so choosing either one toggles this one and a
    // single connection covers both directions.
    connect(rdbAllObjects, &QRadioButton::toggled, this, &TfrmDBRestore::ApplySelectionCriteria);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDBRestore::~TfrmDBRestore() = default;

// Shows the window modally. The context has to be stored first, since the summary and later the
// target scripts read the connection from it.
int TfrmDBRestore::Execute(const TCatalogContext &context)
{
    m_context = context;
    // This is a folder and not yet a file: it gives Browse its starting place, and Open reports it
    // as not found until a file name is added.
    txtInputFileName->setText(GetDataFolder() + QStringLiteral("OfflineBackup/"));
    ShowSummary();
    return exec();
}

// Maps a row's kind to the box that switches it. Callers must expect null for a kind without a box
// and treat it as not chosen.
QCheckBox *TfrmDBRestore::KindBox(char kind) const
{
    switch (kind) {
    case 'T': return chkTables;
    case 'V': return chkViews;
    case 'P': return chkStoredProcs;
    case 'R': return chkTriggers;
    default: return nullptr;
    }
}

// Opens the named file and shows its details and objects. Everything of the previous file is
// cleared first, so after a false return there is no run, the grid is empty and Restore is
// disabled.
bool TfrmDBRestore::OpenContainer()
{
    grdOrder->setRowCount(0);
    btnRestore->setEnabled(false);
    lblObjectCount->clear();
    lblWarning->setVisible(false);
    // Row numbers start again with each file. Without this reset, row 0 of the new file would pass
    // for the design already shown for row 0 of the old one.
    m_designRow = -1;
    ShowTableDesign();
    m_run.reset();
    ShowSummary();
    const QString path = txtInputFileName->text().trimmed();
    if (path.isEmpty()) {
        ShowError(QStringLiteral("No input file provided. Select a backup file that you wish to restore before "
                                 "proceeding"));
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        ShowError(path + QStringLiteral(" not found. Please select a valid backup file."));
        return false;
    }
    // The run stays local until it has been opened and its rows are prepared. m_run is thus either
    // null or a container ready for the grid.
    auto run = std::make_unique<TDBRestoreRun>(path);
    if (!run->Open()) {
        for (QLabel *label : {lblSourceRdbms, lblTargetRdbms, lblCreatedOn})
            label->setText(QStringLiteral("Input file is corrupted"));
        DebugLog(QStringLiteral("Offline restore: ") + path + QStringLiteral(": ") + run->GetErrorText());
        ShowError(QStringLiteral("The selected file is not a valid backup file."));
        return false;
    }
    lblObjectCount->setText(QString::number(run->Rows().size()));
    // The smallest DataBag tells where the backup came from; a backup
    // without a readable table counts as one of another DBMS.
    const QString target = m_context.connection ? m_context.connection->GetDBMSName() : QString();
    lblTargetRdbms->setText(target);
    // False is the starting point, so a source that can't be read gets the stricter treatment. The
    // names are compared without regard to case, and an empty target name, as without a
    // connection, never counts as the same.
    m_sameDbms = false;
    if (run->ReadSource()) {
        lblSourceRdbms->setText(run->GetSourceDBMS());
        lblCreatedOn->setText(QLocale().toString(DaysToDateTime(run->GetCreationTime()), QLocale::ShortFormat));
        m_sameDbms = !target.isEmpty() && run->GetSourceDBMS().compare(target, Qt::CaseInsensitive) == 0;
    } else {
        lblSourceRdbms->clear();
        lblCreatedOn->clear();
        if (!run->GetErrorText().isEmpty() && run->GetErrorText().startsWith(QStringLiteral("Unable to extract ")))
            PlainBox(run->GetErrorText());
    }
    lblWarning->setVisible(!m_sameDbms);
    chkTables->setChecked(true);
    // Both states matter: ReadGrid wants a box that is enabled and checked, so a disabled box
    // keeps its kind out of the run whatever the ticks in the grid say.
    for (QCheckBox *box : {chkViews, chkStoredProcs, chkTriggers}) {
        box->setEnabled(m_sameDbms);
        box->setChecked(m_sameDbms);
    }
    // Sets the first ticks. For a backup of another DBMS with three tables and two views, the
    // object count shows 5 and three rows are ticked.
    for (TRestoreOrderRow &row : run->Rows())
        row.include = m_sameDbms || row.kind == 'T';
    // The grid shows each table under the name it will have in the target.
    run->ProposeTargetNames(m_sameDbms && m_context.connection && m_context.connection->hasSchemaTerm);
    // FillGrid and ApplySelectionCriteria work on m_run, so the run has to be handed over before
    // them. The local pointer is null from here on.
    m_run = std::move(run);
    FillGrid();
    // FillGrid used the ticks set above; if "all objects" is chosen, this call sets them again
    // from the kind boxes and locks them.
    ApplySelectionCriteria();
    btnRestore->setEnabled(!m_run->Rows().isEmpty());
    ShowSummary();
    return true;
}

// Describes the target for the summary; a null connection is allowed. A connected source "Sales"
// with database "Shop" gives: Target database: data source "Sales", database "Shop", then the DBMS
// name in brackets.
QString TfrmDBRestore::TargetText(TDirectDB *db)
{
    if (!db)
        return QStringLiteral("Target database: none (the query window is not connected).");
    QString text = QStringLiteral("Target database: data source \"") + db->GetDataSourceDisplayName(0)
                   + QLatin1Char('"');
    // The database and DBMS names are asked for only while connected. Otherwise they stay empty
    // and their parts of the sentence drop out.
    const QString database = db->connected ? db->GetDatabaseName() : QString();
    if (!database.isEmpty())
        text += QStringLiteral(", database \"") + database + QLatin1Char('"');
    const QString dbms = db->connected ? db->GetDBMSName() : QString();
    if (!dbms.isEmpty())
        text += QStringLiteral(" (") + dbms + QLatin1Char(')');
    text += QStringLiteral(": the query window's own connection, which the restore writes into.");
    if (!db->connected)
        text += QStringLiteral(" It is not connected now.");
    return text;
}

// Rebuilds the whole text from the current state, so it has to be called after each change of the
// context, the run or the drop option.
void TfrmDBRestore::ShowSummary()
{
    // m_sameDbms keeps its value from the last file after m_run is reset, so the line about
    // another DBMS also requires an open run.
    QStringList lines{TargetText(m_context.connection)};
    if (m_run && !m_sameDbms)
        lines << QStringLiteral("The backup comes from another kind of database: each table is made from the "
                                "DataBag's columns alone. Primary and foreign keys, indexes, NOT NULL, defaults and "
                                "auto-increment are not carried over; views, procedures and triggers are not restored.");
    if (chkDropExistingTable->isChecked())
        lines << QStringLiteral("Objects of the same names in the target database are dropped and made again.");
    lblSummary->setText(lines.join(QLatin1Char('\n')));
}

// Writes the rows of m_run, which must not be null, into the grid in the order of restoration.
// Ticks and names changed in the grid since the last ReadGrid are overwritten.
void TfrmDBRestore::FillGrid()
{
    const QList<TRestoreOrderRow> &rows = m_run->Rows();
    // Without the blocker, signals sent during filling could start ShowTableDesign, whose ReadGrid
    // would read cells that are not there yet.
    const QSignalBlocker blocker(grdOrder);
    grdOrder->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TRestoreOrderRow &row = rows[i];
        auto *include = new QTableWidgetItem;
        // With "all objects" chosen the tick is still shown but can't be changed, as the flag for
        // user checking is left out. ApplySelectionCriteria sets the same flags when the choice
        // changes later.
        include->setFlags(rdbAllObjects->isChecked() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                     : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        include->setCheckState(row.include ? Qt::Checked : Qt::Unchecked);
        grdOrder->setItem(i, 0, include);
        auto fixed = [](const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            return item;
        };
        grdOrder->setItem(i, 1, fixed(KindText(row.kind)));
        grdOrder->setItem(i, 2, fixed(row.name));
        // Only a table can be given another name in the target; for the other kinds the cell is
        // read-only.
        auto *target = new QTableWidgetItem(row.targetName);
        if (row.kind != 'T')
            target->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdOrder->setItem(i, 3, target);
    }
}

// Takes the grid's ticks and target names back into the rows. Needs a run and a grid filled by
// FillGrid, because it uses the cells of each row without checking them.
void TfrmDBRestore::ReadGrid()
{
    QList<TRestoreOrderRow> &rows = m_run->Rows();
    for (int i = 0; i < rows.size() && i < grdOrder->rowCount(); ++i) {
        // Views, procedures and triggers of another DBMS are never run.
        const QCheckBox *box = KindBox(rows[i].kind);
        // The tick alone is not enough. Select All may tick a view whose kind box is disabled; the
        // row is still left out here.
        rows[i].include = grdOrder->item(i, 0)->checkState() == Qt::Checked && box && box->isEnabled()
                          && box->isChecked();
        // An emptied cell keeps the row's former target name. If the row has "Orders" and the cell
        // reads " Orders2 ", the trimmed name differs, so the script is cleared and the target
        // becomes "Orders2".
        const QString name = UnquotedName(grdOrder->item(i, 3)->text());
        // A table renamed in the grid is made under that name: a script
        // written for the old one goes.
        if (!name.isEmpty() && name != rows[i].targetName)
            rows[i].createScript.clear();
        if (!name.isEmpty())
            rows[i].targetName = name;
    }
}

// Sets every tick from the box of the row's kind, so a click on one box also replaces single picks
// made in rows of other kinds. Does nothing while no file is open.
void TfrmDBRestore::ApplyKindBoxes()
{
    for (int i = 0; m_run && i < m_run->Rows().size() && i < grdOrder->rowCount(); ++i) {
        const QCheckBox *box = KindBox(m_run->Rows()[i].kind);
        grdOrder->item(i, 0)->setCheckState(box && box->isEnabled() && box->isChecked() ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmDBRestore::ApplySelectionCriteria()
{
    // All objects: every object of a chosen kind, and no picking one by one.
    const bool all = rdbAllObjects->isChecked();
    if (all)
        ApplyKindBoxes();
    // Only the flags change here. Going back to picking one by one therefore starts from the ticks
    // that "all objects" left.
    for (int i = 0; i < grdOrder->rowCount(); ++i)
        if (QTableWidgetItem *item = grdOrder->item(i, 0))
            item->setFlags(all ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                               : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// Ticks rows of every kind, also those whose box is off; ReadGrid sorts these out. With "all
// objects" chosen the kind boxes alone decide, so nothing happens.
void TfrmDBRestore::SelectAll()
{
    if (rdbAllObjects->isChecked())
        return;
    for (int i = 0; i < grdOrder->rowCount(); ++i)
        grdOrder->item(i, 0)->setCheckState(Qt::Checked);
}

void TfrmDBRestore::ToggleSelection()
{
    if (rdbAllObjects->isChecked())
        return;
    for (int i = 0; i < grdOrder->rowCount(); ++i)
        grdOrder->item(i, 0)->setCheckState(grdOrder->item(i, 0)->checkState() == Qt::Checked ? Qt::Unchecked
                                                                                                : Qt::Checked);
}

// Shows the script of the current row. For a table a script already kept in createScript takes
// precedence, so the user sees the edited text; otherwise ScriptOf supplies it. An empty script
// without an error still opens the window.
void TfrmDBRestore::ViewScript()
{
    if (!m_run) {
        PlainBox(QStringLiteral("Selected file is NULL. Cannot continue"));
        return;
    }
    const int row = grdOrder->currentRow();
    if (row < 0) {
        PlainBox(QStringLiteral("You must select an object from the list before viewing its script"));
        return;
    }
    QString error;
    QString script = m_run->Rows()[row].kind == 'T' && !m_run->Rows()[row].createScript.isEmpty()
                         ? m_run->Rows()[row].createScript
                         : m_run->ScriptOf(row, &error);
    if (script.isEmpty() && !error.isEmpty()) {
        PlainBox(error);
        return;
    }
    TfrmSQLScript window(this);
    window.EditScript(QStringLiteral("Script for ") + m_run->Rows()[row].name, script);
}

// Brings the design fields in line with the current row and with m_running. For anything but an
// editable table they are emptied and disabled.
void TfrmDBRestore::ShowTableDesign()
{
    const int row = grdOrder->currentRow();
    const bool table = m_run && row >= 0 && row < m_run->Rows().size() && m_run->Rows()[row].kind == 'T';
    // The design can be confirmed or edited for every table: a stored
    // script the target refuses must not keep the table out.
    const bool editable = table && m_context.connection && !m_running;
    txtTargetTableName->setEnabled(editable);
    txtTargetTableScript->setEnabled(editable);
    // The design of this row is already shown. Loading it again would overwrite what is being
    // typed, so code that moves or replaces rows has to set m_designRow to -1 first.
    if (row == m_designRow && editable)
        return;
    m_loadingDesign = true;
    // With -1 both TargetNameTyped and ScriptTyped return at once, so clearing the fields can't
    // change a row.
    m_designRow = editable ? row : -1;
    txtTargetTableName->clear();
    txtTargetTableScript->clear();
    if (editable) {
        // A name typed into the grid reaches the row only here. It has to come before the row is
        // read, or the design would be made for the old name.
        ReadGrid();
        const TRestoreOrderRow &r = m_run->Rows()[row];
        txtTargetTableName->setText(r.targetName);
        if (!r.createScript.isEmpty()) {
            txtTargetTableScript->setPlainText(r.createScript);
            // Read back from the widget and not copied from the row, since the editor may change
            // line ends. ScriptTyped compares with the widget's text and would take such a
            // difference for an edit.
            m_shownScript = txtTargetTableScript->toPlainText();
        } else {
            SetBusyCursor(true);
            QString error;
            // The proposed script is only shown. createScript stays empty until the name or the
            // script is edited, so looking at a table does not change its row.
            const QString script =
                m_run->TargetScriptOf(row, m_context.connection, r.targetName, m_sameDbms, &error);
            SetBusyCursor(false);
            if (script.isEmpty() && !error.isEmpty())
                PlainBox(error);
            txtTargetTableScript->setPlainText(script);
            m_shownScript = txtTargetTableScript->toPlainText();
        }
    }
    m_loadingDesign = false;
}

// A typed name makes a new script for the table, which replaces any script edited by hand. The
// checks at the top matter because the call is queued: the row may have been deselected or the
// file closed in the meantime.
void TfrmDBRestore::TargetNameTyped()
{
    if (m_loadingDesign || m_designRow < 0 || !m_run || m_designRow >= m_run->Rows().size())
        return;
    TRestoreOrderRow &row = m_run->Rows()[m_designRow];
    const QString name = UnquotedName(txtTargetTableName->text());
    QString error;
    const QString script = m_run->TargetScriptOf(m_designRow, m_context.connection, name, m_sameDbms, &error);
    m_loadingDesign = true;
    txtTargetTableScript->setPlainText(script);
    m_shownScript = txtTargetTableScript->toPlainText();
    m_loadingDesign = false;
    row.createScript = script;
    if (!name.isEmpty())
        row.targetName = name;
    // The row and the cell have to carry the same name. If they differed, the next ReadGrid would
    // see a rename and clear the script just stored.
    grdOrder->item(m_designRow, 3)->setText(name);
}

// The reverse of TargetNameTyped: the typed script is kept as it stands and the table name is read
// from it into the name field, the row and the grid.
void TfrmDBRestore::ScriptTyped()
{
    if (m_loadingDesign || m_designRow < 0 || !m_run || m_designRow >= m_run->Rows().size())
        return;
    TRestoreOrderRow &row = m_run->Rows()[m_designRow];
    const QString script = txtTargetTableScript->toPlainText();
    // A script the window put there is no edit: only typed text decides.
    if (script == m_shownScript)
        return;
    const QString name = TDBRestoreRun::TargetNameFromScript(script);
    txtTargetTableName->setText(name);
    row.createScript = script;
    row.targetName = UnquotedName(name);
    grdOrder->item(m_designRow, 3)->setText(name);
    // Remembers the stored text, so a further queued call for the same text ends at the comparison
    // above.
    m_shownScript = script;
}

// Moves the current row by delta, -1 for up and 1 for down, and thereby changes the order of
// restoration.
void TfrmDBRestore::MoveRow(int delta)
{
    if (!m_run)
        return;
    const int from = grdOrder->currentRow();
    const int to = from + delta;
    QList<TRestoreOrderRow> &rows = m_run->Rows();
    // Moves past either end are ignored. With three rows, Down on row 2 gives 3 and returns;
    // without a current row, from is -1 and Down would otherwise give the valid row 0.
    if (from < 0 || to < 0 || to >= rows.size())
        return;
    // FillGrid rewrites the grid from the rows, so ticks and names not yet read back would be lost
    // in the move.
    ReadGrid();
    rows.swapItemsAt(from, to);
    FillGrid();
    // The old number now belongs to another object. The reset makes the selection below load the
    // design of the moved row.
    m_designRow = -1;
    grdOrder->setCurrentCell(to, 2);
}

// One button serves for both Restore and Stop. Stop only passes the request on; Restore puts the
// window back in order once the job has returned.
void TfrmDBRestore::btnRestoreClick()
{
    if (m_running) {
        if (m_run)
            m_run->Stop();
        lblStatus->setText(QStringLiteral("Request received to abort processing. Please wait..."));
        return;
    }
    Restore();
}

// Runs the restore and reports its outcome. It goes ahead only with an open file, no run in
// progress and a connected target that is not busy, since the work goes through the query window's
// own connection.
void TfrmDBRestore::Restore()
{
    if (!m_run || m_running)
        return;
    if (!m_context.connection || !m_context.connection->connected) {
        ShowError(QStringLiteral("Connect to the target database first."));
        return;
    }
    if (RefuseBusyConnection(m_context.connection))
        return;
    // The rows and options are filled from the widgets before the job starts, so the job does not
    // have to read the window.
    ReadGrid();
    TRestoreOptions options;
    options.dropExisting = chkDropExistingTable->isChecked();
    options.abortOnError = chkAbortOnError->isChecked();
    options.terminator = txtTerminator->text().trimmed();
    options.preScript = txtPreScript->toPlainText();
    options.postScript = txtPostScript->toPlainText();
    options.plugin = m_context.plugin;
    options.sameDbms = m_sameDbms;
    // The same run can be started again after a Stop; the earlier request must not end the new
    // attempt.
    m_run->ClearStop();
    // Has to be set before ShowTableDesign, which locks the design fields on account of it. It
    // also makes the button mean Stop and keeps reject from closing the window.
    m_running = true;
    btnRestore->setText(QStringLiteral("&Stop"));
    btnClose->setEnabled(false);
    ShowTableDesign();
    SetBusyCursor(true);
    TMessageManager *log = TMessageManager::GetInstance();
    // The log is emptied for this run, because the error count read at the end decides which
    // message appears.
    log->SetCapturing(true);
    log->Clear();
    QPointer<QLabel> status(lblStatus);
    lblStatus->setText(QStringLiteral("Reading the backup..."));
    TDBRestoreRun *run = m_run.get();
    TDirectDB *target = m_context.connection;
    // Shared by the two callbacks below: the first stores the object's name, the second puts it in
    // front of the record count.
    auto current = std::make_shared<QString>();
    // Going through qApp sets the label on the GUI thread, whichever thread calls. After a Stop,
    // progress texts still on their way are dropped so that the abort message stays.
    auto show = [status, run](const QString &text) {
        QMetaObject::invokeMethod(qApp, [status, run, text] {
            if (status && !run->WasStopped())
                status->setText(text);
        });
    };
    const bool ok = RunDataBagJob([&] {
        return run->Run(
            target, options,
            [show, current](const QString &object) {
                *current = object;
                show(QStringLiteral("Restoring ") + object + QStringLiteral("..."));
            },
            [show, current](int code, int) {
                // Only a positive count is shown. For "Orders" and 500 the label reads "Restoring
                // Orders. 500 records restored so far...".
                if (code > 0)
                    show(QStringLiteral("Restoring ") + *current + QStringLiteral(". ") + QString::number(code)
                         + QStringLiteral(" records restored so far..."));
            });
    });
    // Delivers the status texts still queued. Otherwise one could arrive after the label is
    // cleared and show a restore that is over.
    QCoreApplication::sendPostedEvents();
    SetBusyCursor(false);
    lblStatus->clear();
    // Cleared before ShowTableDesign, so that the design of the current row is loaded and can be
    // edited again.
    m_running = false;
    btnRestore->setText(QStringLiteral("&Restore"));
    btnClose->setEnabled(true);
    ShowTableDesign();
    // Success needs both a true result and an empty error count; an error logged during the run is
    // reported even if Run returned true.
    if (ok && log->GetErrorCount() == 0) {
        PlainBox(QStringLiteral("Restore completed successfully"));
    } else if (AskYesNo(QStringLiteral("Data restore completed with errors. Would you like to see the export log?"))) {
        TfrmSQL viewer(this);
        viewer.setWindowTitle(QStringLiteral("Error Log"));
        viewer.EditText(log->GetErrorLog(), false);
    }
    // Capturing ends last, after the viewer has been given the collected errors.
    log->SetCapturing(false);
}

// Esc, the window's close button and Close all end up here. During a run they are ignored, because
// the job still uses m_run and this window; Stop has to end it first.
void TfrmDBRestore::reject()
{
    if (!m_running)
        QDialog::reject();
}
