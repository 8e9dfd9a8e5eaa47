// Stored procedures: the list from SQLProcedures, the parameters of one from
// SQLProcedureColumns, the numbered-procedure suffix and the look-up by name.
#include "dbaccess/directdb.h"
#include "dbaccess/catalogrow.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/tabrixconfig.h"
#include "app/windowmessage.h"

using odbctext::Wide;

// Reads the list on a statement handle of its own, leaving the link's shared one alone. A false
// result can come with a partly filled collection, since rows read before a failure stay in it.
// With a null collection the rows are still fetched and announced, but not stored.
bool TDirectDB::getListOfProcs(TProcList *collection, const QString &owner)
{
    if (!IsFunctionSupported(SQL_API_SQLPROCEDURES)) {
        DebugLog(QStringLiteral("SQLProcedures function is not support by the driver."));
        return false;
    }
    if (RefuseWhenBusy())
        return false;
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    // No statement handle exists yet, so the error is read from the connection handle.
    if (!SQL_SUCCEEDED(rc) || stmt == SQL_NULL_HSTMT) {
        DebugLog(QStringLiteral("SQLAllocHandle return an error. Message is: ")
                 + ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    // The schema argument is a search pattern: escaped.
    const bool hasOwner = !owner.trimmed().isEmpty();
    const QString ownerArg = hasOwner ? EscapeSearchPattern(owner) : QString();
    // An empty catalog or a blank owner is passed as a null pointer, which leaves the list
    // unrestricted in that respect.
    const QString catalog = CatalogScope();
    const bool hasCatalog = !catalog.isEmpty();
    rc = ODBC_CALL(SQLProceduresW, stmt, hasCatalog ? Wide(catalog) : nullptr,
                   hasCatalog ? odbctext::WideShortLength(catalog) : SQLSMALLINT(0), hasOwner ? Wide(ownerArg) : nullptr,
                   hasOwner ? odbctext::WideShortLength(ownerArg) : SQLSMALLINT(0), nullptr, 0);
    bool ok = true;
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(QStringLiteral("SQLProcedures return an error. Message is: ")
                 + ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        ok = false;
    } else {
        if (!collection)
            DebugLog(QStringLiteral("Inside TDirectDB::getListOfProcs. ProcList is NULL. This should not have happened."));
        for (;;) {
            rc = ODBC_CALL(SQLFetch, stmt);
            // SQL_NO_DATA is not caught here: it leaves through the next test with ok still true,
            // as the normal end of the list.
            if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
                DebugLog(QStringLiteral("SQLFetch return an error. Message is: ")
                         + ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
                ok = false;
            }
            if (!SQL_SUCCEEDED(rc))
                break;
            ProcessPendingMessages();
            TCatalogRow row(stmt);
            const QString schema = row.Text(2);
            // The suffix is removed before storing, so Name has the form that GetProcFromList
            // compares with.
            const QString name = StripProcedureSuffix(row.Text(3));
            // One test after both reads covers either of them; a row that could not be read is not
            // added.
            if (!row.Ok()) {
                DebugLog(QStringLiteral("SQLFetch return an error. Message is: ")
                         + ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, stmt, 0, true));
                ok = false;
                break;
            }
            if (collection) {
                auto *proc = new TDBProcs;
                proc->Name = name;
                proc->Owner = schema;
                proc->PrintIt = true;
                collection->AddListedProc(proc);
            }
            if (QObject *window = Owner()) {
                // The message carries a pointer into this local array, so the bytes are valid only
                // until SendWindowMessage returns. A receiver that needs the text longer must copy
                // it.
                const QByteArray text = (QStringLiteral("Retrieving info for: ") + name).toUtf8();
                SendWindowMessage(window, 3028, 1, reinterpret_cast<qintptr>(text.constData()));
            }
            ProcessPendingMessages();
        }
    }
    // Every path after a successful allocation comes through here, so the loop is left with break
    // and not with return.
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
    return ok;
}

// Fills proc->fields with one entry per row of SQLProcedureColumns. True also when the driver
// lacks that function; the list then holds a single placeholder that says so. A null proc gives
// false.
bool TDirectDB::FillProcedureDetail(TDBProcs *proc)
{
    if (!proc) {
        DebugLog(QStringLiteral("Inside FillProcedureDetail. GetProcFromList returned null"));
        return false;
    }
    if (!IsFunctionSupported(SQL_API_SQLPROCEDURECOLUMNS)) {
        DebugLog(QStringLiteral("SQLProcedureColumns function is not support by the driver."));
        proc->ClearFields();
        auto *placeholder = new TDBProcFields;
        placeholder->Name = NotSupportedText();
        proc->fields->append(placeholder);
        return true;
    }
    if (RefuseWhenBusy())
        return false;
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc) || stmt == SQL_NULL_HSTMT) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    // Schema and procedure name are search patterns: escaped.
    const bool hasOwner = !proc->Owner.trimmed().isEmpty();
    const QString ownerArg = hasOwner ? EscapeSearchPattern(proc->Owner) : QString();
    const QString nameArg = EscapeSearchPattern(proc->Name);
    rc = ODBC_CALL(SQLProcedureColumnsW, stmt, nullptr, 0, hasOwner ? Wide(ownerArg) : nullptr,
                   hasOwner ? odbctext::WideShortLength(ownerArg) : SQLSMALLINT(0), Wide(nameArg),
                   odbctext::WideShortLength(nameArg), nullptr, 0);
    bool ok = true;
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        ok = false;
    } else {
        // Cleared only after the driver accepted the call, so a refused call leaves the earlier
        // fields in place. A failure while fetching leaves the fields read so far.
        proc->ClearFields();
        for (;;) {
            rc = ODBC_CALL(SQLFetch, stmt);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc)) {
                DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
                ok = false;
                break;
            }
            TCatalogRow row(stmt);
            auto *field = new TDBProcFields;
            field->Name = row.Text(4);
            field->ColType = static_cast<qint16>(row.Int(5));
            field->SQLType = static_cast<qint16>(row.Int(6));
            field->TypeName = row.Text(7);
            field->fSize = row.Int(8);
            field->ibScale = static_cast<qint16>(row.Int(10));
            field->nullable = static_cast<qint16>(row.Int(12));
            // Appended before the row is checked, so the new object is held by the list even if a
            // read failed. That last field may then be incomplete, and the result is false.
            proc->fields->append(field);
            if (!row.Ok()) {
                DebugLog(ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, stmt, 0, true));
                ok = false;
                break;
            }
        }
    }
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
    return ok;
}

// Looks up the setting on each call, so a change of it applies to the next name.
QString TDirectDB::StripProcedureSuffix(const QString &name)
{
    return StripProcedureSuffix(name, TabrixConfiguration::Instance()->GetFixProcNames());
}

// With the setting on, "calc;1" and "calc;0" become "calc", while "calc;2" and "calc;12" stay.
// With it off, names pass through unchanged.
QString TDirectDB::StripProcedureSuffix(const QString &name, bool fixProcNames)
{
    if (fixProcNames && name.size() > 1
        && (name.endsWith(QLatin1String(";1")) || name.endsWith(QLatin1String(";0"))))
        return name.left(name.size() - 2);
    return name;
}

// Name and owner must both match exactly, including case. Without schema support the whole name is
// compared and the owner is taken as empty, so only entries with an empty Owner can match. The
// first match wins.
TDBProcs *TDirectDB::GetProcFromList(const TProcList *collection, const QString &name)
{
    const QString owner = hasSchemaTerm ? GetOwnerPrefix(name) : QString();
    const QString procName = hasSchemaTerm ? StripOwnerPrefix(name) : name;
    if (collection) {
        for (int i = 0; i < collection->ProcCount(); ++i) {
            TDBProcs *proc = collection->ProcAt(i);
            if (proc->Name == procName && proc->Owner == owner)
                return proc;
        }
    }
    // Also reached with a null collection. The user sees the box, and the caller must be ready for
    // a null result.
    ShowInfo(QStringLiteral("Procedure not found"));
    return nullptr;
}
