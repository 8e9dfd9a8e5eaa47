#pragma once
#include <QString>

// What the result grids need to know of a statement's FROM clause.
struct TSelectShape {
    bool hasSelect = false; // a "select" keyword outside strings and comments
    bool hasSetOperator = false; // UNION, INTERSECT or EXCEPT at the top level
    // The top-level FROM clause of the first select, whitespace runs made one
    // blank, comments left out; empty when there is none.
    QString fromClause;
};

TSelectShape AnalyseSelect(const QString &statement);

// A select of one table: a "select" keyword, no set operator, and a non-empty
// FROM clause with no comma and no join.
bool IsSingleTableStatement(const QString &statement);
