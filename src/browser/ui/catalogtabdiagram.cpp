// The relationship diagram of the Catalog tab: shown for a table's "Manage
// Relationship" node, centred on that table.
#include "browser/ui/catalogtab.h"
#include "browser/catalogtabhost.h"

#include "design/ui/relationdiagramview.h"
#include "dbaccess/directdb.h"

#include <QVBoxLayout>

void TCatalogTab::ShowRelationDiagram(TDBTable *table)
{
    if (!pnlRelations || !table || !Connection())
        return;
    if (!relationDiagram) {
        if (!pnlRelations->layout()) {
            auto *layout = new QVBoxLayout(pnlRelations);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        relationDiagram = new TRelationDiagramView(pnlRelations);
        pnlRelations->layout()->addWidget(relationDiagram);
        relationDiagram->catalogChanged = [this] { catalogChanged = true; };
    }
    // The boxes come from the keys: parents and dependent tables.
    LoadTableKeys(table);
    relationDiagram->SetContext(Connection(), Plugin(), &TableList);
    relationDiagram->LayoutFor(table);
}
