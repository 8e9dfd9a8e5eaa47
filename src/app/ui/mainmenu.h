#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QFileDialog;
class QMenu;
class QPrinter;
class QWidget;
class TMainForm;
class IQueryWindow;

// The main window's menu bar and its commands. Most entries act on the active
// query window through IQueryWindow; a few are handled here: query windows,
// recent files, the global result display mode, window arrangement, printing
// by tab, the data-source editor and the About window.
class TMainMenu : public QObject
{
    Q_OBJECT
public:
    explicit TMainMenu(TMainForm *form);
    ~TMainMenu() override;

    // The menu commands of a main window (null when it has none).
    static TMainMenu *Of(const QWidget *form);

    // The active query window; null when no sub-window or the active one is no
    // query window.
    IQueryWindow *ActiveQueryWindow() const;
    // Every open query window, in the MDI area's order.
    QList<IQueryWindow *> QueryWindows() const;

    // A new query window captioned "Query - " and FileToOpen when one is set
    // (FileToOpen is emptied), else `caption`. Null when no query window can
    // be made (none is built into this program yet).
    QWidget *NewQueryWindow(const QString &caption);

    // ---- recent files -----------------------------------------------------
    // Rebuilds the ten entries from "RecentFile1" .. "RecentFile10".
    void LoadRecentFiles();
    // Puts `fileName` at the top of the list and writes the list.
    void AddRecentFile(const QString &fileName);
    // The file of entry `position` (1 to 10), visible or not.
    QString RecentFileAt(int position) const;

    // ---- the main window's own commands --------------------------------------
    void FileNew();
    void FileOpenItemClick();
    void RC1Click(QAction *entry);
    void FileSaveAs();
    void FilePrint();
    void FilePrintSetup();
    void FileCloseItemClick();
    void OpenODBCManager1Click();
    void OpenDataFolder1Click();
    void mnuResultTextClick();
    void mnuResultGridClick();
    void mnuResultFormClick();
    void mnuInlineClick();
    void mnuViewTypeClick();
    void WindowTile();
    void WindowTileHItemClick();
    void WindowCascade();
    void WindowArrange();
    void Options1Click();
    void SyntaxHighlighting1Click();
    void HelpAboutItemClick();

    // The dialogs the commands run (tests answer them by object name).
    QFileDialog *dlgOpenFile = nullptr;
    QFileDialog *SaveDialog = nullptr;
    QPrinter &Printer();

private:
    void build();
    QAction *entry(QMenu *menu, const char *name, const char *caption, const char *shortcut = nullptr);
    QAction *hiddenEntry(QMenu *menu, const char *name, const char *caption, const char *shortcut);
    QAction *forward(QMenu *menu, const char *name, const char *caption, const char *shortcut,
                     void (*call)(IQueryWindow *));
    QAction *action(const char *name) const;
    void setDisplayMode(int mode);
    void fillWindowList(QMenu *menu);

    TMainForm *m_form;
    std::unique_ptr<QPrinter> m_printer;
    QList<QAction *> m_recent; // RC1 .. RC10
    QList<QAction *> m_windowList;
};

// Builds the menu bar of the main window (called while its design is built).
void BuildMainMenu(TMainForm *form);

// The entry of the main window's menu bar with that object name, or null. Only
// the menu bar is searched: the query windows inside the main window have
// menus of their own, whose entries may carry the same names.
QAction *MainMenuEntry(const QWidget *form, const QString &objectName);

// Runs the options dialog modally (owner: the main window). Installed by the
// options dialog's code; until then "Options..." is not available.
using OptionsDialogRunner = std::function<void(QWidget *mainWindow)>;
void SetOptionsDialogRunner(OptionsDialogRunner runner);

// Opens the data-source editor (owner: the main window). Installed by the
// data-source windows' code; until then "Open ODBC Manager ..." does nothing.
using DataSourceEditorRunner = std::function<void(QWidget *mainWindow)>;
void SetDataSourceEditorRunner(DataSourceEditorRunner runner);

// Shows the code-template window modally (owner: the main window). Installed
// by the editor assistance; until then "Code Template..." is not available.
using CodeTemplateWindowRunner = std::function<void(QWidget *mainWindow)>;
void SetCodeTemplateWindowRunner(CodeTemplateWindowRunner runner);

// Shows the export template editor modally (owner: the main window), and the
// window that lists a template's contents. Installed by the export windows'
// code; until then "Export Template File Editor" is not available.
using ExportTemplateWindowRunner = std::function<void(QWidget *mainWindow)>;
void SetExportTemplateEditorRunner(ExportTemplateWindowRunner runner);
void SetTemplateContentsWindowRunner(ExportTemplateWindowRunner runner);
// The main window's background was double-clicked: in debug mode the
// template contents window opens. True when it did.
bool RunTemplateContentsWindow(QWidget *mainWindow);
// Runs the data-diff wizard modally (owner: the main window). Installed by the
// comparison windows' code; until then "Data Diff ..." is not available.
using DataDiffWindowRunner = std::function<void(QWidget *mainWindow)>;
void SetDataDiffWindowRunner(DataDiffWindowRunner runner);
// Shows the ODBC driver installer window modally (owner: the main window).
// Installed by the driver installer's code; until then "Register ODBC
// Drivers ..." is not available.
using DriverInstallerRunner = std::function<void(QWidget *mainWindow)>;
void SetDriverInstallerRunner(DriverInstallerRunner runner);
const DriverInstallerRunner &GetDriverInstallerRunner();
// Counts the delivered drivers whose registered library lies elsewhere and
// offers to repair them (the first tick's check). Installed with the runner.
using DriverLocationCheck = std::function<void(QWidget *mainWindow)>;
void SetDriverLocationCheck(DriverLocationCheck check);
const DriverLocationCheck &GetDriverLocationCheck();
// Shows the DataBag viewer modally (owner: the main window). Installed by
// the DataBag windows; until then "DataBags Viewer" does nothing.
using DataBagsViewerRunner = std::function<void(QWidget *mainWindow)>;
void SetDataBagsViewerRunner(DataBagsViewerRunner runner);

// Runs the schema-diff wizard modally (owner: the main window). Installed by
// the comparison windows' code; until then "Schema Diff ..." is not available.
using SchemaDiffWindowRunner = std::function<void(QWidget *mainWindow)>;
void SetSchemaDiffWindowRunner(SchemaDiffWindowRunner runner);

// The entries whose feature is not built yet: disabled, with a tooltip that
// says so. Applied again after every change of the active window.
const QStringList &UnavailableMenuEntries();
// The menu entries of tools that other parts of the program install; each is
// enabled only while the installed check says its tool is there.
const QStringList &ToolMenuEntries();
using ToolEntryCheck = std::function<bool(const QString &entryName)>;
void SetToolEntryCheck(ToolEntryCheck check);
void ApplyUnavailableMenuEntries(QWidget *form);
