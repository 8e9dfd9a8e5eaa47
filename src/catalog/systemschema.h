#pragma once
#include <QString>

// Whether an owner is one of the DBMS's own schemas (PostgreSQL's catalog,
// information schema, TOAST and temporary schemas): what they hold comes with
// the database itself, so lists show the user's objects first and copies
// never try to create it.
bool IsSystemSchema(const QString &owner);
