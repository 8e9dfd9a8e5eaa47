#pragma once
// The column names of a new table that copies the columns of another: each
// name as it is, changed only where the target cannot take it.
#include <QString>
#include <QStringList>

struct TTargetColumnRules {
    // The target's letter case (1 upper, 2 lower, others leave it); applied
    // only where the target has no identifier quote, since a quoted name
    // keeps its case.
    int identifierCase = 0;
    bool quoted = true;
    int maxLength = 0; // 0: no limit
};

// The target names of `names`, in their order. A name longer than the
// limit is cut to it, and numbered with its position when the cut name is
// taken by another column; `changes` (may be null) gets one line per name
// that was changed ("a" -> "b").
QStringList TargetColumnNames(const QStringList &names, const TTargetColumnRules &rules,
                              QStringList *changes = nullptr);

// The text a run shows for the changed names (empty for none).
QString TargetColumnNamesNotice(const QStringList &changes, int maxLength);
