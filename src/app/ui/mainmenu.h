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

// The windows and checks other parts of the program install for the menu,
// each set by the code that builds it (owner: the main window). An entry
// whose window is not installed is not available (or does nothing, where
// said).
struct TMainMenuHooks {
    // The options dialog, modal ("Options...").
    std::function<void(QWidget *mainWindow)> optionsDialog;
    // The data-source editor ("Open ODBC Manager ..."; does nothing without).
    std::function<void(QWidget *mainWindow)> dataSourceEditor;
    // The code-template window, modal ("Code Template...").
    std::function<void(QWidget *mainWindow)> codeTemplateWindow;
    // The export template editor, modal ("Export Template File Editor"), and
    // the window that lists a template's contents (RunTemplateContentsWindow).
    std::function<void(QWidget *mainWindow)> exportTemplateEditor;
    std::function<void(QWidget *mainWindow)> templateContentsWindow;
    // The comparison wizards, modal ("Data Diff ...", "Schema Diff ...").
    std::function<void(QWidget *mainWindow)> dataDiffWindow;
    std::function<void(QWidget *mainWindow)> schemaDiffWindow;
    // The ODBC driver installer, modal ("Register ODBC Drivers ...").
    std::function<void(QWidget *mainWindow)> driverInstaller;
    // Counts the delivered drivers whose registered library lies elsewhere and
    // offers to repair them (the first tick's check). Installed with the
    // driver installer.
    std::function<void(QWidget *mainWindow)> driverLocationCheck;
    // The DataBag viewer, modal ("DataBags Viewer"; does nothing without).
    std::function<void(QWidget *mainWindow)> dataBagsViewer;
    // Whether the tool behind one of ToolMenuEntries() is installed.
    std::function<bool(const QString &entryName)> toolEntryCheck;
};
TMainMenuHooks &MainMenuHooks();

// The main window's background was double-clicked: in debug mode the
// template contents window opens. True when it did.
bool RunTemplateContentsWindow(QWidget *mainWindow);

// The entries whose feature is not built yet: disabled, with a tooltip that
// says so. Applied again after every change of the active window.
const QStringList &UnavailableMenuEntries();
// The menu entries of tools that other parts of the program install; each is
// enabled only while the installed check says its tool is there.
const QStringList &ToolMenuEntries();
void ApplyUnavailableMenuEntries(QWidget *form);
