#pragma once
// The records of a database's structure that the connection's catalog reads
// fill: columns, indexes, key columns, relationships, triggers, the catalog
// data of one table and stored procedures with their parameters. Plain
// records with public members; a holder's list is either absent (null: not
// loaded yet) or present (loaded, maybe empty), and the list owns its entries.
#include <QList>
#include <QString>

class QDomElement;
class QIODevice;
class TDirectDB;
class TXMLAdapter;
struct TSQLTypeInfo;

// The text stored in a key text when the driver lacks the catalog function
// behind it; treated like an empty text wherever a key text is extended.
inline const QString &NotSupportedText()
{
    static const QString text = QStringLiteral("Capablity not supported by driver.");
    return text;
}

// One column, of a table or of a result set.
struct TDBFields {
    QString Name;
    QString TypeName;
    qint32 fSize = 0;        // catalog: COLUMN_SIZE; result: display size
    qint16 SQLType = 0;
    qint16 CType = 0;        // result columns: the C type used to fetch
    qint32 cbPrecision = 0;
    qint16 ibScale = 0;
    bool nullable = false;
    QString defaultValue;    // catalog COLUMN_DEF; empty when none
    bool isLongData = false;
    qint32 cbFetched = 0;
    bool onlyInModel = false;
    qint16 oridinalPos = 0;  // 1-based
    bool autoInc = false;

    // The column record of DataBag files (no tags): name, type name, default
    // value, "1futureUse"/"0futureUse" for the auto-increment flag,
    // "futureUse", size, SQL type, precision, scale, bytes fetched, ordinal
    // position, nullable, long data, only in model. Both return the bytes
    // moved. A read that is cut short or meets a refused text length returns
    // -1 and leaves the column as it was.
    int WriteBinary(QIODevice &device) const;
    int ReadBinary(QIODevice &device);
    // The type name with its size part as the driver's create parameters ask
    // ("(50)", "(10, 2)", "(10)"); none when the name already holds one.
    // "ERROR" when the connection lists no such type.
    QString GetTypeText(const TDirectDB *connection) const;
};

// The size part that the driver's create parameters ask for a column:
// "(size)" for a length, "(precision, scale)", "(precision)", else "". None
// when the type name already holds its size ("varchar(10)").
QString TypeSizeSuffix(const TDBFields &field, const QString &createParams);
// The driver's type of a column: the one listed under the column's own type
// name (whose create parameters say whether it takes a size), else the one
// of its SQL type. Null when the driver lists neither.
const TSQLTypeInfo *ColumnTypeInfo(const TDirectDB *connection, const TDBFields &field);

// One index.
struct TDBIndex {
    QString Name;
    QString ColNames;        // column names joined by ", " in row order
    bool Unique = false;
    bool Ascending = false;
    qint32 Pages = 0;
    quint8 IsPk = 0;         // 0 not decided, 1 the key's columns in order, 2 not
};

// One column of a table's primary key.
struct TPKField {
    QString fieldName;
    QString pkName;
    qint32 sequence = -1;         // 1-based position in the key
    qint32 fieldNumInTable = -1;  // 0-based position in the fields; -1 not resolved, -2 not there
    bool onlyInModel = false;
    // The position of the first column named `fieldName` exactly; -2 when
    // none; unchanged without a list.
    void ResolveFieldNumInTable(const QList<TDBFields *> *fields);
};

// One column pair of a relationship, seen from the child table.
struct TFKField {
    QString tableOwner;   // the parent table's owner
    QString tableName;    // the parent table
    QString fieldName;    // the parent's key column
    QString fkFieldName;  // the child's column
    bool onlyInModel = false;
    qint32 KEY_SEQ = 0;   // 1-based position in its relationship; 0 unknown (not stored)
    // Read from the catalog, not stored: the constraint's name (empty when
    // unnamed) and its actions (SQL_CASCADE, SQL_RESTRICT, SQL_SET_NULL,
    // SQL_NO_ACTION, SQL_SET_DEFAULT; -1 unknown).
    QString name{};
    qint32 updateRule = -1;
    qint32 deleteRule = -1;
};

// One trigger.
struct TTrigger {
    QString Name;
    QString typeLetter;
    QString text;
};

// The catalog data of one table. The lists belong to whoever owns the
// holder's table; the holder itself never frees them.
struct TDBTableHolder {
    QString Name;
    QString Owner;
    QString Remarks;
    QString PrimaryKeys;
    QString ForeignKeys;
    QString DependentTables;
    QString DependentTableLines;
    bool Incomplete = true;
    bool PrintIt = false;
    qint8 Type = 0;            // 0 table or synonym, 1 view, 3 system table, 6 other type
    QString TypeName;
    QList<TDBFields *> *fields = nullptr;
    QList<TDBIndex *> *indexes = nullptr;
    QList<TPKField *> *pkFields = nullptr;
    QList<TFKField *> *fkFields = nullptr;
    QList<TTrigger *> *triggers = nullptr;
};

// One parameter or result column of a procedure.
struct TDBProcFields {
    QString Name;
    QString TypeName;
    qint32 fSize = 0;
    qint16 ColType = 0;   // 1 input, 2 input/output, 3 result column, 4 output, 5 return value
    qint16 SQLType = 0;
    qint16 ibScale = 0;
    qint16 nullable = 0;
    QString value;
};

// One stored procedure; owns its parameter list.
class TDBProcs
{
public:
    TDBProcs() = default;
    ~TDBProcs();
    TDBProcs(const TDBProcs &) = delete;
    TDBProcs &operator=(const TDBProcs &) = delete;

    QString Name;
    QString Owner;
    bool PrintIt = false;
    QList<TDBProcFields *> *fields = nullptr;
    QString diffReport;

    // Owner, "." and name; the name alone when the owner is blank.
    QString GetQualifiedName() const;
    // Frees the parameter entries and leaves the list present and empty.
    void ClearFields();

    // The catalog cache's "procedure" element: appended under `parent`, or
    // read from `element` (the parameter list stays absent when its "fields"
    // element is missing or holds nothing but indentation). Always true.
    bool WriteXml(TXMLAdapter &xml, const QDomElement &parent) const;
    bool ReadXml(TXMLAdapter &xml, const QDomElement &element);
    static bool WriteFieldXml(TXMLAdapter &xml, const QDomElement &container, const TDBProcFields &field);
    static bool ReadFieldXml(TXMLAdapter &xml, const QDomElement &entry, TDBProcFields *field);
};

// Frees every entry of a list and the list; null stays null.
template <typename T> void DeleteList(QList<T *> *&list)
{
    if (!list)
        return;
    for (qsizetype i = list->size() - 1; i >= 0; --i)
        delete list->at(i);
    delete list;
    list = nullptr;
}

// Frees the detail lists of a holder (columns, indexes, keys, triggers).
inline void DeleteHolderLists(TDBTableHolder &holder)
{
    DeleteList(holder.fields);
    DeleteList(holder.indexes);
    DeleteList(holder.pkFields);
    DeleteList(holder.fkFields);
    DeleteList(holder.triggers);
}

// Where a table listing puts what it finds: the catalog model's table
// collection wraps each holder in a table of the connection and owns it.
class TTableHolderSink
{
public:
    virtual ~TTableHolderSink() = default;
    virtual void AddListedHolder(TDirectDB *connection, TDBTableHolder *holder) = 0;
};

// The procedure collection as the connection's procedure reads see it.
class TProcList
{
public:
    virtual ~TProcList() = default;
    virtual void AddListedProc(TDBProcs *proc) = 0;
    virtual int ProcCount() const = 0;
    virtual TDBProcs *ProcAt(int index) const = 0;
};
