// Helpers the parts of the Catalog tab (catalogtab*.cpp) share.
#pragma once

#include "browser/catalogloader.h"
#include "browser/catalogtreemodel.h"

#include <QIcon>

class TCatalogTab;

namespace CatalogTabParts {

// The tree's and the detail lists' icon of a CatalogFill icon index.
QIcon IconFor(int index);
bool IsTableKind(TCatalogNodeKind k);
// The loader over the tab's connection and its table and procedure lists.
TCatalogLoader LoaderOf(TCatalogTab *w);

} // namespace CatalogTabParts

using CatalogTabParts::IconFor;
using CatalogTabParts::IsTableKind;
using CatalogTabParts::LoaderOf;
