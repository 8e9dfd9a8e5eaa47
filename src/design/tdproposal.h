#pragma once
#include "design/tdfieldinfo.h"

#include <QList>
#include <QString>

class TDirectDB;

// The rules the wizard proposes for the columns of one table, read from the
// catalog: every column random data, never NULL, token number "1", size
// limit precision + scale - 1, decimals allowed where the type has them; a
// numeric column the database fills itself auto-numbered (formatted data);
// a column unique on its own (one-column unique index or primary key) a
// formatted sequence with the unique flag, a character one a numeric key
// from "1", a date or time one days from today (50 values a day at times
// of day where the column keeps a time); a foreign-key column reads its parent's column, keeping its
// unique flag. `error` names a table whose columns could not be read (the
// list then is empty).
QList<TTDFieldInfo> ProposeTestDataRules(TDirectDB *db, const QString &owner, const QString &name,
                                         QString *error);

// Whether numbers of an SQL type may carry a fraction: every type but
// TINYINT, BIGINT, INTEGER and SMALLINT.
bool TestDataAllowsDecimals(int sqlType);

// The table as a run names it: owner and name quoted part by part when there
// is an owner, so that a dot inside either stays part of it.
QString TestDataTableText(const TDirectDB *db, const QString &owner, const QString &name);
