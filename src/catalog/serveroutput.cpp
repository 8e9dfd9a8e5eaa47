#include "catalog/serveroutput.h"

#include "app/debuglog.h"
#include "app/sqltext.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbcerrors.h"
#include "dbaccess/odbctext.h"
#include "dbaccess/typeinfo.h"

#include <vector>

namespace {
constexpr int kMaxOutputLines = 512;
const QString kNullValue = QStringLiteral("$$NULL");

bool IsMarked(const TDBProcFields *field)
{
    return field->ColType == SQL_PARAM_INPUT || field->ColType == SQL_PARAM_INPUT_OUTPUT
           || field->ColType == SQL_PARAM_OUTPUT;
}

bool IsReturned(const TDBProcFields *field)
{
    return field->ColType == SQL_PARAM_INPUT_OUTPUT || field->ColType == SQL_PARAM_OUTPUT
           || field->ColType == SQL_RETURN_VALUE;
}

QString CallText(const TDBProcs *procedure, const QList<TDBProcFields *> &fields)
{
    QString markers;
    bool returnValue = false;
    for (const TDBProcFields *field : fields) {
        if (IsMarked(field))
            markers += markers.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        else if (field->ColType == SQL_RETURN_VALUE)
            returnValue = true;
    }
    QString name = procedure->Name;
    if (name.endsWith(QLatin1String(";1")))
        name.chop(2);
    if (!procedure->Owner.trimmed().isEmpty())
        name = procedure->Owner + QLatin1Char('.') + name;
    return (returnValue ? QStringLiteral("{?=call ") : QStringLiteral("{call ")) + name + QLatin1Char('(') + markers
           + QStringLiteral(")}");
}

// One bound parameter: its wide-character buffer and indicator cell.
struct BoundValue {
    TDBProcFields *field = nullptr;
    std::vector<SQLWCHAR> buffer;
    SQLLEN indicator = 0;
};

const TSQLTypeInfo *FirstType(TDirectDB *connection, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (const TSQLTypeInfo *type = connection->FindTypeByName(QLatin1String(name)))
            return type;
    }
    return nullptr;
}

// A driver type of `sqlType` (the first listed), for servers whose type
// names differ from the Oracle ones.
const TSQLTypeInfo *TypeOfSqlType(TDirectDB *connection, qint16 sqlType)
{
    for (const TSQLTypeInfo &type : connection->TypeInfoList()) {
        if (type.sqlType == sqlType)
            return &type;
    }
    return nullptr;
}

TDBProcFields *OutputField(const QString &name, const TSQLTypeInfo *type)
{
    auto *field = new TDBProcFields;
    field->Name = name;
    field->TypeName = type->typeName;
    field->SQLType = type->sqlType;
    field->fSize = type->columnSize;
    field->ColType = SQL_PARAM_OUTPUT;
    return field;
}
} // namespace

bool RunProcedureSilently(TDirectDB *connection, TDBProcs *procedure)
{
    if (!procedure) {
        DebugLog(QStringLiteral("ERROR: Inside TfrmSPWizard::runSilently. PROC is NULL"));
        return false;
    }
    const QList<TDBProcFields *> fields = procedure->fields ? *procedure->fields : QList<TDBProcFields *>();
    for (TDBProcFields *field : fields) {
        if (IsReturned(field) && field->ColType != SQL_PARAM_INPUT_OUTPUT)
            field->value.clear();
    }
    if (!connection || !connection->connected)
        return true;
    const QString call = RemoveSqlComments(CallText(procedure, fields)).trimmed();
    DebugLog(QStringLiteral("SQL String for stored proc wizard: ") + call);
    if (!connection->Prepare(call))
        return true;

    // The return value is bound first, then the marked parameters in order.
    std::vector<BoundValue> bound;
    bound.reserve(fields.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (TDBProcFields *field : fields) {
            if ((pass == 0) != (field->ColType == SQL_RETURN_VALUE) || (pass == 1 && !IsMarked(field)))
                continue;
            BoundValue value;
            value.field = field;
            const qsizetype size = qMax<qsizetype>(field->fSize, 0) + 100;
            value.buffer.assign(size, 0);
            if (field->ColType == SQL_PARAM_INPUT || field->ColType == SQL_PARAM_INPUT_OUTPUT) {
                if (field->value == kNullValue) {
                    value.indicator = SQL_NULL_DATA;
                } else {
                    const QString text = field->value.left(size - 1);
                    std::copy(text.utf16(), text.utf16() + text.size(), value.buffer.begin());
                    value.indicator = SQL_NTS;
                }
            }
            bound.push_back(std::move(value));
        }
    }
    const SQLHSTMT stmt = connection->StatementHandle();
    for (size_t i = 0; i < bound.size(); ++i) {
        BoundValue &value = bound[i];
        const TDBProcFields *field = value.field;
        const SQLSMALLINT direction = field->ColType == SQL_RETURN_VALUE ? SQLSMALLINT(SQL_PARAM_OUTPUT)
                                                                         : SQLSMALLINT(field->ColType);
        const SQLRETURN rc = ODBC_CALL(SQLBindParameter, stmt, SQLUSMALLINT(i + 1), direction, SQL_C_WCHAR,
                                       field->SQLType, SQLULEN(qMax<qint32>(field->fSize, 0)), field->ibScale,
                                       value.buffer.data(), SQLLEN(value.buffer.size() * sizeof(SQLWCHAR)),
                                       &value.indicator);
        if (!SQL_SUCCEEDED(rc))
            DebugLog(connection->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false));
    }
    int status = 2;
    connection->ExecuteAndNotify(call, nullptr, false, &status, false);
    if (status == 0 || status == 1) {
        for (BoundValue &value : bound) {
            if (!IsReturned(value.field))
                continue;
            value.field->value = value.indicator == SQL_NULL_DATA
                                     ? QString()
                                     : odbctext::FromWide(value.buffer.data(), qsizetype(value.buffer.size()));
        }
    }
    connection->CloseStatement();
    connection->ResetParams();
    return true;
}

bool IsOracleTypeServer(const QString &dbmsName)
{
    return dbmsName.toLower().contains(QLatin1String("oracle"));
}

void EnableServerOutput(TDirectDB *connection, TDBPlugin *)
{
    if (!connection || !IsOracleTypeServer(connection->GetDBMSName()))
        return;
    connection->ExecDirect(QStringLiteral("{call DBMS_OUTPUT.ENABLE(2000)}"));
    connection->CloseStatement();
}

QString ReadServerOutputLine(TDirectDB *connection, TDBPlugin *, int *status)
{
    if (status)
        *status = -2;
    if (!connection)
        return QString();
    // Oracle's names first; other servers (and stand-ins for the package)
    // by the driver's types of the same SQL types.
    const TSQLTypeInfo *lineType = FirstType(connection, {"VARCHAR2"});
    if (!lineType)
        lineType = TypeOfSqlType(connection, SQL_VARCHAR);
    const TSQLTypeInfo *statusType = FirstType(connection, {"NUMBER", "DECIMAL"});
    if (!statusType)
        statusType = TypeOfSqlType(connection, SQL_DECIMAL);
    if (!statusType)
        statusType = TypeOfSqlType(connection, SQL_NUMERIC);
    if (!lineType || !statusType)
        return QString();

    TDBProcs procedure;
    procedure.Name = QStringLiteral("GET_LINE");
    procedure.Owner = QStringLiteral("DBMS_OUTPUT");
    procedure.fields = new QList<TDBProcFields *>;
    procedure.fields->append(OutputField(QStringLiteral("line"), lineType));
    procedure.fields->append(OutputField(QStringLiteral("status"), statusType));
    RunProcedureSilently(connection, &procedure);
    const QString line = procedure.fields->at(0)->value;
    bool ok = false;
    const int number = procedure.fields->at(1)->value.trimmed().toInt(&ok);
    if (status)
        *status = ok ? number : -2;
    return line;
}

QString GetServerOutput(TDirectDB *connection, TDBPlugin *plugin)
{
    QString text;
    for (int i = 0; i < kMaxOutputLines; ++i) {
        int status = -2;
        text += ReadServerOutputLine(connection, plugin, &status);
        if (status == 1 || status == -2)
            break;
        text += QStringLiteral("\r\n");
    }
    return text;
}
