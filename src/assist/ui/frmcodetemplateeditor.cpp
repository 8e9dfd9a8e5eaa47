/*
 * Edits one template in a modal dialog and hands the result back without storing it, which is left
 * to the caller. Edit loads the fields, runs the dialog and copies them back only after Save, so a
 * cancelled edit leaves the caller's template alone. Shortcuts are checked twice: character by
 * character while typing, and as a whole on Save.
 */
#include "assist/ui/frmcodetemplateeditor.h"
#include "assist/ui/frmtemplatevariables.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/ui/wizardkeys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <Qsci/qsciscintilla.h>

namespace {
// Refuses any input holding a character a shortcut may not hold, so typing
// or pasting one changes nothing.
class ShortcutValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        for (QChar c : input) {
            if (TCodeTemplateList::IsRefusedShortcutChar(c))
                return Invalid;
        }
        // An empty field passes too, so the user can clear it while typing; btnSaveClick refuses
        // it in the end.
        return Acceptable;
    }
};
} // namespace

TfrmCodeTemplateEditor::TfrmCodeTemplateEditor(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmCodeTemplateEditor"));
    setWindowTitle(QStringLiteral("Code Template"));
    resize(520, 380);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Shortcut:"), this), 0, 0);
    edtShortcut = new QLineEdit(this);
    edtShortcut->setObjectName(QStringLiteral("edtShortcut"));
    // The line edit is the validator's parent and deletes it along with itself.
    edtShortcut->setValidator(new ShortcutValidator(edtShortcut));
    grid->addWidget(edtShortcut, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0);
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    grid->addWidget(edtDescription, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Code:"), this), 2, 0, Qt::AlignTop);
    txtCode = new QsciScintilla(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    ApplyEditorSettings(txtCode);
    grid->addWidget(txtCode, 2, 1);
    auto *buttons = new QHBoxLayout;
    btnInsertVariable = new QPushButton(QStringLiteral("&Insert Variable"), this);
    btnInsertVariable->setObjectName(QStringLiteral("btnInsertVariable"));
    // Left auto-default, this first button would be the one Enter presses from a text field; with
    // it off, Save comes first.
    btnInsertVariable->setAutoDefault(false);
    buttons->addWidget(btnInsertVariable);
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("&Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(btnSave, &QPushButton::clicked, this, &TfrmCodeTemplateEditor::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnInsertVariable, &QPushButton::clicked, this, &TfrmCodeTemplateEditor::btnInsertVariableClick);
}

void TfrmCodeTemplateEditor::Load(const TCodeTemplateHolder &holder)
{
    edtShortcut->setText(holder.shortcut);
    // An existing template keeps its shortcut. SaveTemplate does not ask before replacing when a
    // template was edited, so a changed shortcut could overwrite another template without a
    // question.
    edtShortcut->setReadOnly(!holder.shortcut.isEmpty());
    edtDescription->setText(holder.description);
    txtCode->setText(holder.code);
}

TCodeTemplateHolder TfrmCodeTemplateEditor::Fields() const
{
    // The values are given in the order of the holder's members, so reordering those would mix up
    // the texts here.
    return TCodeTemplateHolder{edtShortcut->text(), edtDescription->text(), txtCode->text()};
}

bool TfrmCodeTemplateEditor::Edit(TCodeTemplateHolder &holder)
{
    Load(holder);
    if (exec() != QDialog::Accepted)
        return false;
    holder = Fields();
    return true;
}

void TfrmCodeTemplateEditor::btnSaveClick()
{
    // Catches what the validator cannot judge from single characters: an empty shortcut, "." and
    // "..". Returning without accept() keeps the dialog open with all that was typed.
    if (!TCodeTemplateList::IsValidShortcut(edtShortcut->text())) {
        ShowError(QStringLiteral("Please enter a shortcut for the template. A shortcut is one word and may not be "
                                 "\".\" or \"..\"."));
        edtShortcut->setFocus();
        return;
    }
    accept();
}

void TfrmCodeTemplateEditor::btnInsertVariableClick()
{
    if (!frmTemplateVariables)
        return;
    // The point (0, height) is the button's lower left corner, so the list opens directly beneath
    // it.
    frmTemplateVariables->move(btnInsertVariable->mapToGlobal(QPoint(0, btnInsertVariable->height())));
    const QString picked = frmTemplateVariables->PickModal();
    // An empty pick is dropped, as replacing with it would delete the code selected in the editor.
    if (!picked.isEmpty())
        txtCode->replaceSelectedText(picked);
}
