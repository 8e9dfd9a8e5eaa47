#pragma once
#include "dbaccess/catalogrecords.h"
#include "dbaccess/typeinfo.h"
#include "design/textgrid.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TDBTableCollection;
class TDirectDB;
struct TRelation;

// One table box of the query builder: a table as the picker listed it, the
// name the statement calls it by, and its columns with their ticks.
struct TQueryTableBox {
    QString Owner;      // empty when the table has none
    QString Name;       // without the owner
    QString TableName;  // owner, ".", name as the picker shows it (the name alone without an owner)
    QString Alias;      // never holds a dot
    bool Closed = false; // a closed box takes no further part in the statement
    QStringList Columns;
    QList<bool> Checked;           // one per column
    QList<TRelation *> Relations;  // the relations that end here (not owned)

    void SetChecked(int index, bool checked);
    QStringList CheckedColumns() const;
};

// A join line between a column of one box and a column of another.
struct TRelation {
    qint32 Id = 0;
    bool Selected = false;
    QPoint LeftPoint;
    QPoint RightPoint;
    QString LeftField;
    QString RightField;
    TQueryTableBox *LeftTable = nullptr;  // dragged from, or the referenced table of a foreign key
    TQueryTableBox *RightTable = nullptr; // dropped on, or the referencing table
    bool Deleted = false;                 // kept in the list, skipped by everything
    qint32 JoinType = 1;                  // 1 inner, 2 left outer, 3 right outer
    bool IsLive() const { return !Deleted; }
};

// The type of a criteria column's field, and the field text it was read for.
struct TCriteriaType {
    QString Field;
    TSQLTypeInfo Info;
};

// The query builder's model: table boxes, relations and the criteria,
// aggregation and group-by grids, and the SELECT statement made from them.
// The statement is rebuilt whole from the model; every name in it is quoted
// where it needs quotes on the connection, every value is a literal of its
// column's type.
class TQueryBuilder
{
public:
    static constexpr int kGridColumns = 25;
    static constexpr int kGroupByRows = 20;

    explicit TQueryBuilder(TDirectDB *connection = nullptr);
    ~TQueryBuilder();
    TQueryBuilder(const TQueryBuilder &) = delete;
    TQueryBuilder &operator=(const TQueryBuilder &) = delete;

    // The connection and catalog that later look-ups use (not owned; either may be none).
    void SetConnection(TDirectDB *connection) { m_db = connection; }
    TDirectDB *Connection() const { return m_db; }
    void SetTables(TDBTableCollection *tables) { m_tables = tables; }
    TDBTableCollection *Tables() const { return m_tables; }

    QList<TQueryTableBox *> TableBoxes() const;
    QList<TRelation *> Relations() const;
    QList<TQueryTableBox *> OpenBoxes() const;
    int OpenBoxCount() const;

    // The three grids; column 0 holds the titles.
    TTextGrid Criteria{kGridColumns, 3};
    TTextGrid Aggregates{kGridColumns, 2};
    TTextGrid GroupBy{2, kGroupByRows};
    // Adds a value row to the criteria grid, titled "          OR".
    void AddCriteriaRow();

    // The name the next box of this table is called by: the name without
    // its owner, any "." made "_", then the number of boxes of that name
    // already present (closed ones counted) when above 0.
    QString MakeAlias(const QString &name) const;
    // Adds a box with the table's columns (from the connection), then the
    // relations of the catalog's foreign keys between open boxes.
    TQueryTableBox *AddTable(const QString &owner, const QString &name);
    // Builds a live inner-join relation and records it with both boxes.
    TRelation *AddRelation(const QPoint &leftPoint, const QPoint &rightPoint, const QString &leftField,
                           const QString &rightField, TQueryTableBox *leftBox, TQueryTableBox *rightBox);
    // Closes a box: its relations are deleted, and the criteria, aggregation
    // and group-by entries on its fields are emptied.
    void CloseBox(TQueryTableBox *box);
    void AddForeignKeyRelations();

    // The first open box of that table (with `unnumberedOnly`, only one
    // whose alias carries no number).
    TQueryTableBox *FindTableBox(const QString &owner, const QString &name, bool unnumberedOnly) const;
    TQueryTableBox *FindTableBox(const QString &tableName, bool unnumberedOnly) const;
    // The first live relation between boxes of these aliases on these fields.
    TRelation *FindRelation(const TQueryTableBox *leftBox, const TQueryTableBox *rightBox, const QString &leftField,
                            const QString &rightField) const;

    // The statement's lines: SELECT, FROM, WHERE (when there is one), GROUP BY.
    // False, with no lines, when nothing is selected (no field ticked, no
    // aggregate).
    bool BuildSqlText(QStringList *lines);
    // The lines, each followed by CR LF; with `native`, as the driver translates them.
    QString GenerateText(bool native);

    QString BuildSelectList(int *count) const;
    QString BuildAggregateList() const;
    QString BuildGroupBy() const;
    QString BuildPlainFrom() const;
    QString BuildJoinFrom() const;
    // The WHERE text; returns the number of conditions (relations and criteria).
    int createWhereClause(QString *text, bool withRelations);
    // Empty data columns removed, the criteria's type slots moving along.
    void CompactColumns(TTextGrid *grid, bool criteria);
    // Empty group-by rows above the last filled one removed.
    void CompactRows(TTextGrid *grid);

    // The type of criteria column `column`'s field through the connection;
    // with `report`, an unknown alias is shown in an error box.
    bool LoadCriteriaType(int column, TSQLTypeInfo *info, bool report);
    // Stores the column's type (all operators when it cannot be read) and
    // returns the operators it allows.
    QStringList FillOperatorList(int column);
    // Stores the type of criteria column `column` for the field text `field`.
    void SetCriteriaType(int column, const QString &field, const TSQLTypeInfo &info);
    std::optional<TCriteriaType> CriteriaType(int column) const;

    // Items of the field drop-downs: one blank, then alias.column of every
    // column of every open box; and the ticked ones only.
    QStringList FieldList() const;
    QStringList CheckedFieldList() const;

    static QStringList OperatorsForSearchable(int searchable);
    static QStringList FunctionNames();
    // " = ", " like " and so on for an operator name.
    static QString OperatorSql(const QString &name);
    // The type used when a criteria column's type cannot be read: text
    // quoted with single quotes, every operator allowed.
    static TSQLTypeInfo CharacterDefault();

    // A name part, quoted when it needs quotes on the connection.
    QString Q(const QString &part) const;
    // "alias.column" of a grid cell with both parts quoted where needed.
    QString QuoteFieldRef(const QString &cell) const;
    // The table of a box for FROM: owner and name quoted apart, then the alias.
    QString TableWithAlias(const TQueryTableBox *box) const;

private:
    QString RelationCondition(const TRelation *relation) const;
    QString ValueLiteral(const TSQLTypeInfo &type, const QString &op, const QString &value) const;
    TSQLTypeInfo TypeForCriteria(int column);
    // The columns of a table given by owner and name; none without a connection.
    QList<TDBFields> ReadColumns(const QString &owner, const QString &name) const;

    TDirectDB *m_db = nullptr;
    TDBTableCollection *m_tables = nullptr;
    std::vector<std::unique_ptr<TQueryTableBox>> m_boxes;
    std::vector<std::unique_ptr<TRelation>> m_relations;
    std::vector<std::optional<TCriteriaType>> m_criteriaTypes; // slot n - 1 for data column n
};
