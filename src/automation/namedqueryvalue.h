#pragma once
#include <QString>

#include <functional>

class TDirectDB;

// An open connection of the program to a data source with a user, or none.
using TConnectionFinder = std::function<TDirectDB *(const QString &dataSource, const QString &user)>;

// The value of qzsFunc_RunNQ: the named query `name` (file "<name>.nsql" of
// the named-query folder) run for its first column, each value written as a
// literal of the caller's connection. It runs on an open connection that
// `find` gives for the query's data source and user, else on a connection of
// its own opened without dialogs and closed afterwards. False with the
// error line of the call otherwise.
bool RunNamedQueryValue(const QString &name, TDirectDB *caller, const TConnectionFinder &find, QString *value,
                        QString *error);
