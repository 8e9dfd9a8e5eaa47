#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The file names of the DataBags of many tables written into one folder,
// one per (owner, name) in the same order: the table's name made safe for
// a file name, with ".dbag". A name that two tables of different owners
// share becomes owner + "." + name for each of them, so that no table's
// bag replaces another's.
QStringList DataBagFileNames(const QList<QPair<QString, QString>> &tables);
