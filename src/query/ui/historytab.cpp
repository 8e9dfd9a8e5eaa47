// The History tab: the history grid, the command list and its window, the
// texts run again, the history file and the data source's result log.
#include "query/ui/historytab.h"
#include "app/ui/itempopup.h"
#include "query/logfilemanager.h"
#include "query/ui/historymodel.h"

#include "app/datafolder.h"
#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmcmdhistory.h"
#include "app/windowmessage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QFile>
#include <QDateTime>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <Qsci/qsciscintilla.h>

namespace {
constexpr int kHistoricCountDefault = 50;
// Returned by ToIntDef for text that is not a number. It lies below 1, so it can't be mistaken for
// a usable count.
constexpr int kInvalidCount = -10000;
constexpr int kCommandListDefault = 10;
// The shares add up to 98, which leaves a small margin in the width of the grid.
const int kHistoryColumnPercent[6] = {5, 8, 50, 17, 10, 8};

QString logLineBreak()
{
    return QStringLiteral("\r\n");
}

QString nowText()
{
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}
} // namespace

// ---- the History tab ----------------------------------------------------------------------

THistoryTab::THistoryTab(std::unique_ptr<IHistoryTabHost> host, QWidget *page, QWidget *toolBar)
    : m_host(std::move(host))
{
    // Runs after m_host is set, because the controls ask the host for its window.
    BuildControls(page, toolBar);
}

THistoryTab::~THistoryTab()
{
    // The grid may outlive the tab for a moment (the window's children go
    // last): its model must not read the historian once it is gone.
    if (m_historyModel) {
        // The model is a child of the grid, so both pointers are tested in case the grid went
        // first. The grid is detached before the delete, and deleting the model here also takes it
        // off the grid's list of children, so it is not destroyed a second time.
        if (grdHistory)
            grdHistory->setModel(nullptr);
        delete m_historyModel;
    }
}

// Builds the page and the tool bar, then connects them, then reads the settings. The page must
// already have a layout, because the splitter is added to it without a check.
void THistoryTab::BuildControls(QWidget *tbHistory, QWidget *pnlHistory)
{
    QWidget *window = m_host->Window();
    auto *split = new QSplitter(Qt::Vertical, tbHistory);
    split->setObjectName(QStringLiteral("splHistory"));
    grdHistory = new QTableView(split);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    // The model keeps a pointer to this tab's historian and owns none of its entries; the
    // destructor relies on that order of lifetimes.
    m_historyModel = new THistoryModel(&historian, grdHistory);
    grdHistory->setModel(m_historyModel);
    grdHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    grdHistory->verticalHeader()->hide();
    grdHistory->setWordWrap(false);
    grdHistory->horizontalHeader()->setSectionsMovable(false);
    grdHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = grdHistory->palette();
    palette.setColor(QPalette::Highlight, Qt::yellow);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    grdHistory->setPalette(palette);
    txtHistory = new QsciScintilla(split);
    txtHistory->setObjectName(QStringLiteral("txtHistory"));
    ApplyEditorSettings(txtHistory);
    txtHistory->setReadOnly(true);
    txtHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    tbHistory->layout()->addWidget(split);

    ppmHistoryPopup = new QMenu(window);
    ppmHistoryPopup->setObjectName(QStringLiteral("ppmHistoryPopup"));
    auto item = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    RunQuery1 = item(ppmHistoryPopup, "RunQuery1", QStringLiteral("Run Query"));
    Copytoclipboard4 = item(ppmHistoryPopup, "Copytoclipboard4", QStringLiteral("Copy to Clipboard"));
    ClearFilter1 = item(ppmHistoryPopup, "ClearFilter1", QStringLiteral("Clear Filter"));
    ClearHistory1 = item(ppmHistoryPopup, "ClearHistory1", QStringLiteral("Delete All Records"));
    ppmHistory = new QMenu(window);
    ppmHistory->setObjectName(QStringLiteral("ppmHistory"));
    Persisthistoricdata1 = item(ppmHistory, "Persisthistoricdata1", QStringLiteral("Persist historic data"));
    Persisthistoricdata1->setCheckable(true);
    // The initial check mark comes from the stored choice; LoadHistory sets it again later.
    Persisthistoricdata1->setChecked(THistorian::Persisting());
    Modifyhistoriccount1 = item(ppmHistory, "Modifyhistoriccount1", QStringLiteral("Modify historic count"));

    // The cast is unchecked: the tool bar's layout has to be a QHBoxLayout. That type is needed
    // for the addWidget call below that lets the search field take the spare width.
    auto *bar = static_cast<QHBoxLayout *>(pnlHistory->layout());
    auto button = [pnlHistory, bar](const char *name, const QString &caption) {
        auto *b = new QToolButton(pnlHistory);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    btnRunHistory = button("btnRunHistory", QStringLiteral("Run"));
    btnHistoryConfig = button("btnHistoryConfig", QStringLiteral("Configure"));
    txtHistorySearch = new QLineEdit(pnlHistory);
    txtHistorySearch->setObjectName(QStringLiteral("txtHistorySearch"));
    bar->addWidget(txtHistorySearch, 1);
    btnHistorySearch = button("btnHistorySearch", QStringLiteral("&Filter"));

    connect(grdHistory, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) {
                // Runs before the menu opens, because Run Query works on the grid's current row.
                // The position reported by an item view is relative to its viewport, so the menu
                // is placed through the viewport as well.
                SelectItemUnderMouse(grdHistory, at);
                ppmHistoryPopup->popup(grdHistory->viewport()->mapToGlobal(at));
            });
    connect(txtHistory, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ppmHistoryPopup->popup(txtHistory->mapToGlobal(at)); });
    // Has to come after setModel, which gives the grid a new selection model; a connection made
    // earlier would be to the old one.
    connect(grdHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowHistoryEntryText(); });
    // A click on the row that is already current changes no row and sends no currentRowChanged, so
    // the text is refreshed from here too.
    connect(grdHistory, &QTableView::clicked, this, [this] { ShowHistoryEntryText(); });
    // After the entries or the filter change, the grid lists only rows that
    // hold an entry (the filter's free slots keep their row numbers but are
    // hidden), the first of them becomes current, and the text view follows.
    connect(m_historyModel, &QAbstractItemModel::modelReset, this, [this] {
        // Stays -1 when no row holds an entry. No row is made current then, and the closing
        // ShowHistoryEntryText empties the text view. The grid's own reset, connected earlier by
        // setModel, has already run and dropped the old current row.
        int first = -1;
        for (int row = 0; row < m_historyModel->rowCount(); ++row) {
            const bool empty = !historian.GetItem(m_historyModel->PositionOfRow(row));
            grdHistory->setRowHidden(row, empty);
            if (!empty && first < 0)
                first = row;
        }
        if (first >= 0)
            grdHistory->setCurrentIndex(m_historyModel->index(first, 0));
        ShowHistoryEntryText();
    });
    // A double-click puts the row's statement into the query editor at the
    // caret (over the selection, as generated statements go in) and shows
    // the Query tab; the editor's text is otherwise kept.
    connect(grdHistory, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        const TQueryArtifact *entry = historian.GetItem(m_historyModel->PositionOfRow(index.row()));
        if (!entry)
            return;
        m_host->PutIntoEditor(entry->text);
    });
    connect(btnRunHistory, &QToolButton::clicked, this, &THistoryTab::btnRunHistoryClick);
    connect(RunQuery1, &QAction::triggered, this, &THistoryTab::btnRunHistoryClick);
    connect(Copytoclipboard4, &QAction::triggered, this, [this] {
        // The same menu opens over the grid and over the text view, so the focus is put on the
        // grid in both cases before the host copies.
        grdHistory->setFocus();
        m_host->CopyFocusedToClipboard();
    });
    connect(ClearFilter1, &QAction::triggered, this, &THistoryTab::ClearHistoryFilter);
    connect(ClearHistory1, &QAction::triggered, this, &THistoryTab::ClearHistory1Click);
    connect(btnHistoryConfig, &QToolButton::clicked, this,
            [this] { ppmHistory->popup(btnHistoryConfig->mapToGlobal(QPoint(1, btnHistoryConfig->height()))); });
    connect(Persisthistoricdata1, &QAction::triggered, this, &THistoryTab::Persisthistoricdata1Click);
    connect(Modifyhistoriccount1, &QAction::triggered, this, &THistoryTab::Modifyhistoriccount1Click);
    connect(btnHistorySearch, &QToolButton::clicked, this, &THistoryTab::ApplyHistoryFilter);
    connect(txtHistorySearch, &QLineEdit::returnPressed, this, &THistoryTab::ApplyHistoryFilter);

    // The ring's size from the settings (50 when not a number, or below 1).
    const int count = ToIntDef(ReadSetting(QStringLiteral("HistoricCount"), QString::number(kHistoricCountDefault)),
                               kHistoricCountDefault);
    historian.SetCapacity(count >= 1 ? count : kHistoricCountDefault);
    // Every window sets where the result logs go.
    TLogFileManager::SetExtension(QStringLiteral("log"));
    TLogFileManager::SetFolder(GetDataFolder() + QStringLiteral("logs/"));
}

void THistoryTab::SizeHistoryColumns()
{
    if (!grdHistory)
        return;
    const int width = grdHistory->viewport()->width();
    // Multiplying before dividing matters in whole numbers, as a share divided by 100 first would
    // be 0. A viewport of 1000 pixels gives 50, 80, 500, 170, 100 and 80, together 980.
    for (int i = 0; i < 6; ++i)
        grdHistory->setColumnWidth(i, width * kHistoryColumnPercent[i] / 100);
}

void THistoryTab::UpdateHistoryRowCount()
{
    m_historyModel->UpdateRowCount();
}

void THistoryTab::ShowHistoryEntryText()
{
    const QModelIndex current = grdHistory->currentIndex();
    // No current row, or a row without an entry, yields null and so empties the text view.
    const TQueryArtifact *entry =
        current.isValid() ? historian.GetItem(m_historyModel->PositionOfRow(current.row())) : nullptr;
    txtHistory->setText(entry ? entry->text : QString());
}

void THistoryTab::ApplyHistoryFilter()
{
    // Both the search text and the statements are lowered, so the filter ignores case. A blank
    // search switches the filter off instead of matching everything.
    const QString search = TrimW(txtHistorySearch->text().toLower());
    if (search.isEmpty()) {
        m_historyModel->SetFilter({}, false);
        return;
    }
    const int count = historian.Count();
    // One slot per entry, so the list is as long as the unfiltered history. Matches are packed at
    // the front, newest first, and the rest stay -1: with 5 entries and hits at positions 4 and 1
    // the filter is {4, 1, -1, -1, -1}. The reset handler then hides the three free rows.
    QList<int> filter(count, -1);
    int next = 0;
    for (int i = count - 1; i >= 0; --i) {
        const TQueryArtifact *entry = historian.GetItem(i);
        if (entry && entry->text.toLower().contains(search))
            filter[next++] = i;
    }
    m_historyModel->SetFilter(filter, true);
}

void THistoryTab::ClearHistoryFilter()
{
    txtHistorySearch->clear();
    m_historyModel->SetFilter({}, false);
}

void THistoryTab::btnRunHistoryClick()
{
    // Without a current row nothing is sent. The row goes out counted from 1, the way
    // TextToRunAgain reads an index for source 1.
    const QModelIndex current = grdHistory->currentIndex();
    if (current.isValid())
        SendWindowMessage(m_host->Window(), 3033, current.row() + 1, 1);
}

// Finds a text by its place in a list. Source 1 is the history grid, counted from 1; any other
// source is the command list, counted from 0. False means that the history has no entry there. An
// index outside the command list still returns true with an empty text, so a caller has to look at
// the text as well.
bool THistoryTab::TextToRunAgain(int index, int source, QString *text) const
{
    text->clear();
    if (source == 1) {
        int position = -1;
        // With a filter on, the index goes through the filter's slots, as the grid does. Otherwise
        // it counts back from the newest: with 5 entries, index 1 gives position 4 and index 5
        // gives position 0.
        if (m_historyModel->Filtered())
            position = index >= 1 && index <= m_historyModel->Filter().size() ? m_historyModel->Filter().at(index - 1)
                                                                              : -1;
        else
            position = historian.Count() - index;
        const TQueryArtifact *entry = historian.GetItem(position);
        if (!entry)
            return false;
        *text = entry->text;
    } else if (index >= 0 && index < commandList.size()) {
        *text = commandList.at(index);
    }
    return true;
}

void THistoryTab::ClearHistory1Click()
{
    if (!AskYesNo(QStringLiteral("This will permanently clear all history records. Do you wish to continue?")))
        return;
    // The entries go first, then the filter, whose positions no longer lead to anything. Until the
    // row count is updated the model still has its old number of rows, but they all resolve to -1
    // and are hidden.
    historian.Clear();
    ClearHistoryFilter();
    UpdateHistoryRowCount();
    txtHistory->clear();
    // The file follows at once: records the user deleted do not come back.
    if (m_host->HasConnection())
        historian.SaveInBackground(HistoryConnectionName());
}

void THistoryTab::Persisthistoricdata1Click()
{
    // QAction switches its check mark before it sends triggered, so isChecked() is already the new
    // choice.
    WriteSetting(QStringLiteral("PersistHistoricQueries"),
                 Persisthistoricdata1->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// Checks the answer before changing anything: "abc", "0" and "-3" all end with the error and leave
// both the capacity and the setting alone. Surrounding blanks are ignored for the check, but the
// setting is stored as typed.
bool THistoryTab::ApplyHistoricCount(const QString &answer)
{
    const int count = ToIntDef(answer.trimmed(), kInvalidCount);
    if (count == kInvalidCount || count < 1) {
        ShowError(QStringLiteral("Invalid number specified"));
        return false;
    }
    historian.SetCapacity(count);
    WriteSetting(QStringLiteral("HistoricCount"), answer);
    // A smaller capacity can leave fewer entries, so the model has to count them again.
    UpdateHistoryRowCount();
    return true;
}

void THistoryTab::Modifyhistoriccount1Click()
{
    const QString current = ReadSetting(QStringLiteral("HistoricCount"), QString::number(kHistoricCountDefault));
    bool ok = false;
    QString answer = QInputDialog::getText(m_host->Window(), QStringLiteral("Historic data count"),
                                           QStringLiteral("Specify a number, which represents the number of records "
                                                          "to hold in this grid"),
                                           QLineEdit::Normal, current, &ok);
    // Cancel falls back to the stored count, which is then applied once more.
    if (!ok)
        answer = current;
    ApplyHistoricCount(answer);
}

// ---- entries, the command list and re-runs ------------------------------------------------

void THistoryTab::AddHistoryItem(const QString &statement, qint64 durationMs, qint64 rows, int kind)
{
    auto *entry = new TQueryArtifact;
    entry->text = statement;
    entry->SetRanAt(QDateTime::currentDateTime());
    // The entry's fields are 32 bits wide, so larger values are held at the limit instead of
    // wrapping: 3,000,000,000 ms is stored as 2,147,483,647, and a negative duration as 0.
    entry->duration = qint32(std::clamp<qint64>(durationMs, 0, INT32_MAX));
    // -1 is kept as the mark for no row count, which the grid shows as "N/A"; anything lower
    // becomes -1 too.
    entry->rows = qint32(std::clamp<qint64>(rows, -1, INT32_MAX));
    entry->kind = qint8(kind);
    historian.Add(entry);
    // A filter made before the new entry does not know it, so it is dropped. The reset from the
    // following call then makes the newest entry the current row and shows its text.
    ClearHistoryFilter();
    UpdateHistoryRowCount();
}

// Puts the text at the front, so index 0 is the latest command. Repeated texts are kept as
// separate items.
void THistoryTab::AddToCommandHistory(const QString &text)
{
    commandList.prepend(text);
    const int max = ToIntDef(ReadSetting(QStringLiteral("MaxHistory"), QString::number(kCommandListDefault)),
                             kCommandListDefault);
    // A loop, since the limit is read anew on each call and may have been lowered: 11 texts with a
    // limit of 5 lose the six oldest. A limit of 0 or less still keeps the text just added.
    while (commandList.size() > std::max(max, 1))
        commandList.removeLast();
}

void THistoryTab::ShowCommandHistory()
{
    if (commandList.isEmpty())
        return;
    // The window is created on first use, as a child of the host's window, and is used again after
    // that; it gets the current list each time.
    if (!commandHistoryWindow) {
        commandHistoryWindow = new TfrmCmdHistory(m_host->Window());
        commandHistoryWindow->SetNotifyWindow(m_host->Window());
    }
    commandHistoryWindow->ShowHistory(commandList);
}

// ---- the history file ----------------------------------------------------------------------

QString THistoryTab::HistoryConnectionName() const
{
    return m_host->ConnectionName();
}

void THistoryTab::LoadHistory()
{
    const bool persisting = THistorian::Persisting();
    // Brought up to date even when nothing is loaded below. setChecked does not send triggered, so
    // the setting is not written back.
    if (Persisthistoricdata1)
        Persisthistoricdata1->setChecked(persisting);
    if (!persisting || !m_host->HasConnection())
        return;
    // The file holds what this window saved before a disconnect: it takes
    // the place of the entries instead of joining them again.
    if (QFile::exists(THistorian::HistoryFilePath(HistoryConnectionName())))
        historian.Clear();
    if (!historian.LoadFromFile(HistoryConnectionName()))
        ShowError(QStringLiteral("Unable to read history file."));
    // Done after a failed read as well, because the entries may have been cleared above and the
    // grid must not go on showing the old rows.
    ClearHistoryFilter();
    UpdateHistoryRowCount();
}

// ---- the result log ------------------------------------------------------------------------

void THistoryTab::LogStatementOutcome(const QString &statement)
{
    if (!TabrixConfiguration::Instance()->GetLogQueriesAndResults() || !m_host->HasConnection())
        return;
    TLogFileManager *logs = TLogFileManager::GetInstance();
    if (m_logName.isEmpty()) {
        // One open per run and window, matched by the close at its end.
        const QString name = HistoryConnectionName();
        // If the log can't be opened the name stays empty: this statement goes unlogged, the run
        // carries on, and the next statement tries again.
        if (!logs->Open(name))
            return;
        m_logName = name;
    }
    logs->Write(m_logName, logLineBreak() + logLineBreak() + nowText()
                               + QStringLiteral(" - Executing following script:") + logLineBreak() + statement
                               + logLineBreak());
}

void THistoryTab::WriteQueryLog(const QString &text)
{
    // Without an open log the text is dropped silently, so callers need not know whether logging
    // is on.
    if (!m_logName.isEmpty())
        TLogFileManager::GetInstance()->Write(m_logName, text);
}

// Has to be called at the end of a run, as it is what closes the log opened by
// LogStatementOutcome. The history is saved first and does not depend on logging, so it is written
// even when the method returns early.
void THistoryTab::EndRunHistoryAndLog()
{
    if (m_host->HasConnection() && THistorian::Persisting())
        historian.SaveInBackground(HistoryConnectionName());
    if (m_logName.isEmpty())
        return;
    TLogFileManager *logs = TLogFileManager::GetInstance();
    const QString dashes(54, QLatin1Char('-'));
    logs->Write(m_logName, dashes + logLineBreak() + nowText() + QStringLiteral(" - ") + m_host->RunOutcomeText()
                               + logLineBreak() + dashes + logLineBreak());
    // Closes by the name kept from the open, not by the host's present connection name, so the two
    // match even if the connection has changed or gone since. Clearing the name afterwards lets
    // the next run open its log again.
    logs->Close(m_logName);
    m_logName.clear();
}
