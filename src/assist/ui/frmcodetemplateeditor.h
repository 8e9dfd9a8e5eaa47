#pragma once
#include "assist/codetemplates.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QsciScintilla;

// The dialog that edits one code template: shortcut, description and code.
// The shortcut of an existing template cannot be changed; the characters a
// shortcut may not hold are refused as typed or pasted.
class TfrmCodeTemplateEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCodeTemplateEditor(QWidget *owner = nullptr);

    QLineEdit *edtShortcut = nullptr;
    QLineEdit *edtDescription = nullptr;
    QsciScintilla *txtCode = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnInsertVariable = nullptr;

    // Shows the template modally; on Save copies the fields back and returns
    // true, on Cancel leaves it unchanged and returns false.
    bool Edit(TCodeTemplateHolder &holder);
    // Fills the fields from the template (as Edit does before it shows them).
    void Load(const TCodeTemplateHolder &holder);
    TCodeTemplateHolder Fields() const;

    void btnSaveClick();
    void btnInsertVariableClick();
};
