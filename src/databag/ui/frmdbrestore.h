#pragma once
#include "databag/dbrestorerun.h"
#include "query/querytools.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// "Offline Restore": opens a backup container, tells where it came from,
// shows its objects in restore order (chosen by kind or one by one, target
// names editable, rows movable up and down, each object's script viewable;
// for a backup of another DBMS each table's CREATE script can be confirmed
// or edited) and restores them into the query window's database on a worker
// thread, with Stop.
class TfrmDBRestore : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBRestore(QWidget *owner = nullptr);
    ~TfrmDBRestore() override;

    int Execute(const TCatalogContext &context);
    // Reads the container named in the edit and fills the order grid; false
    // (after telling the user) when it cannot be read.
    bool OpenContainer();
    void MoveRow(int delta);
    // Every row whose kind's box is checked is included, every other not.
    void ApplyKindBoxes();
    // "Restore all objects in the database" takes every object of a chosen
    // kind and locks the picks; "Let me pick ..." unlocks them.
    void ApplySelectionCriteria();
    void SelectAll();
    void ToggleSelection();
    // Shows the selected row's script in the script window.
    void ViewScript();
    bool IsSameDbms() const { return m_sameDbms; }
    // The target database as the summary names it: data source, database
    // and DBMS of the connection the restore runs on.
    static QString TargetText(TDirectDB *db);

    QLineEdit *txtInputFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnOpen = nullptr;
    QLabel *lblCreatedOn = nullptr;
    QLabel *lblObjectCount = nullptr;
    QLabel *lblSourceRdbms = nullptr;
    QLabel *lblTargetRdbms = nullptr;
    QLabel *lblWarning = nullptr;
    QCheckBox *chkTables = nullptr;
    QCheckBox *chkViews = nullptr;
    QCheckBox *chkStoredProcs = nullptr;
    QCheckBox *chkTriggers = nullptr;
    QRadioButton *rdbAllObjects = nullptr;
    QRadioButton *rdbSelectiveObjects = nullptr;
    QTableWidget *grdOrder = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnViewScript = nullptr;
    QLineEdit *txtTargetTableName = nullptr;
    QPlainTextEdit *txtTargetTableScript = nullptr;
    QCheckBox *chkDropExistingTable = nullptr;
    QCheckBox *chkAbortOnError = nullptr;
    QLineEdit *txtTerminator = nullptr;
    QPlainTextEdit *txtPreScript = nullptr;
    QPlainTextEdit *txtPostScript = nullptr;
    QLabel *lblSummary = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void reject() override;

private:
    void btnRestoreClick();
    void Restore();
    void FillGrid();
    // The summary: the target database, and what a backup of another kind
    // of database does not carry.
    void ShowSummary();
    void ReadGrid();
    QCheckBox *KindBox(char kind) const;
    // The table design editor follows the selected row.
    void ShowTableDesign();
    void TargetNameTyped();
    void ScriptTyped();

    TCatalogContext m_context;
    std::unique_ptr<TDBRestoreRun> m_run;
    bool m_running = false;
    bool m_sameDbms = false;
    bool m_loadingDesign = false;
    int m_designRow = -1;
    QString m_shownScript; // the design script as the window last showed it
};
