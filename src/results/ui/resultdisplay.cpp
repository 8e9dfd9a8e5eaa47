/*
 * Shows query results in one of three display modes: grids on tabs (0), lines of text in the
 * answer control (1) or a record form backed by a hidden grid (2). AddResultTab builds one page
 * per result and puts it before the Messages tab; a "Tag" property above 0 marks such pages, and
 * the other methods find results by it. Controls, connection-related questions and layout come
 * from the IResultHost, so the host must outlive calls made here. KeepResultGrids and
 * RestoreResultTabs carry results off the tabs and back, and the pop-up menu commands work on the
 * active grid.
 */
#include "results/ui/resultdisplay.h"
#include "app/ui/itempopup.h"

#include "results/ui/gridcellpainter.h"
#include "results/ui/gridcells.h"
#include "results/ui/resultpages.h"
#include "results/cutvalue.h"
#include "results/resultcells.h"
#include "results/textresultformatter.h"
#include "results/ui/virtualstringgrid.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "dbaccess/boundcolumns.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbcerrors.h"

#include <QAction>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <QStyle>
#include <QIcon>
#include <QColor>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <climits>
#include <memory>

namespace {

const char *const TagProperty = "Tag";
const char *const ImageProperty = "ImageIndex";
constexpr int ImageResult = 28;
constexpr int ImageEditable = 26;

// One input box hook shared by all displays. As a local static it is built on first use, so it
// does not depend on the start order of other files.
TResultDisplay::InputBox &inputBox()
{
    static TResultDisplay::InputBox box;
    return box;
}

// A null page or one without the property gives 0, so "tagOf(page) > 0" is the test for a result
// tab.
int tagOf(const QWidget *page)
{
    return page ? page->property(TagProperty).toInt() : 0;
}

// Adds one line at the end of a text control. Every line ends with a line
// feed, so an empty line is a line too, also as the first one. The parts
// that `nullSpans` names are NULLs: grey italics, as the grids draw them.
void appendLine(QPlainTextEdit *edit, const QString &text, const QList<TTextSpan> &nullSpans = {})
{
    QScrollBar *bar = edit->verticalScrollBar();
    // Read before the insert, which raises the maximum. The view follows new lines only if it was
    // at the end; a user who has scrolled up keeps the place.
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    if (nullSpans.isEmpty()) {
        cursor.insertText(text + QLatin1Char('\n'), QTextCharFormat());
    } else {
        QTextCharFormat nullFormat;
        nullFormat.setFontItalic(true);
        nullFormat.setForeground(TGridCellPainter::NullTextColor());
        qsizetype at = 0;
        for (const TTextSpan &span : nullSpans) {
            // Spans must be in ascending order, must not overlap and must end within the text; one
            // that does not fit is skipped and its characters come out as plain text. For "a NULL
            // b" the span with start 2 and length 4 gives "a ", an italic "NULL" and " b".
            if (span.start < at || span.start + span.length > text.size())
                continue;
            // The plain format is given explicitly, because the cursor would otherwise go on with
            // the grey italics of the span before.
            cursor.insertText(text.mid(at, span.start - at), QTextCharFormat());
            cursor.insertText(text.mid(span.start, span.length), nullFormat);
            at = span.start + span.length;
        }
        cursor.insertText(text.mid(at) + QLatin1Char('\n'), QTextCharFormat());
    }
    if (atEnd)
        bar->setValue(bar->maximum());
}

} // namespace

TResultDisplay::TResultDisplay(IResultHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    // The menu has no parent widget, so the destructor has to delete it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("ppmResultGrid"));
    m_actDisplaySql = m_menu->addAction(QStringLiteral("Display SQL"), this, &TResultDisplay::DisplaySQL1Click);
    m_actDisplaySql->setObjectName(QStringLiteral("DisplaySQL1"));
    m_actModifyCaption =
        m_menu->addAction(QStringLiteral("Modify tab's caption..."), this, &TResultDisplay::ModifyResultCaption1Click);
    m_actModifyCaption->setObjectName(QStringLiteral("ModifyResultCaption1"));
    m_actDisplayAllColumns =
        m_menu->addAction(QStringLiteral("Display all columns"), this, &TResultDisplay::Displayallcolumns1Click);
    m_actDisplayAllColumns->setObjectName(QStringLiteral("Displayallcolumns1"));
    // The state of "Display all columns" is worked out each time the menu opens, since columns can
    // be hidden or shown in between.
    connect(m_menu, &QMenu::aboutToShow, this, &TResultDisplay::ppmResultGridPopup);
}

TResultDisplay::~TResultDisplay()
{
    delete m_menu;
}

// Sets the hook for all displays at once. An empty function brings back the standard input dialog
// in ModifyResultCaption1Click.
void TResultDisplay::SetInputBox(InputBox box)
{
    inputBox() = std::move(box);
}

int TResultDisplay::GetResultDisplayMode() const
{
    // The host's own choice is counted from 1 and the modes from 0: choice 3 gives mode 2. A value
    // outside 1 to 3 means no own choice, and the global setting applies.
    const int own = m_host->OwnDisplayChoice();
    if (own >= 1 && own <= 3)
        return own - 1;
    return GlobalResultDisplayMode;
}

// ---------------------------------------------------------------------------
// Result tabs

TVirtualStringGrid *TResultDisplay::AddResultTab(const QString &caption, TNewlyAddedResultControls &controls)
{
    TResultPages *pages = m_host->ResultPageControl();
    // Taken before the page is inserted, so with just the Messages tab present the first result
    // gets number 1 and the default caption "Resultset # 1".
    const int number = pages->count(); // the Messages tab is already there
    auto sheet = std::make_unique<QWidget>();
    sheet->setObjectName(QStringLiteral("tbResult%1").arg(number));
    sheet->setProperty(TagProperty, number);
    sheet->setProperty(ImageProperty, ImageResult);
    auto *layout = new QVBoxLayout(sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);

    auto *grid = new TVirtualStringGrid(sheet.get()); // may throw: the sheet goes with it
    grid->setObjectName(QStringLiteral("grdResult"));
    grid->SetTag(number);
    grid->setFont(QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
    grid->SetRowCount(10);
    // Hidden until the mode is known. In record form mode it stays hidden and only holds the data
    // for the form.
    grid->hide();
    layout->addWidget(grid);

    const QString text = caption.isEmpty() ? QStringLiteral("Resultset # ") + IntToText(number) : caption;
    // From here on the page belongs to the tab control, so the smart pointer has to let go of it.
    QWidget *page = sheet.release();
    // The last place is kept for the Messages tab: with three tabs there, the new page goes in at
    // index 2 and Messages moves to 3.
    pages->insertTab(std::max(pages->count() - 1, 0), page, text);

    controls = TNewlyAddedResultControls();
    if (GetResultDisplayMode() == 2) {
        m_host->BuildRecordNavigator(page, controls);
    } else {
        grid->setSelectionBehavior(GlobalSelectRowInGrid ? QAbstractItemView::SelectRows
                                                         : QAbstractItemView::SelectItems);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint &at) {
                    // A right click does not have to move the current cell by itself, so the cell
                    // under the mouse is chosen before the menu opens and its commands read the
                    // current cell.
                    SelectItemUnderMouse(grid, at);
                    m_menu->popup(grid->viewport()->mapToGlobal(at));
                });
        m_host->PrepareResultGrid(grid);
        grid->show();
    }
    controls.grid = grid;
    return grid;
}

void TResultDisplay::MarkEditable(QWidget *sheet, bool editable)
{
    if (!editable || !sheet)
        return;
    sheet->setProperty(ImageProperty, ImageEditable);
    TResultPages *pages = m_host->ResultPageControl();
    // The newest result tab sits just before the Messages tab: no scan for it.
    int index = pages->count() - 2;
    // The guess fails for an older tab, or when the page is not in the tab control at all; the
    // search then gives the true index or -1, and -1 skips the tip.
    if (index < 0 || pages->widget(index) != sheet)
        index = pages->indexOf(sheet);
    if (index >= 0 && GetResultDisplayMode() != 2 && !TabrixConfiguration::Instance()->GetHideResultsTip())
        pages->setTabToolTip(index, QStringLiteral("Result set is editable. Double click a row to modify data"));
}

void TResultDisplay::ShowFirstResultTab()
{
    TResultPages *pages = m_host->ResultPageControl();
    if (pages->count() < 2)
        return;
    // Usually the first result is current already: no scan of the tabs then.
    if (tagOf(pages->currentWidget()) == 1)
        return;
    // Searched by tag and not by index, so the result numbered 1 is found wherever its tab stands.
    for (int i = 0; i < pages->count(); ++i)
        if (tagOf(pages->widget(i)) == 1) {
            pages->setCurrentIndex(i);
            return;
        }
}

namespace {
const char *const UnseenMark = "tabrixUnseenMessages";

// The Messages tab: the page of `pages` that holds the messages text.
int messagesTabIndex(TResultPages *pages, QWidget *messages)
{
    // A tab control keeps its pages in an inner stacked widget, so the page is the ancestor whose
    // grandparent is `pages`. The result is -1 if either pointer is null or the text is not on one
    // of the pages.
    if (!pages || !messages)
        return -1;
    // The messages text's ancestor that is a page of `pages`.
    for (QWidget *w = messages; w && w != pages; w = w->parentWidget())
        if (w->parentWidget() && w->parentWidget()->parentWidget() == pages)
            return pages->indexOf(w);
    return -1;
}

void unmarkMessages(TResultPages *pages, int index)
{
    // The mark is a property of the tab control, so calling this without a mark set costs nothing
    // and leaves the tab's look alone.
    if (index < 0 || !pages->property(UnseenMark).toBool())
        return;
    pages->setProperty(UnseenMark, false);
    pages->tabBar()->setTabTextColor(index, QColor());
    pages->setTabIcon(index, QIcon());
}
} // namespace

// Turns the Messages tab red with a warning icon. Nothing happens if that tab is showing already
// or still carries the mark, so it can be called for every new message.
void TResultDisplay::MarkUnseenMessages()
{
    TResultPages *pages = m_host->ResultPageControl();
    QPlainTextEdit *messages = m_host->MessagesText();
    const int index = messagesTabIndex(pages, messages);
    if (index < 0 || pages->currentIndex() == index || pages->property(UnseenMark).toBool())
        return;
    pages->setProperty(UnseenMark, true);
    pages->tabBar()->setTabTextColor(index, Qt::red);
    pages->setTabIcon(index, pages->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    // Seen once the tab is shown; each page control is watched once.
    if (!pages->property("tabrixUnseenWatch").toBool()) {
        pages->setProperty("tabrixUnseenWatch", true);
        // The handler can outlive the messages control; the guarded pointer then turns null and
        // messagesTabIndex gives -1.
        QPointer<QPlainTextEdit> text(messages);
        connect(pages, &TResultPages::currentChanged, pages, [pages, text](int current) {
            // Looked up anew on each change, because the Messages tab moves as result tabs come
            // and go.
            const int at = messagesTabIndex(pages, text);
            if (current == at)
                unmarkMessages(pages, at);
        });
    }
}

// Empties the messages and removes the result tabs with their grids. Pointers to those grids, such
// as the ones ResultGrids gave out, are dead afterwards.
void TResultDisplay::ClearResultTabs()
{
    m_host->MessagesText()->clear();
    TResultPages *pages = m_host->ResultPageControl();
    // Done before the tabs are removed, while this index still fits.
    unmarkMessages(pages, messagesTabIndex(pages, m_host->MessagesText()));
    // All result tabs go in one pass; then their pages, the grids and the
    // grids' store files with them.
    const QList<QWidget *> results = pages->RemoveTabs([](QWidget *page) { return tagOf(page) > 0; });
    for (qsizetype i = results.size() - 1; i >= 0; --i)
        delete results.at(i);
}

// Lists the grids in tab order, one per result page. The Messages page is left out by its tag, and
// so is a result page without a virtual grid.
QList<TVirtualStringGrid *> TResultDisplay::ResultGrids() const
{
    QList<TVirtualStringGrid *> grids;
    TResultPages *pages = m_host->ResultPageControl();
    for (int i = 0; i < pages->count(); ++i)
        if (tagOf(pages->widget(i)) > 0)
            if (auto *grid = pages->widget(i)->findChild<TVirtualStringGrid *>())
                grids << grid;
    return grids;
}

QWidget *TResultDisplay::ActiveResultTab() const
{
    QWidget *page = m_host->ResultPageControl()->currentWidget();
    return tagOf(page) > 0 ? page : nullptr;
}

// An active catalog grid comes before the result tabs. The return type is the common base, as the
// grid may be a QTableWidget as well; callers that need the virtual grid cast it and must expect
// null.
QTableView *TResultDisplay::GetActiveResultGrid() const
{
    if (QTableView *catalog = m_host->ActiveCatalogGrid())
        return catalog;
    QWidget *page = m_host->ResultPageControl()->currentWidget();
    if (!page)
        return nullptr;
    for (QTableView *view : page->findChildren<QTableView *>())
        if (qobject_cast<TVirtualStringGrid *>(view) || qobject_cast<QTableWidget *>(view))
            return view;
    return nullptr;
}

void TResultDisplay::FocusResultGrid()
{
    if (!m_host->IsIntegratedLayout() || !m_host->IsQueryPageActive())
        return;
    if (QTableView *grid = GetActiveResultGrid())
        grid->setFocus();
}

// ---------------------------------------------------------------------------
// Texts

QString TResultDisplay::GetScriptDirective(const QString &key, const QString &script)
{
    // This cheap test spares the splitting into lines for scripts that do not hold the key.
    if (key.isEmpty() || !script.contains(key))
        return QString();
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = TrimW(raw);
        // The first comment line with the key wins, and the text behind the key is returned with
        // its leading blanks. With the key "caption:" the line "--caption: Sales" has 16
        // characters, more than 8 + 3, and gives " Sales".
        if (line.size() > key.size() + 3 && line.startsWith(QLatin1String("--")) && line.contains(key))
            return line.mid(line.indexOf(key) + key.size());
    }
    return QString();
}

QString TResultDisplay::StatementCellText(const QString &statement)
{
    // Comments go first, so that a semicolon followed by a comment still ends the text. One
    // semicolon is taken off, not several.
    QString text = TrimW(StripSqlComments(statement));
    if (EndsWithW(text, QStringLiteral(";")))
        text.chop(1);
    return text;
}

// Counts ten pixels per character and keeps the column between 50 and 350 pixels. Display size 2
// with a name of 12 characters gives 120; display size 2000 with a name of 8 is held at 35
// characters and gives 350.
int TResultDisplay::ColumnPixelWidth(int displaySize, int nameLength)
{
    int characters = std::min(displaySize, 512);
    characters = std::max(characters, nameLength);
    characters = std::clamp(characters, 5, 35);
    return 10 * characters;
}

// ---------------------------------------------------------------------------
// Output lines

void TResultDisplay::AppendOutputLine(const QString &text)
{
    AppendOutputLine(text, {});
}

void TResultDisplay::AppendOutputLine(const QString &text, const QList<TTextSpan> &nullSpans)
{
    if (GetResultDisplayMode() == 1) {
        appendLine(m_host->AnswerText(), text, nullSpans);
        ++m_outputLineCounter;
        // During a batch the control is not redrawn, so the batch is closed and opened again every
        // GlobalScreenPaintRate lines to show progress. With a rate of 50 that happens when the
        // counter reaches 50, 100 and so on; a rate of 0 or less turns it off and also avoids a
        // division by zero.
        if (GlobalScreenPaintRate > 0 && m_outputLineCounter % GlobalScreenPaintRate == 0 && m_answerBatchOpen) {
            EndAnswerUpdate();
            BeginAnswerUpdate();
        }
        return;
    }
    // The messages control gets the line without the NULL spans, so NULLs look like other text
    // there.
    appendLine(m_host->MessagesText(), text);
}

void TResultDisplay::OnAppendOutputMessage(const char *text)
{
    // The bytes are read in the system's local encoding; a null pointer gives an empty line.
    AppendOutputLine(QString::fromLocal8Bit(text ? text : ""));
}

// Stops redrawing of the answer text until EndAnswerUpdate. Batches do not nest: a second call
// does nothing, and the first EndAnswerUpdate closes the batch.
void TResultDisplay::BeginAnswerUpdate()
{
    if (m_answerBatchOpen)
        return;
    m_answerBatchOpen = true;
    m_host->AnswerText()->setUpdatesEnabled(false);
}

void TResultDisplay::EndAnswerUpdate()
{
    if (!m_answerBatchOpen)
        return;
    m_answerBatchOpen = false;
    QPlainTextEdit *answer = m_host->AnswerText();
    answer->setUpdatesEnabled(true);
    // Painted at once instead of being queued, so the lines appear even if control does not get
    // back to the event loop soon.
    if (answer->isVisible())
        answer->viewport()->repaint();
}

// ---------------------------------------------------------------------------
// Keeping and restoring a query page's results

QList<TVirtualStringGrid *> TResultDisplay::KeepResultGrids(QStringList &captions, int &activeIndex)
{
    QList<TVirtualStringGrid *> kept;
    captions.clear();
    TResultPages *pages = m_host->ResultPageControl();
    activeIndex = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        if (tagOf(page) <= 0)
            continue;
        auto *grid = page->findChild<TVirtualStringGrid *>();
        if (!grid)
            continue;
        // Hidden columns are shown first, so the copy is taken from the grid with all its columns.
        grid->ShowAllColumns();
        // The copy has no parent, so it survives the tabs, and the caller has to delete it. Grid
        // and caption are added together, which keeps both lists in step for RestoreResultTabs.
        auto *copy = new TVirtualStringGrid(nullptr);
        copy->TakeDataFrom(grid);
        copy->SetQueryText(grid->GetQueryText());
        kept << copy;
        captions << pages->tabText(i);
    }
    return kept;
}

void TResultDisplay::RestoreResultTabs(const QList<TVirtualStringGrid *> &kept, const QStringList &captions,
                                       int activeIndex, const QString &outputLines)
{
    const int mode = GetResultDisplayMode();
    // In text mode the kept grids are not used: the stored lines are the whole result.
    if (mode == 1) {
        m_host->AnswerText()->setPlainText(outputLines);
    } else {
        ClearResultTabs();
        for (qsizetype k = 0; k < kept.size(); ++k) {
            TNewlyAddedResultControls controls;
            // A missing caption becomes an empty one, and AddResultTab then makes up the numbered
            // default.
            TVirtualStringGrid *grid = AddResultTab(k < captions.size() ? captions.at(k) : QString(), controls);
            grid->TakeDataFrom(kept.at(k));
            grid->SetQueryText(kept.at(k)->GetQueryText());
            if (mode == 2) {
                m_host->ShowFormRecord(grid, 1);
                // Row 0 is the header, so the number of records is one less than the row count: 11
                // rows are 10 records.
                m_host->ShowRecordPosition(grid, grid->GridRowCount() - 1, 1);
            } else {
                m_host->FitColumnWidths(grid);
                // The corner cell holds the statement, from which the host decides whether the tab
                // gets the editable mark. A grid without cells gives a null text.
                const QString cell = grid->GridRowCount() > 0 && grid->GridColumnCount() > 0 ? grid->GetCell(0, 0)
                                                                                               : QString();
                MarkEditable(grid->parentWidget(), m_host->IsSingleTableSelect(cell));
            }
        }
        // AddResultTab prepared the grids while they were still empty; they are prepared again now
        // that their data is in.
        if (mode == 0)
            for (TVirtualStringGrid *grid : ResultGrids())
                m_host->PrepareResultGrid(grid);
        m_host->MessagesText()->setPlainText(outputLines);
    }
    TResultPages *pages = m_host->ResultPageControl();
    // The index counts all tabs, Messages included, and may no longer fit if fewer tabs were
    // restored.
    if (activeIndex >= 0 && activeIndex < pages->count())
        pages->setCurrentIndex(activeIndex);
}

// ---------------------------------------------------------------------------
// Pop-up menu commands

void TResultDisplay::DisplaySQL1Click()
{
    QTableView *grid = GetActiveResultGrid();
    if (!grid)
        return;
    QString text;
    if (auto *virtualGrid = qobject_cast<TVirtualStringGrid *>(grid))
        text = virtualGrid->GetQueryText();
    // Grids that hold no query text of their own, a QTableWidget among them, fall back to the
    // corner cell. If that cannot be read either, the message is empty.
    if (text.isEmpty()) {
        try {
            text = GetGridCellText(grid, 0, 0);
        } catch (const std::exception &) {
            text.clear();
        }
    }
    ShowInfo(TrimW(text));
}

void TResultDisplay::ModifyResultCaption1Click()
{
    QWidget *page = ActiveResultTab();
    if (!page)
        return;
    TResultPages *pages = m_host->ResultPageControl();
    const int index = pages->indexOf(page);
    QString caption = pages->tabText(index);
    bool accepted = false;
    // A hook set by SetInputBox takes the place of the dialog. Both start from the present
    // caption, and the tab changes only if the input was accepted.
    if (inputBox()) {
        accepted = inputBox()(QStringLiteral("Result tab caption"), QStringLiteral("Enter a new caption for this results tab"),
                              caption);
    } else {
        caption = QInputDialog::getText(pages, QStringLiteral("Result tab caption"),
                                        QStringLiteral("Enter a new caption for this results tab"), QLineEdit::Normal,
                                        caption, &accepted);
    }
    if (accepted)
        pages->setTabText(index, caption);
}

void TResultDisplay::Displayallcolumns1Click()
{
    auto *grid = qobject_cast<TVirtualStringGrid *>(GetActiveResultGrid());
    if (!grid)
        return;
    grid->ShowAllColumns();
    // The widths are fitted again, as the columns that have come back need a width that suits
    // their texts.
    m_host->FitColumnWidths(grid);
}

void TResultDisplay::ppmResultGridPopup()
{
    auto *grid = qobject_cast<TVirtualStringGrid *>(GetActiveResultGrid());
    // A grid that is not a virtual grid gives null here, which greys the command out just as a
    // grid without hidden columns does.
    m_actDisplayAllColumns->setEnabled(grid && grid->CountHiddenColumns(-1) > 0);
}
