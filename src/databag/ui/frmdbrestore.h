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
class QTableWidget;

// "Offline Restore": opens a backup container, shows its objects in restore
// order (included or not, target names editable, rows movable up and down)
// and restores them into the query window's database on a worker thread.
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

    QLineEdit *txtInputFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnOpen = nullptr;
    QTableWidget *grdOrder = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QCheckBox *chkDropTables = nullptr;
    QCheckBox *chkAbortOnError = nullptr;
    QLineEdit *txtTerminator = nullptr;
    QPlainTextEdit *txtPreScript = nullptr;
    QPlainTextEdit *txtPostScript = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void reject() override;

private:
    void Restore();
    void FillGrid();
    void ReadGrid();

    TCatalogContext m_context;
    std::unique_ptr<TDBRestoreRun> m_run;
    bool m_running = false;
};
