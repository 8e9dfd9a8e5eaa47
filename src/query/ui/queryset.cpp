/*
 * Frees a page's stored result grids, on request or with the page; clearing the list afterwards
 * prevents a second delete.
 */
#include "query/ui/queryset.h"

#include "results/ui/virtualstringgrid.h"

TQuerySet::TQuerySet(const QString &fileName)
    : fileName(fileName)
{
}

TQuerySet::~TQuerySet()
{
    FreeStoredGrids();
}

void TQuerySet::FreeStoredGrids()
{
    qDeleteAll(storedGrids);
    storedGrids.clear();
}
