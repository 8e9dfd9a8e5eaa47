#pragma once
#include "assist/codetemplates.h"

#include <QDialog>
#include <QPointer>

class QPushButton;
class QTableWidget;
class QsciScintilla;
class TDirectDB;

// The "Code Template Editor" window. It owns the run's template list (loaded
// when it is created) and expands templates for the query windows; shown
// modally from Tools > Code Template.
class TfrmCodeTemplate : public QDialog
{
    Q_OBJECT
public:
    // `folder` empty: "CodeTemplates" in the data folder.
    explicit TfrmCodeTemplate(QWidget *owner = nullptr, const QString &folder = QString());

    QTableWidget *grdTemplates = nullptr;
    QsciScintilla *txtPreview = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnClose = nullptr;

    const TCodeTemplateList &Templates() const { return m_list; }
    QString ExpandTemplate(const QString &word, const TDirectDB *connection) const;

    // The commands of the buttons. New and Edit open the editor dialog
    // (tests reach it through its object name while it is shown).
    void btnNewClick();
    void btnEditClick();
    void btnRemoveClick();
    // Saves a template from the editor dialog: a new one whose shortcut is
    // taken asks before replacing that template; a failed write is shown and
    // changes nothing. True when saved.
    bool SaveTemplate(const TCodeTemplateHolder &holder, bool isNew);

    // Fills the grid from the list and shows the selected row's code.
    void FillGrid(int selectRow = 0);
    void UpdatePreview();

private:
    void FormCreate();

    TCodeTemplateList m_list;
};

extern QPointer<TfrmCodeTemplate> frmCodeTemplate;
