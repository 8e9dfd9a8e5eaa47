#pragma once
#include "design/tdfieldinfo.h"

#include <QList>
#include <QString>

class TDirectDB;

// The rules the wizard proposes for the columns of one table, read from the
// catalog: an auto-increment or integer key column gets a formatted
// sequence (auto-numbered when the database fills it), a character key a
// numeric formatted key starting at "1", a foreign-key column reads its
// parent's key, every other column random data. `error` names a table
// whose columns could not be read (the list then is empty).
QList<TTDFieldInfo> ProposeTestDataRules(TDirectDB *db, const QString &owner, const QString &name,
                                         QString *error);

// The table as a run names it: owner and name quoted part by part when there
// is an owner, so that a dot inside either stays part of it.
QString TestDataTableText(const TDirectDB *db, const QString &owner, const QString &name);
