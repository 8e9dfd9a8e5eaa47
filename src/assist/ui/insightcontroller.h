#pragma once
#include "assist/datalookuprun.h"
#include "assist/intellitips.h"
#include "query/windowinsight.h"

#include <QObject>

class TfrmInsight;
class TfrmWork;

// The catalog tips of one query window: watches the editor's keys and the
// window's auto-tip timer, fills and places the window's pop-up, and writes
// the pick into the editor. Data lookups run on a worker; keys typed
// meanwhile go on into the editor, and a run started meanwhile cancels them.
class TInsightController : public QObject, public TWindowInsight
{
    Q_OBJECT
public:
    explicit TInsightController(TfrmWork *window);
    ~TInsightController() override;

    TfrmInsight *Popup() const { return m_popup; }
    TIntelliTips &Tips() { return m_tips; }
    bool LookupRunning() const { return m_lookup.IsActive(); }

    // TWindowInsight
    void ShowTableTip() override { ShowTableTips(true); }
    void SetTablesListStale(bool stale) override { m_tips.SetTablesListStale(stale); }
    void SetCatalogRefreshRunning(bool running) override { m_tips.SetCatalogRefreshRunning(running); }
    void EditColumnDataLookup(const QString &table, const QString &column) override;
    void AutoTipTick() override;
    void BeforeRun() override;

    void ShowTableTips(bool forced);
    void ShowInsightPopup();
    void HideInsight();
    // Writes `text` in place of the word at the caret, in one undo step.
    void OnInsightReplaceWord(const QString &text);
    void OnInsightFields(const QString &table);
    void OnInsightDataLookup(const QString &tableAndColumn);

    // The editor seam: QScintilla counts UTF-8 bytes, the tips characters.
    QString WordBeforeCaret() const;
    QString TextAndCaret(int *caret) const;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TTipsSources Sources() const;
    bool EnsureCatalogForTips();
    void StartLookup(const TDataLookupRequest &request, bool popupShown);
    void LookupFinished(quint64 generation);
    void SyncPopup();

    TfrmWork *m_window;
    const QObject *m_editor = nullptr;   // the window's editor and its viewport, whose
    const QObject *m_viewport = nullptr; // events the filter takes
    TfrmInsight *m_popup;
    TIntelliTips m_tips;
    TDataLookupRun m_lookup;
    TDataLookupRequest m_pending;
    quint64 m_generation = 0;
    int m_lookupCaret = -1;     // the caret (bytes) when an automatic lookup started
    bool m_lookupForPopup = false;
};

// Makes the tips of every query window created from now on.
void InstallInsight();
