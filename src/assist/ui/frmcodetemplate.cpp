/*
 * Shows the templates in a grid with a read-only preview and carries out New, Edit and Remove. The
 * grid's rows match the indexes of m_list, so a row number serves directly as a list index. A
 * change goes to m_list first, and the grid is refilled only if that succeeded. Construction also
 * loads the templates and fills the shared variable list, if that exists by then.
 */
#include "assist/ui/frmcodetemplate.h"
#include "assist/ui/frmcodetemplateeditor.h"
#include "assist/ui/frmtemplatevariables.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

QPointer<TfrmCodeTemplate> frmCodeTemplate;

TfrmCodeTemplate::TfrmCodeTemplate(QWidget *owner, const QString &folder) : QDialog(owner), m_list(folder)
{
    setObjectName(QStringLiteral("frmCodeTemplate"));
    setWindowTitle(QStringLiteral("Code Template Editor"));
    resize(560, 440);
    auto *root = new QVBoxLayout(this);
    grdTemplates = new QTableWidget(0, 2, this);
    grdTemplates->setObjectName(QStringLiteral("grdTemplates"));
    grdTemplates->setHorizontalHeaderLabels({QStringLiteral("Template Shortcut"), QStringLiteral("Description")});
    grdTemplates->verticalHeader()->hide();
    grdTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTemplates->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
    grdTemplates->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(grdTemplates, 1);
    root->addWidget(new QLabel(QStringLiteral("Preview:"), this));
    txtPreview = new QsciScintilla(this);
    txtPreview->setObjectName(QStringLiteral("txtPreview"));
    root->addWidget(txtPreview, 1);
    auto *buttons = new QHBoxLayout;
    auto button = [&](QPushButton *&b, const char *name, const char *caption) {
        b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a dialog are auto-default unless told otherwise, and Enter pressed in the
        // grid would then click one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(btnNew, "btnNew", "&New...");
    button(btnEdit, "btnEdit", "&Edit");
    button(btnRemove, "btnRemove", "&Remove");
    buttons->addStretch(1);
    button(btnClose, "btnClose", "&Close");
    root->addLayout(buttons);
    connect(btnNew, &QPushButton::clicked, this, &TfrmCodeTemplate::btnNewClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmCodeTemplate::btnEditClick);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmCodeTemplate::btnRemoveClick);
    // Closing has nothing to save or undo, since each command writes its change at once.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdTemplates, &QTableWidget::cellDoubleClicked, this, [this](int, int) { btnEditClick(); });
    connect(grdTemplates, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { UpdatePreview(); });
    // Comes last because it uses the grid and the preview built above.
    FormCreate();
}

void TfrmCodeTemplate::FormCreate()
{
    ApplyEditorSettings(txtPreview);
    txtPreview->setReadOnly(true);
    grdTemplates->setColumnWidth(0, grdTemplates->width() * 40 / 100);
    // A template that cannot be loaded does not keep the window from opening; its reason goes to
    // the debug log and the others are listed.
    QStringList skipped;
    m_list.LoadTemplates(&skipped);
    for (const QString &reason : skipped)
        DebugLog(QStringLiteral("Code template skipped: ") + reason);
    FillGrid(0);
    // The application-wide pick list holds the variables, and one empty row.
    if (frmTemplateVariables) {
        frmTemplateVariables->ClearList();
        frmTemplateVariables->SetRowCount(TemplateVariables().size() + 1);
        for (int i = 0; i < TemplateVariables().size(); ++i)
            frmTemplateVariables->SetRow(i, TemplateVariables().at(i).name, TemplateVariables().at(i).description);
    }
}

QString TfrmCodeTemplate::ExpandTemplate(const QString &word, const TDirectDB *connection) const
{
    return m_list.ExpandTemplate(word, connection);
}

void TfrmCodeTemplate::FillGrid(int selectRow)
{
    // Filling the grid and setting the current cell would emit currentCellChanged and run
    // UpdatePreview on a half-filled grid. The signals are held back, and the preview is updated
    // once at the end.
    const QSignalBlocker block(grdTemplates);
    grdTemplates->setRowCount(m_list.Count());
    for (int i = 0; i < m_list.Count(); ++i) {
        const TCodeTemplateHolder &t = m_list.Templates().at(i);
        grdTemplates->setItem(i, 0, new QTableWidgetItem(t.shortcut));
        grdTemplates->setItem(i, 1, new QTableWidgetItem(t.description));
    }
    // The row is clamped into the list: with 3 templates, 3 becomes 2 and -1 becomes 0. An empty
    // list is left out because its upper bound would be -1, below the lower one.
    if (m_list.Count() > 0)
        grdTemplates->setCurrentCell(qBound(0, selectRow, m_list.Count() - 1), 0);
    UpdatePreview();
}

void TfrmCodeTemplate::UpdatePreview()
{
    const int row = grdTemplates->currentRow();
    txtPreview->setReadOnly(false);
    // An empty grid has the current row -1, which clears the preview instead of indexing the list.
    txtPreview->setText(row >= 0 && row < m_list.Count() ? m_list.Templates().at(row).code : QString());
    txtPreview->setReadOnly(true);
}

bool TfrmCodeTemplate::SaveTemplate(const TCodeTemplateHolder &holder, bool isNew)
{
    // Only a new template can collide with another one. An edited template finds itself under its
    // shortcut, which the dialog keeps locked, so asking would make no sense.
    if (isNew && m_list.IndexOf(holder.shortcut) >= 0
        && !AskYesNo(QStringLiteral("A template with the shortcut \"%1\" exists already. Would you like to "
                                    "replace it?")
                         .arg(holder.shortcut)))
        return false;
    QString error;
    if (!m_list.Save(holder, &error)) {
        ShowError(error);
        return false;
    }
    // The row is looked up by shortcut after saving, as neither the old row nor the last one need
    // be the template's place.
    FillGrid(m_list.IndexOf(holder.shortcut));
    return true;
}

void TfrmCodeTemplate::btnNewClick()
{
    TfrmCodeTemplateEditor editor(this);
    // The empty shortcut leaves the shortcut field open for typing in the dialog.
    TCodeTemplateHolder holder;
    if (editor.Edit(holder))
        SaveTemplate(holder, true);
}

void TfrmCodeTemplate::btnEditClick()
{
    const int row = grdTemplates->currentRow();
    if (row < 0 || row >= m_list.Count())
        return;
    TfrmCodeTemplateEditor editor(this);
    // A copy, so the dialog's changes reach the list only through SaveTemplate and a failed write
    // leaves the listed template as it was.
    TCodeTemplateHolder holder = m_list.Templates().at(row);
    if (editor.Edit(holder))
        SaveTemplate(holder, false);
}

void TfrmCodeTemplate::btnRemoveClick()
{
    const int row = grdTemplates->currentRow();
    if (row < 0 || row >= m_list.Count())
        return;
    if (!AskYesNo(QStringLiteral("This will permanently delete the selected template. Are you sure?")))
        return;
    QString error;
    if (!m_list.Remove(row, &error)) {
        ShowError(error);
        return;
    }
    // The same row number selects the template that moved up: after removing row 2 of 5, the
    // former row 3 is selected. After removing the last row, 4, the clamp gives 3.
    FillGrid(row);
}
