#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TDBTableCollection;
class TDBProcCollection;
struct TCatPrint;

// The catalog print wizard: what the catalog report prints, the title page
// texts, and which tables, views and procedures (their print flags are
// flipped at once on the catalog objects and stay with the catalog).
class TfrmPrintWiz : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintWiz(QWidget *parent = nullptr);

    // Fills the controls from `choices`, runs the dialog; true on Finish
    // (the choices are then copied back).
    bool Execute(TCatPrint *choices, TDBTableCollection *tables, TDBProcCollection *procedures);

    QStackedWidget *pgcWizard;
    QWidget *tbSelect;
    QWidget *tbTitle;
    QWidget *tbPickEntity;
    QWidget *tbSummary;
    QCheckBox *chkPrintTables;
    QCheckBox *chkTabColumns;
    QCheckBox *chkTabIndex;
    QCheckBox *chkPrintViews;
    QCheckBox *chkViewColumns;
    QCheckBox *chkStoredProcs;
    QCheckBox *chkDataTypes;
    QCheckBox *chkPrintTitle;
    QCheckBox *chkSortColumns;
    QCheckBox *chkNewPage;
    QCheckBox *chkPrintSummary;
    QLineEdit *txtCompanyName;
    QPlainTextEdit *txtRemarks;
    QLabel *lblEntity;
    QListWidget *lstAvailable;
    QListWidget *lstSelected;
    QPushButton *btnSelectOne;
    QPushButton *btnSelectAll;
    QPushButton *btnUnSelectAll;
    QPushButton *btnUnSelectOne;
    QPlainTextEdit *txtSummary;
    QPushButton *btnCancel;
    QPushButton *btnBack;
    QPushButton *btnNext;
    QPushButton *btnFinish;

    int EntityKind() const { return m_kind; }

    void btnNextClick();
    void btnBackClick();
    void btnSelectOneClick();
    void btnUnSelectOneClick();
    void btnSelectAllClick();
    void btnUnSelectAllClick();
    void chkPrintTablesClick();
    void chkPrintViewsClick();
    void btnFinishClick();
    void FillEntityLists(int kind);
    void FillSummary();

private:
    void MovePage(bool forward);
    void ShowEntityPage(int kind);
    void ShowSummaryPage();
    void Toggle(QListWidgetItem *item);
    void MoveOne(QListWidget *from);
    void MoveAll(QListWidget *from);

    TCatPrint *m_choices = nullptr;
    TDBTableCollection *m_tables = nullptr;
    TDBProcCollection *m_procedures = nullptr;
    int m_kind = 0;
};
