#pragma once
#include <QDialog>
#include "app/batchtasks.h"
#include "app/ui/mainmenu.h"

#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class QToolButton;
class QVBoxLayout;
class QWidget;
class TDirectDB;
class TGenericDifferentiator;

// What tells the two comparison wizards apart in the parts they share.
struct TDiffWizardKind
{
    const char *objectName;
    QString title;
    int width;
    int height;
    QString guideSetting;    // setting holding the "Guide Me" address
    QString templateWord;    // "DB-Diff" or "Data-Diff"
    QString existingText;    // the text beside "Existing"
    QString extension;       // template extension without the dot
    bool templateLabel;      // the run page names the template field
};

// The frame both comparison wizards are built on: the page stack with
// Close, Back, Next and Finish; the template page, the page that connects
// the two sides, the summary and the run page; the worker thread long work
// runs on while the window stays live; and the run itself (template saved,
// report written, Stop, the closing questions).
class TDiffWizard : public QDialog
{
    Q_OBJECT
public:
    ~TDiffWizard() override;

    // Puts the template name in place; unless `prepareOnly`, opens the first
    // page ("Existing" chosen when a name is given) and runs modally.
    int ShowWithTemplate(const QString &templateFile, bool prepareOnly);

    // Progress of the comparison, on the window's thread.
    virtual void OnProgressMessage(int kind, const QString &text) = 0;
    virtual void GoNext() = 0;
    virtual void GoBack() = 0;
    // While work runs, closing the window asks it to stop instead.
    void reject() override;

protected:
    // A widget given its object name (the name tests and scripts find it by).
    template <typename T> static T *Named(T *widget, const char *name)
    {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }
    // A word-wrapped label.
    static QLabel *Text(const QString &text);

    TDiffWizard(QWidget *owner, std::unique_ptr<TGenericDifferentiator> engine, const TDiffWizardKind &kind);

    // Puts the pages in the stack, in page order, and shows the first.
    void AddPages(std::initializer_list<QWidget *> pages);
    QWidget *BuildTemplatePage();
    QWidget *BuildConnectPage();
    QWidget *BuildSummaryPage();
    // `progress` adds the window's own progress widgets.
    QWidget *BuildRunPage(const std::function<void(QVBoxLayout *)> &progress);
    QWidget *CurrentPage() const;

    // Runs `work` on a worker thread; the window stays live meanwhile.
    void RunWork(const std::function<void()> &work);
    // Busy cursor, and Back and Next off while work runs.
    void SetBusy(bool busy);
    // RunWork inside SetBusy (nested calls keep the outer busy state).
    void RunBusy(const std::function<void()> &work);

    // Connects or disconnects one side from its button.
    void ToggleConnection(bool sideA);
    // Shows a side as connected (with the plug-in that reads it) and lists
    // its owners.
    void ShowConnected(TDirectDB *connection, bool sideA);
    // A side connected without a plug-in of its own (Generic ODBC, as a data
    // source used for the first time has it) takes the plug-in of its
    // database type, as a query window offers it.
    void TakeDatabaseTypePlugin(TDirectDB *connection);
    // "Plug-in: ..." for a side (null: not connected).
    void ShowPlugin(TDirectDB *connection, bool sideA);
    // After a side changed: the engine's plug-ins follow the connections.
    virtual void ConnectionsChanged() = 0;
    // The connect page's Next: false (with the box) unless both sides are
    // connected; else the owners and friendly names go to the engine.
    bool TakeConnectPage();
    // The summary's first lines: the two sides and their owners.
    void SummaryHead(QStringList &lines) const;

    // The template page's Next with "Existing": the named file checked and
    // loaded (`beforeLoad` runs once the name is good), its sides shown as
    // connected with their friendly names. False, with the box, when no
    // template was loaded.
    bool LoadChosenTemplate(const std::function<void()> &beforeLoad);
    // An empty report name becomes `fileName` in the data folder's "Reports".
    static void DefaultReportFile(QLineEdit *edit, const QString &fileName);

    // Finish: the report name checked, the template saved when asked, the
    // report written on the worker thread with Stop, the closing questions.
    void RunAndSaveReport();
    virtual void StopRequested() {}
    // After a run of RunAndSaveReport, `stopped` when the user stopped it.
    virtual void RunEnded(bool stopped) { Q_UNUSED(stopped); }

    TGenericDifferentiator *GenericEngine() const { return m_engine.get(); }

    bool m_working = false;

    QStackedWidget *pgMain = nullptr;
    QWidget *tbTemplate = nullptr, *tbConnectParam = nullptr, *tbSummary = nullptr, *tbRunSave = nullptr;
    QPushButton *btnShowVideo = nullptr, *btnCancel = nullptr, *btnBack = nullptr, *btnNext = nullptr,
                *btnFinish = nullptr;
    QToolButton *btnNewTemplate = nullptr, *btnExistingTemplate = nullptr;
    QLineEdit *txtTemplateFileName = nullptr;
    QPushButton *btnBrowseTemplate = nullptr;
    QLineEdit *txtNickNameA = nullptr, *txtNickNameB = nullptr;
    QLabel *lblStatusA = nullptr, *lblStatusB = nullptr;
    QLabel *lblPluginA = nullptr, *lblPluginB = nullptr;
    QPushButton *btnConnA = nullptr, *btnConnB = nullptr;
    QComboBox *cmbUsersA = nullptr, *cmbUsersB = nullptr;
    QPlainTextEdit *txtSummary = nullptr;
    QToolButton *btnRunOnly = nullptr, *btnRunAndSave = nullptr, *btnSaveOnly = nullptr;
    QLabel *lblTemplate = nullptr;
    QLineEdit *txtSaveTemplate = nullptr;
    QPushButton *btnBrowse2 = nullptr;
    QLabel *lblProgress = nullptr;
    QCheckBox *chkAutoClose = nullptr;

private:
    QString TemplateFilter() const;
    QString GuideMeAddress() const;

    std::unique_ptr<TGenericDifferentiator> m_engine;
    TDiffWizardKind m_kind;
};

// Gives the main window's command (its hook `runner`) and the command line's
// template switch `hook` (in a run with windows) the wizard.
template <typename Wizard>
void InstallComparisonWizard(QWidget *mainWindow, std::function<void(QWidget *)> TMainMenuHooks::*runner,
                             TBatchTemplateTask TBatchHooks::*hook)
{
    MainMenuHooks().*runner = [](QWidget *owner) {
        Wizard wizard(owner);
        wizard.ShowWithTemplate(QString(), false);
    };
    SetBatchHook(hook, [mainWindow](const QString &templateFile, QString *) {
        Wizard wizard(mainWindow);
        wizard.ShowWithTemplate(templateFile, false);
        return true;
    });
    ApplyUnavailableMenuEntries(mainWindow);
}
