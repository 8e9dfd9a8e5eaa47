#pragma once
#include "app/cmdline.h"
#include "app/ui/imainframe.h"

#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QAction;
class QListWidget;
class QMenu;
class TNamedQueryList;
class QTabWidget;
class QDockWidget;

// The multiple-document main window: every query window is one of its
// sub-windows; menu commands act on the active one.
class TMainForm : public QMainWindow, public IMainFrame
{
    Q_OBJECT
public:
    // `arguments` is the command line, index 0 the program.
    explicit TMainForm(const QStringList &arguments, QWidget *parent = nullptr);
    ~TMainForm() override;

    QWidget *FrameWidget() override { return this; }
    QMdiArea *MdiArea() const override { return m_mdiArea; }
    QAction *MenuAction(const QString &objectName) const override;
    void AddRecentFile(const QString &fileName) override;
    const TCommandLineOptions &CommandLineOptions() const { return m_commandLineOptions; }
    bool OpenQueryWindowAtStart() const { return m_openQueryWindowAtStart; }

    // Text of the first "xtraHelp_*" file of the program folder: mode 0 the
    // file name, mode 1 the caption made from it, any other mode "".
    QString FindExtraHelp(int mode) const;

    // Enables the entries that need a query window exactly when one is open.
    void ActiveFormChanged();

    // The exit code the program ends with (batch runs set it).
    int ExitCode() const { return m_exitCode; }
    void SetExitCode(int code) { m_exitCode = code; }

    // Runs once, 500 ms after the loop started: the batch tasks of the command
    // line, then either the end of the program or the first query window.
    void tmrMainTimer();
    // The first tick's check of the delivered ODBC drivers: wrong library
    // paths, then the offer to register them unless they count as registered.
    void OfferDriverRegistration();
    // The driver installer window, modal; afterwards the drivers count as
    // registered.
    void ShowDriverInstaller();

    // Closes every query window as its own close does, after asking each
    // window's questions first: a No (or a box closed without an answer) to
    // any of them keeps the program open with every window. False when a
    // window stays open.
    bool CloseQueryWindows();

    // ---- the named-queries panel --------------------------------------------
    // Shows and fills the panel while named queries exist, else hides it
    // (also the handler of message 3048).
    void ShowNamedQueriesPanel();
    void FillNamedQueryList();
    // The selected entry's file name (with ".nsql"); empty when none.
    QString SelectedNamedQuery() const;
    void OpenNamedQuery(const QString &fileName);
    void RunNamedQueryToClipboard(const QString &fileName);
    void DeleteNamedQuery1Click();
    // The login later query windows start with (a named query's connection).
    void SetStartLogin(const QString &dataSource, const QString &user, const QString &password,
                       const QString &connectionString = QString());

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void LoadConfiguration();
    // Makes the program open ".sql" files when nothing does, or asks when
    // another program does (unless told not to ask again).
    void AssociateSqlExtension();
    void BuildDesign();
    void ShowHint(const QString &hint);

    QMdiArea *m_mdiArea = nullptr;
    QTimer *m_tmrMain = nullptr;
    QDockWidget *m_pnlTopHolder = nullptr;
    QTabWidget *m_pgTopHolder = nullptr;
    TNamedQueryList *m_lstNamedQueries = nullptr;
    QMenu *m_ppmNamedQuery = nullptr;
    QStringList m_arguments;
    TCommandLineOptions m_commandLineOptions;
    bool m_openQueryWindowAtStart = true;
    int m_exitCode = 0;
    // Connections that call ActiveFormChanged; cut before the window is
    // taken apart, so no signal of a dying child reaches a half-destroyed form.
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_activationConnection;
};

// The one main window (null before it exists and after it is gone).
extern QPointer<TMainForm> MainForm;

// Object names of the menu entries that need an open query window.
const QStringList &QueryWindowMenuEntries();
