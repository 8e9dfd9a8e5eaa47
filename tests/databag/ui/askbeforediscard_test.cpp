// The DataBag, backup and restore windows keep what was entered from a stray
// Esc or close button: driven with keys and clicks where the focus is.
#include "boxes.h"
#include "userkeys.h"
#include "databag/ui/frmdatabagcreator.h"
#include "databag/ui/frmdatabagsexporter.h"
#include "databag/ui/frmdbbackup.h"
#include "databag/ui/frmdbrestore.h"

TEST(DataBagWindows, EscAndTheCloseButtonAskOnceSomethingWasEntered)
{
    BoxRecorder boxes;
    const struct {
        const char *name;
        std::function<QDialog *()> make;
    } cases[] = {
        {"DataBag creator", [] { return new TfrmDataBagCreator; }},
        {"DataBag exporter", [] { return new TfrmDataBagsExporter; }},
        {"backup", [] { return new TfrmDBBackup; }},
        {"restore", [] { return new TfrmDBRestore; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uitest::ExpectAsksBeforeDiscarding(c.make, uitest::TypeIntoFirstTextBox, boxes);
    }
}
