/*
 * Handles the database side of the wizard: it opens the target connection, describes the source
 * query, creates a new table if one is wanted and pairs source with target columns. The connection
 * comes first, as the table list, the create statement and the target columns are all read through
 * it. For a new table the statement is prepared, its possibly edited name checked and then
 * executed, after which that table is the only one selectable. The column mapping holds the
 * pairing; the grid merely displays it and is refilled after each change.
 */
#include "transfer/ui/frmexport.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/textutil.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmsql.h"
#include "dbaccess/directdb.h"
#include "dbaccess/mthreads.h"
#include "dbaccess/namequoting.h"
#include "transfer/xferdata.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include <atomic>

// ---- database targets ----------------------------------------------------------------

bool TfrmExport::ConnectSecondDatabase()
{
    // Leaves an open connection in `secondDb` or returns false. A connection is reused only for
    // the option it was opened for: going from 2 to 3 drops it as well as going from 2 to 4.
    const int option = ExportOption();
    if (secondDb && secondOption != option)
        secondDb.reset();
    if (secondDb)
        return true;
    SetBusyCursor(true);
    // The known login first, without asking; the login dialog only when
    // there is none or it fails.
    const bool other = option == 4 || option == 5;
    const QString user = other ? secondUser : sourceUser;
    const QString password = other ? secondPassword : sourcePassword;
    const QString dataSource = other ? secondDsn : sourceDsn;
    std::unique_ptr<TDirectDB> db;
    // Without a data source name there is nothing to try, so the pointer stays empty and the login
    // dialog comes directly.
    if (!dataSource.trimmed().isEmpty())
        db = std::make_unique<TDirectDB>(this, user, password, dataSource, true, false);
    if (db && db->connected)
        db->quiet = false; // later errors of this connection are shown
    else
        db = std::make_unique<TDirectDB>(this, false);
    if (!db->connected) {
        DebugLog(QStringLiteral("Could not establish connection to second db."));
        DebugLog(QStringLiteral("Connection to 2nd DB failed."));
        SetBusyCursor(false);
        return false;
    }
    // A connection to another database is remembered for the next one;
    // options 2 and 3 work on the source's and leave that choice alone.
    if (option == 4 || option == 5) {
        secondUser = db->User();
        secondPassword = db->Password();
        secondDsn = db->DataSource();
    }
    DebugLog(QStringLiteral("Connection to second db established."));
    // The remembered database applies to options 4 and 5 only. A failed switch is logged and the
    // connection is kept, still on the database it opened with.
    const QString wanted = option == 4 || option == 5 ? secondDatabase : QString();
    if (!wanted.isEmpty() && wanted != db->GetDatabaseName()) {
        const QString error = db->SetCurrentCatalog(wanted);
        if (!error.isEmpty())
            DebugLog(QStringLiteral("Unable to switch database to ") + wanted + QStringLiteral(". ") + error);
    }
    // Taken over only now, so a failed attempt never leaves a half-opened connection in the
    // member.
    secondDb = std::move(db);
    secondOption = option;
    SetBusyCursor(false);
    return true;
}

// Needs an open second connection. Lists its tables and selects the one wanted, if it is there.
void TfrmExport::FillTargetTableList()
{
    lstTables->clear();
    QList<TDBTableHolder *> tables;
    secondDb->getListOfTable2(0, &tables, QString(), QString());
    TExportTableName wanted;
    ParseTypedTableName(txtTableName->text(), secondDb->identifierQuote, &wanted);
    for (TDBTableHolder *t : tables) {
        const TExportTableName name{t->Owner, t->Name};
        auto *item = new QListWidgetItem(name.Display());
        item->setData(OwnerRole, t->Owner);
        item->setData(NameRole, t->Name);
        lstTables->addItem(item);
        // The list hands over ownership of the holders; owner and name have been copied into the
        // item by now.
        delete t;
    }
    // A dropped table's name takes precedence over whatever is typed in the name field.
    if (droppedTable && !newTable.name.isEmpty()) {
        wanted = newTable;
    }
    for (int i = 0; i < lstTables->count(); ++i) {
        QListWidgetItem *item = lstTables->item(i);
        // The comparison is case-sensitive. If no owner is given, the first table of that name
        // wins: "emp" selects "hr.emp" when it is listed before "ops.emp".
        if (item->data(NameRole).toString() == wanted.name
            && (wanted.owner.isEmpty() || item->data(OwnerRole).toString() == wanted.owner)) {
            lstTables->setCurrentItem(item);
            break;
        }
    }
}

// Learns the columns of the source query by preparing it, without fetching rows. The result is
// kept until `sourceAccepted` is cleared; any failure leaves it false, so the next call tries
// again.
bool TfrmExport::DescribeSource(bool reportLines)
{
    if (sourceAccepted)
        return true;
    if (source->RefuseWhenBusy()) {
        ShowInfo(TDirectDB::BusyText());
        return false;
    }
    QList<TDBFields *> described;
    {
        // The inner block ends the hold on the connection before the later checks, which may open
        // a message box.
        TConnectionBusyHold hold(source);
        // Closes a cursor left from earlier use, since ODBC refuses to prepare a statement whose
        // cursor is open. The handle itself stays usable.
        SQLFreeStmt(sourceStmt, SQL_CLOSE);
        if (!source->Prepare(sourceQuery, sourceStmt)) {
            if (reportLines)
                DebugLog(QStringLiteral("PreparedInputQuery failed"));
            return false;
        }
        const bool ok = source->DescribeResultColumns(&described, sourceStmt);
        SQLFreeStmt(sourceStmt, SQL_CLOSE);
        if (!ok) {
            qDeleteAll(described);
            if (reportLines)
                DebugLog(QStringLiteral("GetColumnsFromInputQuery returned false"));
            return false;
        }
    }
    QList<TDBFields> columns;
    for (TDBFields *f : described)
        columns << *f;
    qDeleteAll(described);
    // Some drivers deliver long data only after all the ordinary columns. A query for id, a long
    // text and then city is refused here for such a driver, and accepted when the long text comes
    // last.
    if (!source->CanGetDataInAnyColumn() && FirstColumnAfterLongData(columns) >= 0) {
        DebugLog(QStringLiteral("Some fields are after the long datatypes"));
        ShowError(QStringLiteral("ODBC requires that all the fields that has a LONG data type must be at the end of "
                                 "the select statement. Please reorder the fields and run export again. "));
        return false;
    }
    sourceColumns = columns;
    mapping.SetSource(sourceColumns);
    // The old target columns were paired with the previous source, so the pairing starts empty and
    // FillTargetColumns has to fill it again.
    mapping.SetTarget({});
    FillMapGrid();
    sourceAccepted = true;
    return true;
}

// Settles the new table's name and puts the create statement into the editor; nothing is executed
// yet, so the user can still change it. Needs the second connection and the columns found by
// DescribeSource.
bool TfrmExport::PrepareNewTable()
{
    TExportTableName typed;
    if (!ParseTypedTableName(txtTableName->text(), secondDb->identifierQuote, &typed)) {
        ShowInfo(QStringLiteral("Please provide the table name"));
        return false;
    }
    bool userSchema = false;
    // The schema list is fetched only when it can matter: the database has schemas, no owner was
    // typed and the user name is known. A schema named like the user, in any letter case, counts.
    if (secondDb->hasSchemaTerm && typed.owner.isEmpty() && !secondDb->userName.trimmed().isEmpty()) {
        QStringList schemas;
        secondDb->GetSchemaList(&schemas);
        userSchema = schemas.contains(secondDb->userName.trimmed(), Qt::CaseInsensitive);
    }
    bool truncated = false;
    newTable = AdjustNewTableName(secondDb.get(), typed, userSchema, &truncated);
    txtTableName->setText(QuotedTableName(secondDb.get(), newTable.owner, newTable.name, true));
    if (truncated)
        ShowInfo(QStringLiteral("Length for the table name you specified was greater than what is allowed. The name "
                                "has been truncated to: ")
                 + newTable.name);
    // Column names are cut to what the target allows too: the user is told which.
    QStringList cutNames;
    // Called only for the list of cut names, to be shown before the statement appears.
    NewColumnNames(secondDb.get(), sourceColumns, &cutNames);
    if (!cutNames.isEmpty())
        ShowInfo(QStringLiteral("%1 column name(s) are longer than the target database allows (%2 characters) and "
                                "have been cut:\n")
                     .arg(cutNames.size())
                     .arg(secondDb->maxColumnNameLength)
                 + cutNames.join(QLatin1Char('\n')));
    txtInsertQuery->setText(BuildCreateTableStatement(secondDb.get(), newTable, sourceColumns, &createFirstLine,
                                                      source ? source->GetDBMSName() : QString()));
    return true;
}

// Compares the edited statement with the first line that was generated. The new name is adopted
// only after the user agrees and it can be parsed; until then `newTable` keeps the old one, and
// false tells the caller not to execute.
bool TfrmExport::CheckCreateTableName()
{
    const QString changed = ChangedCreateTableName(txtInsertQuery->text(), createFirstLine);
    if (changed.isEmpty())
        return true;
    if (!AskYesNo(QStringLiteral("You have changed the table name to ") + changed
                  + QStringLiteral(". Would you like to continue with this change?")))
        return false;
    TExportTableName parsed;
    if (!ParseTypedTableName(changed, secondDb->identifierQuote, &parsed)) {
        ShowError(QStringLiteral("The table name ") + changed + QStringLiteral(" cannot be read"));
        return false;
    }
    newTable = parsed;
    txtTableName->setText(QuotedTableName(secondDb.get(), parsed.owner, parsed.name, true));
    // The next check compares against the name now in the statement.
    createFirstLine = QStringLiteral("create table ") + changed;
    return true;
}

// The records below are made only after success, so a failed statement can be corrected and run
// again.
bool TfrmExport::RunCreateTable()
{
    if (!secondDb->ExecuteToLog(txtInsertQuery->text()))
        return false;
    createdTables << newTable.Display();
    createdOption = ExportOption();
    createdName = txtTableName->text();
    ListNewTableAlone();
    return true;
}

// The item carries owner and name separately, as SelectedTable reads these and never splits the
// displayed text.
void TfrmExport::ListNewTableAlone()
{
    lstTables->clear();
    auto *item = new QListWidgetItem(newTable.Display());
    item->setData(OwnerRole, newTable.owner);
    item->setData(NameRole, newTable.name);
    lstTables->addItem(item);
    lstTables->setCurrentItem(item);
}

bool TfrmExport::SelectedTable(TExportTableName *table) const
{
    QListWidgetItem *item = lstTables->currentItem();
    if (!item)
        return false;
    table->owner = item->data(OwnerRole).toString();
    table->name = item->data(NameRole).toString();
    return true;
}

// Reads the selected table's columns into the mapping. A successful call that yields no columns is
// treated as a failure, since there would be nothing to map.
bool TfrmExport::FillTargetColumns()
{
    TExportTableName table;
    if (!SelectedTable(&table))
        return false;
    TDBTableHolder holder;
    holder.Owner = table.owner;
    holder.Name = table.name;
    const bool ok = secondDb->FillColumnInformation(&holder);
    QList<TDBFields> columns;
    // The holder is local but its field list is on the heap: the columns are copied out first,
    // then the fields and the list are freed, also when the call failed.
    if (holder.fields) {
        for (TDBFields *f : *holder.fields)
            columns << *f;
        qDeleteAll(*holder.fields);
        delete holder.fields;
    }
    if (!ok || columns.isEmpty()) {
        ShowError(QStringLiteral("The columns of ") + table.Display() + QStringLiteral(" cannot be read"));
        return false;
    }
    mapping.SetTarget(columns);
    FillMapGrid();
    // Up and Down work only in column 1, so the cursor is placed there for them.
    grdMap->setCurrentCell(0, 1);
    return true;
}

void TfrmExport::FillMapGrid()
{
    // Shows at least ten rows: a mapping of 3 gives 10 rows, one of 14 gives 14. Existing items
    // are reused, and the grid owns them.
    grdMap->setRowCount(qMax(10, mapping.RowCount()));
    for (int r = 0; r < grdMap->rowCount(); ++r) {
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *item = grdMap->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grdMap->setItem(r, c, item);
            }
            item->setText(mapping.CellText(r, c));
        }
    }
    grdMap->viewport()->update();
}

void TfrmExport::btnUpClick()
{
    if (grdMap->currentColumn() != 1) {
        ShowInfo(QStringLiteral("You can only move the fields in the target column"));
        return;
    }
    const int row = mapping.MoveUp(grdMap->currentRow());
    FillMapGrid();
    // The cursor follows the moved field, so repeated clicks carry the same field further.
    grdMap->setCurrentCell(row, 1);
}

void TfrmExport::btnDownClick()
{
    if (grdMap->currentColumn() != 1) {
        ShowInfo(QStringLiteral("You can only move the fields in the target column"));
        return;
    }
    const int row = mapping.MoveDown(grdMap->currentRow());
    FillMapGrid();
    grdMap->setCurrentCell(row, 1);
}

void TfrmExport::grdMapDblClick()
{
    if (mapping.Toggle(grdMap->currentRow()))
        FillMapGrid();
}

void TfrmExport::btnModifyQueryClick()
{
    TfrmSQL editor(this);
    // The edited text replaces the statement that BuildTemplate later writes into the template;
    // the summary is rebuilt to show it.
    insertSql = editor.EditText(insertSql, true);
    ShowSummary();
}
