#pragma once
#include "databag/databagexportrun.h"

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TDataBag;
class TDirectDB;
struct TTableName;

// "DataBag Export Wizard": loads one DataBag into a new table (created from
// an editable CREATE TABLE script) or an existing table whose columns match,
// with optional SQL scripts before and after. The summary shows the task
// script of these steps; Finish runs them on a worker thread.
class TfrmDataBagExport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataBagExport(QWidget *owner = nullptr);
    ~TfrmDataBagExport() override;

    // Opens the bag and shows the wizard modally; `connection` (when
    // connected) is the target and stays the caller's.
    void Execute(TDirectDB *connection, const QString &path);

    void ProposeTableName();
    void ToggleConnection();
    void PrepareCreateScript();
    void FillTableList();
    bool BuildSummary();
    void MovePage(bool forward);
    bool RunCreateScript();
    bool CheckTargetTable();
    const TDataBagExportPlan &Plan() const { return m_plan; }

    QStackedWidget *pgcMain = nullptr;
    QWidget *tbConnection = nullptr;
    QWidget *tbCreateTableScript = nullptr;
    QWidget *tbSelectTables = nullptr;
    QWidget *tbPrePostQuery = nullptr;
    QWidget *tbSummary = nullptr;
    QPushButton *btnConnect = nullptr;
    QRadioButton *rdbNewTable = nullptr;
    QRadioButton *rdbExistingTable = nullptr;
    QLineEdit *txtNewTableName = nullptr;
    QLineEdit *txtNewTableOwner = nullptr;
    QPlainTextEdit *txtCreateTableScript = nullptr;
    QListWidget *lstTables = nullptr;
    QPlainTextEdit *txtPreScript = nullptr;
    QPlainTextEdit *txtPostScript = nullptr;
    QPlainTextEdit *txtSummary = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *pgbMain = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnFinish = nullptr;

protected:
    bool event(QEvent *event) override;
    void reject() override;

private:
    void btnFinishClick();
    void btnCloseClick();
    TDirectDB *Target() const;
    // The bag's table and the target table, owner and name apart.
    TTableName BagTable() const;
    TTableName TargetTable() const;
    TDataBagExportPlan PlanFor(TDirectDB *target) const;
    // Tells why the load's script cannot carry a name or login; true then.
    bool RefusedForTheScript();
    void ReleaseOwnedConnection();

    std::unique_ptr<TDataBag> m_bag;
    QString m_path;
    TDirectDB *m_given = nullptr;
    std::unique_ptr<TDirectDB> m_owned;
    TDataBagExportPlan m_plan;
    bool m_running = false;
};
