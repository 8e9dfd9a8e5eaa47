#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDirectDB;
struct TDBTableHolder;
struct TDBFields;

// The WHERE clause of the browse-data filter, built from criteria without a
// window. Each criterion is one column of the filter grid: a field name, an
// operator name and its values (OR-ed); criteria are AND-ed.
struct TFilterCriterion {
    QString field;
    QString op;
    QStringList values;
};

// The operators offered in the list, in their order, for a type's SEARCHABLE
// value (0 none, 1 LIKE only, 2 all but LIKE, anything else all eight).
QStringList FilterOperatorsFor(int searchable);
// What an operator name adds: the clause text, and what goes before and
// after the value besides the literal prefix and suffix.
struct TFilterOperator {
    QString clause;
    QString before;
    QString after;
};
TFilterOperator FilterOperator(const QString &name);

// The table's column of that exact name; null for a blank name or none.
TDBFields *FindFilterColumn(const TDBTableHolder *holder, const QString &name);

// Builds the clause: criteria up to the first one with a blank field name;
// a criterion without any non-blank value adds nothing. Names are quoted
// where needed; values are written with single quotes doubled between the
// literal prefix and suffix of the column's type. `criteria` gets the number
// of criteria gone through, `typeMissing` true when a column's type record
// was not found (its terms get no prefix or suffix). Empty when no term.
QString BuildFilterWhereClause(TDirectDB *db, const TDBTableHolder *holder, const QList<TFilterCriterion> &list,
                               int *criteria, bool *typeMissing);
