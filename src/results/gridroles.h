#pragma once
#include <Qt>

// Item-data roles that the grids of the query window share, so that one cell
// painter draws result grids and the catalog grid alike. A model answers them
// through headerData(section, Qt::Horizontal, role) for its column headers.
namespace GridRoles {
enum : int {
    // int: 0 not sorted, 1 ascending, 2 descending.
    SortStateRole = Qt::UserRole + 40,
    // bool: the column has drill-down targets.
    HasDrillDownRole,
    // int: the number of child keys of the column (drill-down to dependent rows).
    ChildKeyCountRole,
    // int: the store column a visible column shows (hidden columns skipped).
    DataColumnRole,
    // bool, per cell: the cell holds only the first part of a value the fill
    // cut at its limit.
    CutRole,
    // bool, per cell: the cell holds a NULL (drawn in a style of its own, so
    // that it never looks like the text 'NULL' or an empty text).
    NullRole,
};
}
