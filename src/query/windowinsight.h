#pragma once
#include <QString>

#include <functional>

class TfrmWork;

// The catalog tips of one query window, made by the editor assistance when
// the window is created (the window does without when none is installed).
// The window tells it about its catalog and its runs; the tips do the rest
// through the window's editor.
class TWindowInsight
{
public:
    virtual ~TWindowInsight() = default;
    // "Show Table Tip": the tips as Ctrl+Space brings them.
    virtual void ShowTableTip() = 0;
    // The catalog lists were (re)loaded: the Tables page is rebuilt at the next tip.
    virtual void SetTablesListStale(bool stale) = 0;
    // No automatic tip while the catalog is being refreshed.
    virtual void SetCatalogRefreshRunning(bool running) = 0;
    // The data-lookup definition of a column edited in its dialog.
    virtual void EditColumnDataLookup(const QString &table, const QString &column) = 0;
    // Each tick of the window's auto-tip timer.
    virtual void AutoTipTick() = 0;
    // A run is about to take the connection: a tip's read stops and waits.
    virtual void BeforeRun() = 0;
};

// Installed by the editor assistance: makes the tips of a new window (owned
// by the window as a child object).
using TWindowInsightFactory = std::function<TWindowInsight *(TfrmWork *window)>;
void SetWindowInsightFactory(TWindowInsightFactory factory);
TWindowInsight *CreateWindowInsight(TfrmWork *window);
