// The code template editor keeps a template being written from a stray Esc
// or close button: driven with keys and clicks where the focus is.
#include "boxes.h"
#include "userkeys.h"
#include "assist/ui/frmcodetemplateeditor.h"

TEST(CodeTemplateEditorWindow, EscAndTheCloseButtonAskOnceSomethingWasEntered)
{
    BoxRecorder boxes;
    uitest::ExpectAsksBeforeDiscarding([] { return new TfrmCodeTemplateEditor; }, uitest::TypeIntoFirstTextBox, boxes);
}
