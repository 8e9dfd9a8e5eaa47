#pragma once
#include <QDialog>

#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTabWidget;
class QsciScintilla;
class SPThreadTwo;
class TDBPlugin;
class TDBProcCollection;
class TDBProcs;
class TDirectDB;
class TProcedureCall;
struct TProcedureResult;

// "Stored Procedure Wizard": the parameters of one procedure in `grdMain`
// (values typed in the value column of input rows, returned values in red),
// the call text in `txtQuery` and the first result set in `grdResult`. The
// call runs on a worker; until its message 3037 arrives Execute is disabled
// and Close waits for it.
class TfrmSPWizard : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSPWizard(QWidget *owner);
    ~TfrmSPWizard() override;

    // Shows the wizard modally for the procedure `owner`.`name` of
    // `procedures`; an unknown procedure gives "Procedure name is not found".
    void doModal(const QString &owner, const QString &name, TDirectDB *connection, TDBPlugin *plugin,
                 TDBProcCollection *procedures);
    // The same call without the window, as the server-output capture makes
    // it; `grid` (optional) receives the rows. False only without procedure.
    static bool runSilently(TDirectDB *connection, TDBProcs *procedure, QTableWidget *grid);

    // Opens the window for `procedure` without a modal loop (doModal uses it).
    void Open(TDirectDB *connection, TDBPlugin *plugin, TDBProcs *procedure);
    bool CallRunning() const { return m_running; }

    void btnExecuteClick();
    void CopyNametoClipboard1Click();
    void CopyToClipboard1Click();
    void Zoom1Click();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void reject() override;

private:
    void BuildForm();
    void FillGrid();
    void LayoutParameterGrid();
    void OnCallFinished(int status);
    void ShowResults(const TProcedureResult &result);
    void SetRunning(bool running);
    int CurrentEntry() const;

    QLabel *lblName = nullptr;
    QTableWidget *grdMain = nullptr;
    QTabWidget *pgcMain = nullptr;
    QsciScintilla *txtQuery = nullptr;
    QTableWidget *grdResult = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnExecute = nullptr;
    QStatusBar *stbMain = nullptr;
    QMenu *ppmGrid = nullptr;

    TDirectDB *m_connection = nullptr;
    TDBPlugin *m_plugin = nullptr;
    std::unique_ptr<TProcedureCall> m_call;
    std::unique_ptr<SPThreadTwo> m_task;
    bool m_running = false;
    bool m_closePending = false;
    bool m_filling = false;
};
