#pragma once
#include "results/textresultformatter.h"
#include "results/ui/resulthost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QAction;
class QMenu;

// How a result set ended.
enum class TResultEnd {
    Complete,    // read to its end
    Cancelled,   // the Stop command set the connection's cancel flag
    Limited,     // cut at ResultSetCount rows
    StoreFull,   // the result store refused to grow (or a disk write failed)
    FetchFailed, // a fetch or a value read failed
};

// The result display of a query window: result tabs with their grids, the
// filling of a grid or of the answer text from the connection's current
// result set, and the output lines. Runs on the user-interface thread; the
// query window owns it and answers its questions through IResultHost. The
// fetch itself runs where ConnectionCalls put it: during a threaded run on
// the statement worker, which writes the rows into the grid's store while
// this thread shows them.
class TResultDisplay : public QObject
{
    Q_OBJECT
public:
    explicit TResultDisplay(IResultHost *host, QObject *parent = nullptr);
    ~TResultDisplay() override;

    // 0 grid, 1 text, 2 form: the window's own choice when it has one, else
    // the program-wide mode.
    int GetResultDisplayMode() const;

    // A new result tab before the Messages tab with a new grid; the caption
    // "Resultset # <n>" unless one is given. Throws std::runtime_error when the
    // grid's store cannot create its files.
    TVirtualStringGrid *AddResultTab(const QString &caption, TNewlyAddedResultControls &controls);

    // Shows the current result set in a new result tab (grid and form mode).
    // True when it was read to its end; false when it was cancelled, cut at
    // the row limit, or could not be read or kept whole (then the host hears
    // ResultSetFailed). `rows` receives the rows shown.
    bool FillResultGrid(int columnCount, int &rows);
    // Writes the current result set as fixed-width text (text mode); depth is
    // 1 for a statement's first result set. Returns as FillResultGrid.
    bool WriteResultText(int columnCount, int &rows, int depth);
    // Where the connection's calls of a fill run. `job` holds calls on the
    // connection; `tick` is this thread's share of the work while the job
    // runs elsewhere (showing the rows and lines fetched so far). The calls
    // run the job where the connection belongs at that moment (the statement
    // worker during a threaded run), handle events and call `tick` while they
    // wait, and return true; or run the job at once on this thread and return
    // false. Without them every job runs at once on this thread, and the
    // fetch handles pending events itself.
    using ConnectionCalls = std::function<bool(const std::function<void()> &job, const std::function<void()> &tick)>;
    void SetConnectionCalls(ConnectionCalls calls) { m_connectionCalls = std::move(calls); }

    // How the last FillResultGrid or WriteResultText ended.
    TResultEnd LastResultEnd() const { return m_lastEnd; }
    // The rows the fill under way has fetched so far (read from any thread);
    // -1 while no fill runs.
    int LiveRowCount() const { return m_liveRows.load(std::memory_order_relaxed); }
    // Marks the Messages tab of the shown result pages (red caption and a
    // warning sign) while another tab is shown: a message arrived that the
    // user has not seen. Showing the tab or clearing the results removes it.
    void MarkUnseenMessages();

    // One output line: the answer text in text mode, else the messages text.
    void AppendOutputLine(const QString &text);
    // A line of a result written as text; its NULLs (where `nullSpans` says)
    // are drawn in the grid's style for NULL, apart from a text 'NULL'.
    void AppendOutputLine(const QString &text, const QList<TTextSpan> &nullSpans);
    // Window message 3025: a narrow text as one output line.
    void OnAppendOutputMessage(const char *text);
    // The run opens a batch update of the answer text at its start and ends
    // it at its end (when ScreenPaintRate is above 0); output lines repaint
    // every ScreenPaintRate lines.
    void BeginAnswerUpdate();
    void EndAnswerUpdate();
    // The run's output line counter.
    void ResetOutputLineCounter() { m_outputLineCounter = 0; }
    int OutputLineCounter() const { return m_outputLineCounter; }

    void ShowFirstResultTab();
    // Window message 3036.
    void OnShowFirstResultTab() { ShowFirstResultTab(); }
    // Clears the messages text and removes every result tab with its grid.
    void ClearResultTabs();
    // The active result tab's grid (a result grid or another string grid), the
    // catalog grid while the Catalog page is active, or null.
    QTableView *GetActiveResultGrid() const;
    // The result grid pop-up menu ("ppmResultGrid").
    QMenu *ResultMenu() const { return m_menu; }
    void FocusResultGrid();
    QList<TVirtualStringGrid *> ResultGrids() const;

    // The value of a directive comment "-- <key> <value>" in the script.
    static QString GetScriptDirective(const QString &key, const QString &script);
    // What cell (0, 0) holds after the 58 blanks: the statement with its
    // comments blanked, trimmed, without a final ";".
    static QString StatementCellText(const QString &statement);
    // The width of a result column in pixels: 10 per character of the display
    // size (at most 512) or of the name when longer, 5 to 35 characters.
    static int ColumnPixelWidth(int displaySize, int nameLength);

    // ---- keeping a query page's results -----------------------------------
    // Hands each result grid's data (all columns shown first) to a new grid
    // without a parent, which the caller keeps; the tab captions and the
    // active tab index come with it.
    QList<TVirtualStringGrid *> KeepResultGrids(QStringList &captions, int &activeIndex);
    // Shows kept grids again as result tabs (their data moves back in) and
    // the page's output lines. The kept grids stay the caller's.
    void RestoreResultTabs(const QList<TVirtualStringGrid *> &kept, const QStringList &captions, int activeIndex,
                           const QString &outputLines);

    // ---- the result grid pop-up menu (the commands of this class) ---------
    QMenu *ResultGridMenu() const { return m_menu; }
    void DisplaySQL1Click();
    void ModifyResultCaption1Click();
    void Displayallcolumns1Click();
    void ppmResultGridPopup();

    // Asks for a text (title, prompt, value in and out); true on OK. Tests
    // replace it; by default an input dialog.
    using InputBox = std::function<bool(const QString &title, const QString &prompt, QString &value)>;
    static void SetInputBox(InputBox box);

private:
    class FetchOutput;

    bool OnConnection(const std::function<void()> &job, const std::function<void()> &tick = {});
    bool FetchOnThisThread() const;
    void DrainFetchOutput(FetchOutput &output);
    bool FinishGone(int &rows, int shown);
    void PumpIfDue(bool force = false, TVirtualStringGrid *filling = nullptr);
    // Ends a result that did not read to its end (its lines and logs); true
    // when it did.
    bool FinishEnd(TResultEnd end, const QString &endText);
    void FinishStopped(bool cancelled);
    void FinishFailed(TResultEnd end, const QString &text);
    QWidget *ActiveResultTab() const;
    void MarkEditable(QWidget *sheet, bool editable);

    IResultHost *m_host;
    QMenu *m_menu = nullptr;
    QAction *m_actDisplaySql = nullptr;
    QAction *m_actModifyCaption = nullptr;
    QAction *m_actDisplayAllColumns = nullptr;
    TResultEnd m_lastEnd = TResultEnd::Complete;
    int m_outputLineCounter = 0;
    bool m_answerBatchOpen = false;
    qint64 m_lastPump = 0;
    qint64 m_lastGridPaint = 0;
    unsigned m_pumpCalls = 0;
    ConnectionCalls m_connectionCalls;
    FetchOutput *m_fetchOutput = nullptr; // the fill under way, while it fetches elsewhere
    std::atomic<int> m_liveRows{-1};
};
