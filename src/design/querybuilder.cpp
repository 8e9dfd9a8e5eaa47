/*
 * Builds a SELECT statement from table boxes, the relations between them and three text grids.
 * AddTable and AddRelation fill m_boxes and m_relations, which own their objects, while CloseBox
 * just marks a box and its relations. BuildSqlText then joins the select list, from, where and
 * group-by parts; GlobalEnableSQL92 decides whether relations become joins or where conditions.
 * Grid cells name a field as alias.column, so the alias links a cell to its box. m_criteriaTypes
 * runs in step with the columns of the Criteria grid and decides how the values there are quoted.
 */
#include "design/querybuilder.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "dbaccess/sqltypeclass.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Join type 2 is a left and 3 a right outer join; JoinKeyword reads any other number as an inner
// join.
bool IsOuter(qint32 joinType) { return joinType == 2 || joinType == 3; }

QString JoinKeyword(qint32 joinType)
{
    if (joinType == 3)
        return QStringLiteral(" RIGHT OUTER JOIN ");
    if (joinType == 2)
        return QStringLiteral(" LEFT OUTER JOIN ");
    return QStringLiteral(" INNER JOIN ");
}

} // namespace

void TQueryTableBox::SetChecked(int index, bool checked)
{
    if (index < 0 || index >= Columns.size())
        return;
    // Checked may be shorter than Columns, so it is filled up with false before the index is used.
    while (Checked.size() < Columns.size())
        Checked.append(false);
    Checked[index] = checked;
}

QStringList TQueryTableBox::CheckedColumns() const
{
    QStringList out;
    for (int i = 0; i < Columns.size(); ++i) {
        // A column without a flag counts as unchecked. Names come out in column order, not in the
        // order they were checked.
        if (i < Checked.size() && Checked.at(i))
            out << Columns.at(i);
    }
    return out;
}

// Column 0 of the grids holds the headings, so there is one type slot fewer than grid columns:
// grid column c uses slot c - 1. In Criteria, row 0 is the field, row 1 the operator and the rows
// from 2 on are values.
TQueryBuilder::TQueryBuilder(TDirectDB *connection)
    : m_db(connection), m_criteriaTypes(kGridColumns - 1)
{
    Criteria.SetCell(0, 0, QStringLiteral("Field Name"));
    Criteria.SetCell(0, 1, QStringLiteral("Operator"));
    Criteria.SetCell(0, 2, QStringLiteral("Value"));
    Aggregates.SetCell(0, 0, QStringLiteral("Field Name"));
    Aggregates.SetCell(0, 1, QStringLiteral("Function Name"));
    GroupBy.SetCell(0, 0, QStringLiteral("Field Name"));
}

TQueryBuilder::~TQueryBuilder() = default;

// Closed boxes are included, unlike in OpenBoxes; the pointers stay owned by m_boxes.
QList<TQueryTableBox *> TQueryBuilder::TableBoxes() const
{
    QList<TQueryTableBox *> out;
    for (const auto &box : m_boxes)
        out << box.get();
    return out;
}

// Deleted relations are in the list too, so a caller has to test IsLive itself.
QList<TRelation *> TQueryBuilder::Relations() const
{
    QList<TRelation *> out;
    for (const auto &relation : m_relations)
        out << relation.get();
    return out;
}

QList<TQueryTableBox *> TQueryBuilder::OpenBoxes() const
{
    QList<TQueryTableBox *> out;
    for (const auto &box : m_boxes) {
        if (!box->Closed)
            out << box.get();
    }
    return out;
}

int TQueryBuilder::OpenBoxCount() const { return int(OpenBoxes().size()); }

void TQueryBuilder::AddCriteriaRow()
{
    // The row must exist before its heading is set in the last row. Values below each other in a
    // column are alternatives, which createWhereClause joins with "or".
    Criteria.AddRow();
    Criteria.SetCell(0, Criteria.RowCount() - 1, QStringLiteral("          OR"));
}

// ---- boxes and relations ---------------------------------------------------

namespace {
QString AliasBase(const QString &name)
{
    QString base = name;
    // Grid cells read alias.field, so a dot inside the alias would blur where the field starts:
    // "my.table" gives my_table.
    base.replace(QLatin1Char('.'), QLatin1Char('_'));
    return base;
}
} // namespace

QString TQueryBuilder::MakeAlias(const QString &name) const
{
    const QString base = AliasBase(name);
    int k = 0;
    // Closed boxes count as well, so the number for a base keeps growing: three boxes of Orders
    // get Orders, Orders1 and Orders2, even if the first was closed in between. Bases are
    // compared, not names, because "a.b" and "a_b" would give the same alias.
    for (const auto &box : m_boxes) {
        if (AliasBase(box->Name) == base)
            ++k;
    }
    return k > 0 ? base + QString::number(k) : base;
}

TQueryTableBox *TQueryBuilder::AddTable(const QString &owner, const QString &name)
{
    auto box = std::make_unique<TQueryTableBox>();
    // An owner of blanks is stored as empty, so that the isEmpty tests in TableWithAlias and below
    // hold.
    box->Owner = owner.trimmed().isEmpty() ? QString() : owner;
    box->Name = name;
    box->TableName = box->Owner.isEmpty() ? name : box->Owner + QLatin1Char('.') + name;
    // Must run before the box joins m_boxes, or the box would count itself and the first one would
    // already be numbered.
    box->Alias = MakeAlias(name);
    // Without a connection this reads no columns; the box is added all the same, with nothing to
    // check.
    for (const TDBFields &field : ReadColumns(box->Owner, name))
        box->Columns << field.Name;
    box->Checked = QList<bool>(box->Columns.size(), false);
    // Taken before the move, which leaves `box` empty.
    TQueryTableBox *added = box.get();
    m_boxes.push_back(std::move(box));
    // Needs the new box in m_boxes already, as it may be either end of a key.
    AddForeignKeyRelations();
    return added;
}

TRelation *TQueryBuilder::AddRelation(const QPoint &leftPoint, const QPoint &rightPoint, const QString &leftField,
                                      const QString &rightField, TQueryTableBox *leftBox, TQueryTableBox *rightBox)
{
    auto relation = std::make_unique<TRelation>();
    // Numbers start at 1 and go on from the last relation, deleted ones included.
    relation->Id = m_relations.empty() ? 1 : m_relations.back()->Id + 1;
    relation->LeftPoint = leftPoint;
    relation->RightPoint = rightPoint;
    relation->LeftField = leftField;
    relation->RightField = rightField;
    relation->LeftTable = leftBox;
    relation->RightTable = rightBox;
    TRelation *added = relation.get();
    m_relations.push_back(std::move(relation));
    if (leftBox)
        leftBox->Relations.append(added);
    // A relation from a box to itself is entered once in that box's list.
    if (rightBox && rightBox != leftBox)
        rightBox->Relations.append(added);
    return added;
}

void TQueryBuilder::CloseBox(TQueryTableBox *box)
{
    if (!box)
        return;
    // The relations are marked rather than erased, because the boxes at their other ends still
    // hold pointers to them.
    for (TRelation *relation : box->Relations)
        relation->Deleted = true;
    box->Closed = true;
    // The grid entries on the box's fields go with it: the statement no
    // longer names its table.
    const auto onBox = [box](const QString &cell) {
        const QString text = cell.trimmed();
        return text.contains(QLatin1Char('.')) && GetOwnerPrefix(text) == box->Alias;
    };
    for (TTextGrid *grid : {&Criteria, &Aggregates}) {
        for (int c = 1; c < grid->ColumnCount(); ++c) {
            if (!onBox(grid->Cell(c, 0)))
                continue;
            // Clears the whole column: an operator, value or function has no meaning without its
            // field. The type slot below goes with it, so it does not outlive the entry.
            for (int r = 0; r < grid->RowCount(); ++r)
                grid->SetCell(c, r, QString());
            if (grid == &Criteria)
                m_criteriaTypes[std::size_t(c - 1)].reset();
        }
    }
    for (int r = 0; r < GroupBy.RowCount(); ++r) {
        if (onBox(GroupBy.Cell(1, r)))
            GroupBy.SetCell(1, r, QString());
    }
    // Closes the gaps just made, as BuildGroupBy stops at the first empty row.
    CompactRows(&GroupBy);
}

void TQueryBuilder::AddForeignKeyRelations()
{
    if (m_boxes.size() < 2 || !m_tables)
        return;
    // Goes through every open box, not just the newest: a new table can hold the foreign key or be
    // the parent of a table placed earlier.
    for (TQueryTableBox *box : OpenBoxes()) {
        TDBTable *table = m_tables->Find(box->Owner, box->Name);
        if (!table)
            continue;
        TDBTableHolder *holder = table->GetHolder();
        // Keys are read on demand; a holder that already has some is used as it is, one with none
        // is asked again on each pass while connected.
        if ((!holder->fkFields || holder->fkFields->isEmpty()) && m_db && m_db->connected)
            m_db->FillKeyInformation(holder, true, true);
        if (!holder->fkFields || holder->fkFields->isEmpty())
            continue;
        for (const TFKField *key : *holder->fkFields) {
            // Just the unnumbered box of the parent table is linked; a second box of the same
            // table, such as Orders1, gets no relation as a parent.
            TQueryTableBox *parent = FindTableBox(key->tableOwner, key->tableName, true);
            if (!parent || FindRelation(parent, box, key->fieldName, key->fkFieldName))
                continue;
            // The parent stands left and the referencing box right, in the order the FindRelation
            // call above uses. If the two differed, the next pass would add the same key again.
            AddRelation(QPoint(20, 20), QPoint(40, 40), key->fieldName, key->fkFieldName, parent, box);
        }
    }
}

TQueryTableBox *TQueryBuilder::FindTableBox(const QString &owner, const QString &name, bool unnumberedOnly) const
{
    for (const auto &box : m_boxes) {
        // Owners are trimmed on both sides, so a blank owner matches an empty one.
        if (box->Closed || box->Name != name || box->Owner.trimmed() != owner.trimmed())
            continue;
        if (unnumberedOnly && box->Alias != AliasBase(box->Name))
            continue;
        return box.get();
    }
    return nullptr;
}

TQueryTableBox *TQueryBuilder::FindTableBox(const QString &tableName, bool unnumberedOnly) const
{
    for (const auto &box : m_boxes) {
        // TableName is "owner.name" when the box has an owner and the bare name otherwise, so the
        // argument must have the same form.
        if (box->Closed || box->TableName != tableName)
            continue;
        if (unnumberedOnly && box->Alias != AliasBase(box->Name))
            continue;
        return box.get();
    }
    return nullptr;
}

TRelation *TQueryBuilder::FindRelation(const TQueryTableBox *leftBox, const TQueryTableBox *rightBox,
                                       const QString &leftField, const QString &rightField) const
{
    if (!leftBox || !rightBox)
        return nullptr;
    // The sides are not swapped: a relation from A to B is not found when asked for as B to A.
    // Boxes are told apart by alias, so two boxes of one table count as different ends.
    for (const auto &relation : m_relations) {
        if (relation->IsLive() && relation->LeftField == leftField && relation->RightField == rightField
            && relation->LeftTable->Alias == leftBox->Alias && relation->RightTable->Alias == rightBox->Alias)
            return relation.get();
    }
    return nullptr;
}

// ---- names -------------------------------------------------------------------

namespace {
// True when the server would store the unquoted name in another letter case.
bool FoldsCase(const TDirectDB *db, const QString &part)
{
    // Without an identifier quote there is no way to protect the letter case, so the answer is no.
    if (!db || db->identifierQuote.trimmed().isEmpty())
        return false;
    // With SQL_IC_UPPER, "Orders" would be stored as ORDERS and gives true, while "ORDERS" gives
    // false.
    return (db->identifierCase == SQL_IC_LOWER && part != part.toLower())
           || (db->identifierCase == SQL_IC_UPPER && part != part.toUpper());
}
} // namespace

QString TQueryBuilder::Q(const QString &part) const
{
    // A plain name that the server would fold to another letter case is
    // quoted too, so that it names what the catalog listed.
    return QuotedNamePart(m_db, part, !FoldsCase(m_db, part));
}

QString TQueryBuilder::QuoteFieldRef(const QString &cell) const
{
    const QString text = cell.trimmed();
    // Alias and field are quoted one by one; quoted as a whole, "Orders.Id" would be a single name
    // with a dot in it.
    if (!text.contains(QLatin1Char('.')))
        return Q(text);
    return Q(GetOwnerPrefix(text)) + QLatin1Char('.') + Q(StripOwnerPrefix(text));
}

QString TQueryBuilder::TableWithAlias(const TQueryTableBox *box) const
{
    // Owner and name are quoted apart from the box's record, never re-split.
    QString table;
    // If either part would fold, both go through Q; otherwise ReadableTableName writes the pair.
    if (FoldsCase(m_db, box->Owner) || FoldsCase(m_db, box->Name))
        table = box->Owner.isEmpty() ? Q(box->Name) : Q(box->Owner) + QLatin1Char('.') + Q(box->Name);
    else
        table = ReadableTableName(m_db, box->Owner, box->Name);
    return table + QLatin1Char(' ') + Q(box->Alias);
}

QString TQueryBuilder::RelationCondition(const TRelation *relation) const
{
    // Uses the aliases, since one table can stand in several boxes and its name would not tell
    // them apart.
    return Q(relation->LeftTable->Alias) + QLatin1Char('.') + Q(relation->LeftField) + QStringLiteral(" = ")
           + Q(relation->RightTable->Alias) + QLatin1Char('.') + Q(relation->RightField);
}

// ---- the statement -----------------------------------------------------------

QString TQueryBuilder::BuildSelectList(int *count) const
{
    QStringList items;
    for (const TQueryTableBox *box : OpenBoxes()) {
        for (const QString &field : box->CheckedColumns())
            items << Q(box->Alias) + QLatin1Char('.') + Q(field);
    }
    // `count` may be null. BuildSqlText uses it to tell whether any field was selected and which
    // select and group-by form to write.
    if (count)
        *count = int(items.size());
    return items.join(QStringLiteral(", "));
}

QString TQueryBuilder::BuildAggregateList() const
{
    QStringList items;
    for (int c = 1; c < Aggregates.ColumnCount(); ++c) {
        // A column needs both its field and its function; a half-filled one is passed over and the
        // ones after it still count.
        if (Aggregates.IsEmptyCell(c, 0) || Aggregates.IsEmptyCell(c, 1))
            continue;
        // The function name is written as it stands in the cell and the field is quoted: SUM and
        // Orders.Total give SUM(Orders.Total) when no part needs quotes.
        items << Aggregates.Cell(c, 1) + QLatin1Char('(') + QuoteFieldRef(Aggregates.Cell(c, 0)) + QLatin1Char(')');
    }
    return items.join(QStringLiteral(", "));
}

QString TQueryBuilder::BuildGroupBy() const
{
    QStringList items;
    // Stops at the first empty row, so CompactRows has to run first, as it does in BuildSqlText.
    for (int r = 0; r < GroupBy.RowCount() && !GroupBy.IsEmptyCell(1, r); ++r)
        items << QuoteFieldRef(GroupBy.Cell(1, r));
    return items.isEmpty() ? QString() : QStringLiteral("Group By ") + items.join(QStringLiteral(", "));
}

QString TQueryBuilder::BuildPlainFrom() const
{
    QStringList items;
    // A comma list pairs every row with every other; the relations narrow it when
    // createWhereClause writes them as conditions.
    for (const TQueryTableBox *box : OpenBoxes())
        items << TableWithAlias(box);
    return QStringLiteral("from ") + items.join(QStringLiteral(", "));
}

QString TQueryBuilder::BuildJoinFrom() const
{
    // Relations are joined group by group: a group starts with the first
    // relation not yet written and takes, in list order, every relation that
    // reaches a box already in it. A relation between two boxes already in
    // the group adds its condition to the join that brought the later box.
    // Groups that no relation links, and open boxes without relations,
    // follow after ", ".
    struct Step {
        qint32 joinType = 1;
        TQueryTableBox *left = nullptr; // first step only
        TQueryTableBox *box = nullptr;  // the box this step brings in
        QStringList conditions;
    };
    const auto count = m_relations.size();
    std::vector<bool> done(count, false); // one flag per relation, however many there are
    QStringList parts;
    QSet<const TQueryTableBox *> placedAll;
    for (;;) {
        std::size_t first = 0;
        // Passes over relations already written and those no longer live.
        while (first < count && (done[first] || !m_relations[first]->IsLive()))
            ++first;
        if (first >= count)
            break;
        const TRelation *start = m_relations[first].get();
        done[first] = true;
        std::vector<Step> steps;
        QHash<const TQueryTableBox *, int> stepOf; // the step that brought each box
        Step opening;
        opening.joinType = start->JoinType;
        opening.left = start->LeftTable;
        opening.box = start->RightTable;
        opening.conditions << RelationCondition(start);
        // Two relations between the same boxes in the same direction, such as the parts of a
        // two-column key, share the opening ON. One in the opposite direction is picked up by the
        // loop below and ends up in the same step.
        for (std::size_t i = first + 1; i < count; ++i) {
            const TRelation *other = m_relations[i].get();
            if (!done[i] && other->IsLive() && other->LeftTable == start->LeftTable
                && other->RightTable == start->RightTable) {
                opening.conditions << RelationCondition(other);
                done[i] = true;
            }
        }
        steps.push_back(opening);
        // Both opening boxes belong to step 0, as the first join brings them in together.
        stepOf.insert(start->LeftTable, 0);
        stepOf.insert(start->RightTable, 0);
        for (;;) {
            std::size_t next = 0;
            // Starts from the front each time, because a relation passed over before may now touch
            // a box placed since.
            while (next < count
                   && (done[next] || !m_relations[next]->IsLive()
                       || (!stepOf.contains(m_relations[next]->LeftTable)
                           && !stepOf.contains(m_relations[next]->RightTable))))
                ++next;
            if (next >= count)
                break;
            done[next] = true;
            const TRelation *relation = m_relations[next].get();
            const bool hasLeft = stepOf.contains(relation->LeftTable);
            const bool hasRight = stepOf.contains(relation->RightTable);
            if (hasLeft && hasRight) {
                // The later step is the first point where both boxes are part of the join, so the
                // ON there can name them both. With A-B in step 0 and C brought by step 1, a
                // relation A-C adds its condition to step 1.
                const int at = std::max(stepOf.value(relation->LeftTable), stepOf.value(relation->RightTable));
                steps[std::size_t(at)].conditions << RelationCondition(relation);
                continue;
            }
            Step step;
            step.joinType = relation->JoinType;
            step.box = hasLeft ? relation->RightTable : relation->LeftTable;
            step.conditions << RelationCondition(relation);
            // The size before the push is the index the new step gets.
            stepOf.insert(step.box, int(steps.size()));
            steps.push_back(step);
        }
        bool outer = false;
        QString text;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step &step = steps[i];
            // Once set, the flag stays for the rest of the group. Inner joins up to that point are
            // wrapped in parentheses: A-B and then B-C give "((A INNER JOIN B ON ...) INNER JOIN C
            // ON ...) ", apart from the line break. From the first outer join on, text is added
            // without them.
            if (IsOuter(step.joinType))
                outer = true;
            const QString on = QStringLiteral(" ON ") + step.conditions.join(QStringLiteral(" AND "));
            if (i == 0)
                text = (outer ? QString() : QStringLiteral("(")) + TableWithAlias(step.left)
                       + JoinKeyword(step.joinType) + TableWithAlias(step.box) + on;
            else
                text = (outer ? QString() : QStringLiteral("(")) + text + QStringLiteral("\r\n\t")
                       + JoinKeyword(step.joinType) + TableWithAlias(step.box) + on;
            if (!outer)
                text += QStringLiteral(") ");
        }
        // A group with an outer join goes into the ODBC escape {oj ...}, which the driver turns
        // into its own syntax.
        parts << (outer ? QStringLiteral("{oj ") + text + QStringLiteral(" }") : text);
        for (auto it = stepOf.cbegin(); it != stepOf.cend(); ++it)
            placedAll.insert(it.key());
    }
    // An open box without a live relation must still be named, because the select list may use its
    // fields.
    for (const TQueryTableBox *box : OpenBoxes()) {
        if (!placedAll.contains(box))
            parts << TableWithAlias(box);
    }
    return QStringLiteral("from ") + parts.join(QStringLiteral(", "));
}

TSQLTypeInfo TQueryBuilder::CharacterDefault()
{
    TSQLTypeInfo type;
    type.typeName = QStringLiteral("VARCHAR");
    type.sqlType = SQL_VARCHAR;
    type.literalPrefix = QStringLiteral("'");
    type.literalSuffix = QStringLiteral("'");
    // SQL_SEARCHABLE makes OperatorsForSearchable offer both operator groups for a field of
    // unknown type.
    type.searchable = SQL_SEARCHABLE;
    return type;
}

TSQLTypeInfo TQueryBuilder::TypeForCriteria(int column)
{
    // A slot read for another field (the field was changed after its
    // operator) or never filled is read again from the field cell.
    const QString field = Criteria.Cell(column, 0).trimmed();
    const auto &slot = m_criteriaTypes[std::size_t(column - 1)];
    if (slot && slot->Field.trimmed() == field)
        return slot->Info;
    TSQLTypeInfo type;
    // `report` is false, so a field that is not found shows no message box while a statement is
    // built.
    if (LoadCriteriaType(column, &type, false)) {
        SetCriteriaType(column, field, type);
        return type;
    }
    DebugLog(QStringLiteral("The data type of ") + field
             + QStringLiteral(" could not be read; its values are written as character literals."));
    // This fallback is not stored in the slot, so the next call tries to read the type again.
    return CharacterDefault();
}

QString TQueryBuilder::ValueLiteral(const TSQLTypeInfo &type, const QString &op, const QString &value) const
{
    // Values of this class leave before the operator is looked at, so they get no "%".
    if (GetSQLTypeClass(type.sqlType) == 2)
        return TextToOdbcEscape(value);
    // Every character of the closing literal text met inside the value is
    // doubled, so that the value cannot end the literal early.
    QString inner;
    inner.reserve(value.size() + 2);
    for (const QChar c : value) {
        inner += c;
        // With ' as the suffix, O'Neil becomes O''Neil. An empty suffix doubles nothing.
        if (!type.literalSuffix.isEmpty() && type.literalSuffix.contains(c))
            inner += c;
    }
    // The wildcards go inside the quotes: abc gives '%abc%' for Contains, 'abc%' for Starts with
    // and '%abc' for Ends with. The matching " like " comes from OperatorSql.
    const bool before = op == QLatin1String("Ends with") || op == QLatin1String("Contains");
    const bool after = op == QLatin1String("Starts with") || op == QLatin1String("Contains");
    return type.literalPrefix + (before ? QStringLiteral("%") : QString()) + inner
           + (after ? QStringLiteral("%") : QString()) + type.literalSuffix;
}

// Writes the relations first, if asked to, then one condition per filled criteria column, and
// returns how many there are; 0 means an empty text. `text` may be null when just the count is
// wanted.
int TQueryBuilder::createWhereClause(QString *text, bool withRelations)
{
    QString where;
    int count = 0;
    bool first = true;
    if (withRelations) {
        for (const auto &relation : m_relations) {
            if (!relation->IsLive())
                continue;
            where += (first ? QStringLiteral("where ") : QStringLiteral("\n\tand ")) + RelationCondition(relation.get());
            first = false;
            ++count;
        }
    }
    for (int c = 1; c < Criteria.ColumnCount(); ++c) {
        // A column without a field, an operator or a value makes no
        // condition; the ones after it still do.
        bool hasValue = false;
        for (int r = 2; r < Criteria.RowCount() && !hasValue; ++r)
            hasValue = !Criteria.IsEmptyCell(c, r);
        if (Criteria.IsEmptyCell(c, 0) || Criteria.IsEmptyCell(c, 1) || !hasValue)
            continue;
        // Columns are joined with "and", the values inside a column with "or": Orders.Id with
        // Equals and the values 1 and 2, for a type without literal quotes, gives "where
        // (Orders.Id = 1 or Orders.Id = 2)".
        QString condition = first ? QStringLiteral("where (") : QStringLiteral("\tand (");
        first = false;
        const TSQLTypeInfo type = TypeForCriteria(c);
        const QString field = QuoteFieldRef(Criteria.Cell(c, 0));
        const QString op = Criteria.Cell(c, 1).trimmed();
        bool firstValue = true;
        for (int r = 2; r < Criteria.RowCount(); ++r) {
            // An empty row between two values is skipped, so OR rows may have gaps.
            if (Criteria.IsEmptyCell(c, r))
                continue;
            condition += (firstValue ? QString() : QStringLiteral(" or ")) + field + OperatorSql(op)
                         + ValueLiteral(type, op, Criteria.Cell(c, r));
            firstValue = false;
        }
        where = where.isEmpty() ? condition + QLatin1Char(')') : where + QLatin1Char('\n') + condition + QLatin1Char(')');
        ++count;
    }
    if (text)
        *text = where;
    return count;
}

void TQueryBuilder::CompactColumns(TTextGrid *grid, bool criteria)
{
    int last = grid->ColumnCount() - 1;
    // c stays put after a shift, because the column that moved in may be empty too. With columns 1
    // and 3 filled and 2 empty, column 3 moves to 2 and `last` drops from 3 to 2.
    for (int c = 1; c <= last;) {
        if (!grid->IsEmptyColumn(c)) {
            ++c;
            continue;
        }
        for (int from = c + 1; from <= last; ++from) {
            for (int r = 0; r < grid->RowCount(); ++r)
                grid->SetCell(from - 1, r, grid->Cell(from, r));
            // Grid column `from` has slot from - 1, so moving it one column left puts its type
            // into slot from - 2. Without this a field would meet the type of its former
            // neighbour.
            if (criteria)
                m_criteriaTypes[std::size_t(from - 2)] = m_criteriaTypes[std::size_t(from - 1)];
        }
        // After the shift the last column still holds its old content, which now also stands one
        // column to the left.
        for (int r = 0; r < grid->RowCount(); ++r)
            grid->SetCell(last, r, QString());
        if (criteria)
            m_criteriaTypes[std::size_t(last - 1)].reset();
        --last; // the emptied last column needs no second look
    }
}

void TQueryBuilder::CompactRows(TTextGrid *grid)
{
    int last = grid->RowCount() - 1;
    // Trailing empty rows are cut off first; if all rows are empty, `last` ends at -1 and the loop
    // below does not run.
    while (last >= 0 && grid->IsEmptyCell(1, last))
        --last;
    for (int r = 0; r < last;) {
        if (!grid->IsEmptyCell(1, r)) {
            ++r;
            continue;
        }
        // The order of the entries is kept: A, empty, B becomes A, B, empty. r is not advanced,
        // since the row moved in may be empty as well.
        for (int from = r + 1; from <= last; ++from)
            grid->SetCell(1, from - 1, grid->Cell(1, from));
        grid->SetCell(1, last, QString());
        --last;
    }
}

bool TQueryBuilder::BuildSqlText(QStringList *lines)
{
    // The criteria and aggregation entries stay in the columns they were
    // typed in (empty columns are skipped); group-by rows close up.
    CompactRows(&GroupBy);
    int n = 0;
    const QString select = BuildSelectList(&n);
    // Cleared before the early return, so a failed build leaves no lines of an earlier statement
    // behind.
    lines->clear();
    // Nothing selected: no statement.
    if (n == 0 && BuildAggregateList().isEmpty())
        return false;
    QString selectLine = QStringLiteral("select ") + select;
    QString groupBy;
    const QString aggregates = BuildAggregateList();
    // Next to an aggregate, the plain fields have to be grouped, so the checked fields themselves
    // become the Group By and the GroupBy grid is not used. Checked Orders.Id with
    // SUM(Orders.Total) ends in "Group By Orders.Id", again without quotes; aggregates alone need
    // no grouping.
    if (!aggregates.isEmpty()) {
        selectLine = n == 0 ? QStringLiteral("select ") + aggregates
                            : QStringLiteral("select ") + select + QStringLiteral(", ") + aggregates;
        groupBy = n > 0 ? QStringLiteral("Group By ") + select : QString();
    } else {
        groupBy = BuildGroupBy();
    }
    const bool sql92 = GlobalEnableSQL92;
    const bool anyLive = std::any_of(m_relations.begin(), m_relations.end(),
                                     [](const auto &relation) { return relation->IsLive(); });
    // The join form needs at least one live relation; with none, both forms would just list the
    // open boxes.
    const QString from = sql92 && anyLive ? BuildJoinFrom() : BuildPlainFrom();
    QString where;
    // Relations go into the where clause just when the from clause holds no joins; otherwise their
    // conditions already stand in the ON parts and would be written twice.
    const int conditions = createWhereClause(&where, !sql92);
    *lines << selectLine << from;
    // The where line is left out when there are no conditions, but the group-by line is added even
    // if empty, so there are three or four lines.
    if (conditions > 0)
        *lines << where;
    *lines << groupBy;
    return true;
}

QString TQueryBuilder::GenerateText(bool native)
{
    QStringList lines;
    if (!BuildSqlText(&lines))
        return QString();
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    // The driver is asked for its own form when the connection is open and idle; in other cases
    // the text comes back as built, not empty.
    if (native && m_db && m_db->connected && !m_db->IsBusy())
        return m_db->GetNativeSql(text);
    return text;
}

// ---- criteria types and drop-down lists --------------------------------------

bool TQueryBuilder::LoadCriteriaType(int column, TSQLTypeInfo *info, bool report)
{
    const QString cell = Criteria.Cell(column, 0).trimmed();
    if (TTextGrid::IsBlank(cell))
        return false;
    const QString alias = GetOwnerPrefix(cell);
    const QString field = StripOwnerPrefix(cell);
    const TQueryTableBox *found = nullptr;
    // Looks the box up by alias among all boxes, closed ones too, and takes the first match.
    for (const auto &box : m_boxes) {
        if (box->Alias == alias) {
            found = box.get();
            break;
        }
    }
    if (!found) {
        const QString message = QStringLiteral("Field: ") + field + QStringLiteral(" is not found in any table.");
        DebugLog(message);
        if (report)
            ShowError(message);
        return false;
    }
    for (const TDBFields &column : ReadColumns(found->Owner, found->Name)) {
        if (column.Name != field)
            continue;
        // m_db needs no null test inside this loop: ReadColumns gives no columns without a
        // connection.
        for (const TSQLTypeInfo &type : m_db->TypeInfoList()) {
            // Either the type name or the SQL type code is enough, and the first entry that fits
            // wins, so the order of the type list matters.
            if (type.typeName.compare(column.TypeName, Qt::CaseInsensitive) == 0 || type.sqlType == column.SQLType) {
                *info = type;
                return true;
            }
        }
        // The field was found but no type fits it; further columns cannot help, so the method logs
        // and returns false.
        break;
    }
    DebugLog(QStringLiteral("Could not get data type from ") + found->TableName + QLatin1Char('.') + field);
    return false;
}

QList<TDBFields> TQueryBuilder::ReadColumns(const QString &owner, const QString &name) const
{
    // Owner and name go to the connection apart: a dot in either stays where it is.
    QList<TDBFields> out;
    if (!m_db || !m_db->connected)
        return out;
    TDBTableHolder holder;
    holder.Owner = owner;
    holder.Name = name;
    m_db->FillColumnInformation(&holder);
    // The list and its entries are freed here after being copied by value, so the caller has
    // nothing to delete. A null list gives an empty result.
    if (holder.fields) {
        for (TDBFields *field : *holder.fields)
            out << *field;
        qDeleteAll(*holder.fields);
        delete holder.fields;
    }
    return out;
}

QStringList TQueryBuilder::FillOperatorList(int column)
{
    // Column 0 holds the headings and has no field to look up.
    if (column < 1 || column >= Criteria.ColumnCount())
        return {};
    TSQLTypeInfo type;
    if (!LoadCriteriaType(column, &type, true)) {
        DebugLog(QStringLiteral("Could not get the datatype of the field. Filling the list with defaults."));
        type = CharacterDefault();
    }
    // Stored with the field's text, even when it is the fallback: TypeForCriteria reuses it until
    // the field cell changes.
    SetCriteriaType(column, Criteria.Cell(column, 0).trimmed(), type);
    const QStringList operators = OperatorsForSearchable(type.searchable);
    // Happens for SQL_PRED_NONE, the one case for which OperatorsForSearchable returns nothing.
    if (operators.isEmpty()) {
        BoxRequest box;
        box.kind = BoxKind::Plain;
        box.text = QStringLiteral("This column cannot appear in the WHERE clause.");
        box.buttons = {QStringLiteral("OK")};
        ShowBox(box);
    }
    return operators;
}

void TQueryBuilder::SetCriteriaType(int column, const QString &field, const TSQLTypeInfo &info)
{
    // Column 0 would give slot -1, so columns outside 1 to kGridColumns - 1 are ignored.
    if (column < 1 || column >= kGridColumns)
        return;
    m_criteriaTypes[std::size_t(column - 1)] = TCriteriaType{field, info};
}

std::optional<TCriteriaType> TQueryBuilder::CriteriaType(int column) const
{
    // nullopt stands for a column out of range as well as for a slot not filled yet.
    if (column < 1 || column >= kGridColumns)
        return std::nullopt;
    return m_criteriaTypes[std::size_t(column - 1)];
}

QStringList TQueryBuilder::FieldList() const
{
    // The first item is a single blank, a choice that names no field. The others have the
    // alias.column form that LoadCriteriaType takes apart again.
    QStringList items{QStringLiteral(" ")};
    for (const TQueryTableBox *box : OpenBoxes()) {
        for (const QString &column : box->Columns)
            items << box->Alias + QLatin1Char('.') + column;
    }
    return items;
}

QStringList TQueryBuilder::CheckedFieldList() const
{
    QStringList items;
    // Same order as BuildSelectList, but unquoted and without the leading blank item of FieldList.
    for (const TQueryTableBox *box : OpenBoxes()) {
        for (const QString &column : box->CheckedColumns())
            items << box->Alias + QLatin1Char('.') + column;
    }
    return items;
}

QStringList TQueryBuilder::OperatorsForSearchable(int searchable)
{
    const QStringList character{QStringLiteral("Starts with"), QStringLiteral("Ends with"), QStringLiteral("Contains")};
    const QStringList basic{QStringLiteral("Equals"), QStringLiteral("Less than"), QStringLiteral("Less than or equals"),
                            QStringLiteral("Greater than"), QStringLiteral("Greater than or equals")};
    // In ODBC, SQL_PRED_CHAR allows a column in LIKE alone and SQL_PRED_BASIC in everything except
    // LIKE. SQL_SEARCHABLE, like any unknown value, gets both groups.
    switch (searchable) {
    case SQL_PRED_NONE:
        return {};
    case SQL_PRED_CHAR:
        return character;
    case SQL_PRED_BASIC:
        return basic;
    default:
        return basic + character;
    }
}

QStringList TQueryBuilder::FunctionNames()
{
    // BuildAggregateList writes a chosen name straight into the statement, so each must be a valid
    // SQL function name.
    return {QStringLiteral("AVG"), QStringLiteral("COUNT"), QStringLiteral("MAX"), QStringLiteral("MIN"),
            QStringLiteral("SUM")};
}

QString TQueryBuilder::OperatorSql(const QString &name)
{
    // The keys have to match the names from OperatorsForSearchable letter for letter. The three
    // text operators share " like " and differ by where ValueLiteral puts the "%".
    static const QHash<QString, QString> sql{
        {QStringLiteral("Equals"), QStringLiteral(" = ")},
        {QStringLiteral("Less than"), QStringLiteral(" < ")},
        {QStringLiteral("Less than or equals"), QStringLiteral(" <= ")},
        {QStringLiteral("Greater than"), QStringLiteral(" > ")},
        {QStringLiteral("Greater than or equals"), QStringLiteral(" >= ")},
        {QStringLiteral("Between"), QStringLiteral(" between ")},
        {QStringLiteral("Starts with"), QStringLiteral(" like ")},
        {QStringLiteral("Ends with"), QStringLiteral(" like ")},
        {QStringLiteral("Contains"), QStringLiteral(" like ")},
    };
    // A name that is not in the table is read as equality.
    return sql.value(name.trimmed(), QStringLiteral(" = "));
}
