#pragma once
#include <QList>
#include <QString>

class QPlainTextEdit;
class QPrinter;
class TResultPages;
class QWidget;
class TDBPlugin;
class TDBTableCollection;
class TDirectDB;
class TResultDisplay;

// What the result area (TResultArea) asks of the window it works in: the
// window's controls, its connection and run, the status bar, the catalog's
// table list and the Catalog tab's drill-down window. The query window
// implements it.
class IResultAreaHost
{
public:
    virtual ~IResultAreaHost() = default;

    // ---- the window -------------------------------------------------------
    // The window the area's dialogs, pop-ups and hints belong to.
    virtual QWidget *Window() = 0;
    // The window's result display and the controls of its current layout.
    virtual TResultDisplay *Display() = 0;
    virtual TResultPages *ResultPages() = 0;
    virtual QPlainTextEdit *MessagesText() = 0;
    virtual bool IsIntegratedLayout() const = 0;

    // ---- the connection and the run ---------------------------------------
    virtual TDirectDB *Connection() = 0;
    virtual TDBPlugin *Plugin() = 0;
    // A run is under way.
    virtual bool IsRunning() const = 0;
    // The display kind of the run: 0 grid, 1 text, 2 form.
    virtual int ResultDisplayMode() const = 0;
    // The controls a grid sort disables (run, page choice, new page), the
    // Stop button it enables, and the main menu's run entries.
    virtual QList<QWidget *> RunControls() = 0;
    virtual QWidget *StopControl() = 0;
    virtual void SetMainMenuRunning(bool running) = 0;

    // ---- the status bar ---------------------------------------------------
    virtual QString StatusPanelText(int panel) const = 0;
    virtual void SetStatusPanelText(int panel, const QString &text) = 0;
    virtual void ShowStatusMessage(const QString &text) = 0;

    // ---- the catalog ------------------------------------------------------
    // The connection's tables, views and system tables (the catalog's list).
    virtual TDBTableCollection *CatalogTables() = 0;
    // Loads the catalog lists when nothing is loaded yet.
    virtual void LoadCatalogLists() = 0;
    // The Catalog tab is the one shown.
    virtual bool CatalogTabShown() const = 0;
    // Shows a drill-down's rows in the Catalog tab's drill-down window; true
    // when the statement ran.
    virtual bool ShowCatalogDrillDown(const QString &query, const QString &value, int sqlType,
                                      const QString &title) = 0;

    // ---- printing ---------------------------------------------------------
    // The printer chosen by Print Setup.
    virtual QPrinter &Printer() = 0;
};
