// The relationship diagram of the Catalog tab: shown for a table's "Manage
// Relationship" node, centred on that table.
#include "query/ui/frmwork.h"

#include "design/ui/relationdiagramview.h"
#include "dbaccess/directdb.h"

#include <QVBoxLayout>

void TfrmWork::ShowRelationDiagram(TDBTable *table)
{
    if (!pnlRelations || !table || !connection)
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
    relationDiagram->SetContext(connection.get(), plugin, &TableList);
    relationDiagram->LayoutFor(table);
}
