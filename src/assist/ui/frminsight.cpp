/*
 * Displays the tables, fields and data values held by m_lists in three list widgets, one to a tab.
 * Changes are made in m_lists first, and Sync then rebuilds the widget from it; the user's clicks
 * travel the other way through SelectionChanged. m_syncing is set while code changes the widgets,
 * so their signals are not taken for user input. Switching tabs by hand asks the query window to
 * fill the next page from the selection on the page left, and ClosePopup hands the picked text to
 * replaceWord.
 */
#include "assist/ui/frminsight.h"

#include "app/tabrixconfig.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QListWidget *makeList(QWidget *page, const char *name)
{
    auto *list = new QListWidget(page);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Clicking an entry must not take the keyboard from the query window, where typing goes on.
    list->setFocusPolicy(Qt::NoFocus);
    list->setUniformItemSizes(true);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    return list;
}

} // namespace

TfrmInsight::TfrmInsight(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmInsight"));
    setWindowTitle(QStringLiteral("Catalog Insight"));
    // Qt::Widget keeps it a child drawn inside its owner rather than a window of its own.
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    setFocusPolicy(Qt::NoFocus);
    // A child widget does not paint its background by default, and the query window would show
    // through the gaps.
    setAutoFillBackground(true);
    resize(kDefaultWidth, 278);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    pgMain = new QTabWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    pgMain->setTabPosition(QTabWidget::South);
    pgMain->setFocusPolicy(Qt::NoFocus);
    tabTables = new QWidget;
    tabTables->setObjectName(QStringLiteral("tabTables"));
    tabFields = new QWidget;
    tabFields->setObjectName(QStringLiteral("tabFields"));
    tabData = new QWidget;
    tabData->setObjectName(QStringLiteral("tabData"));
    lstTables = makeList(tabTables, "lstTables");
    lstFields = makeList(tabFields, "lstFields");
    lstData = makeList(tabData, "lstData");
    pgMain->addTab(tabTables, QStringLiteral("Tables"));
    pgMain->addTab(tabFields, QStringLiteral("Fields"));
    pgMain->addTab(tabData, QStringLiteral("Data"));
    root->addWidget(pgMain, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    auto *panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setPlainText(QStringLiteral("Tip. Hold CTRL key to select multiple entries. You may bring up this window by "
                                       "typing CTRL+SPACE in query window"));
    panelLayout->addWidget(Memo1);
    root->addWidget(Panel1);

    // The page numbers 0 to 2 are at once the tab indexes and the page kinds of m_lists, so the
    // tabs must be added in that order.
    for (int page = 0; page < 3; ++page) {
        QListWidget *list = ListOf(page);
        connect(list, &QListWidget::itemSelectionChanged, this, [this, page] { SelectionChanged(page); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { ClosePopup(true); });
    }
    // Connected only after the tabs are in place: adding the first one makes it current, which
    // would already run pgMainChanged.
    connect(pgMain, &QTabWidget::currentChanged, this, &TfrmInsight::pgMainChanged);
    // Hidden explicitly, or it would appear together with its owner.
    hide();
}

QListWidget *TfrmInsight::ListOf(int page) const
{
    return page == TInsightLists::kTables ? lstTables : page == TInsightLists::kFields ? lstFields : lstData;
}

void TfrmInsight::Sync(int page)
{
    QListWidget *list = ListOf(page);
    // Clearing the list and restoring the selection emit itemSelectionChanged; without the flag,
    // SelectionChanged would write the half-restored selection back into m_lists.
    m_syncing = true;
    list->clear();
    QStyle *style = QApplication::style();
    const QStringList &shown = m_lists.Shown(page);
    for (int i = 0; i < shown.size(); ++i) {
        const QString &entry = shown.at(i);
        QString text = entry;
        QIcon icon;
        if (page == TInsightLists::kTables) {
            text = TInsightLists::TableName(entry);
            // The last character of a table entry gives its kind: V and S have icons of their own,
            // and anything else gets the file icon.
            icon = style->standardIcon(entry.endsWith(QLatin1Char('V'))   ? QStyle::SP_FileLinkIcon
                                       : entry.endsWith(QLatin1Char('S')) ? QStyle::SP_DriveHDIcon
                                                                          : QStyle::SP_FileIcon);
        } else if (page == TInsightLists::kFields) {
            // A field entry is the name, then "|" and its table: "ID|ORDERS" is shown as "ID
            // (ORDERS)", while "ID" and "ID|" are both shown as "ID".
            const qsizetype bar = entry.indexOf(QLatin1Char('|'));
            const QString table = bar >= 0 ? entry.mid(bar + 1) : QString();
            text = bar >= 0 ? entry.left(bar) : entry;
            if (!table.isEmpty())
                text += QStringLiteral("  (") + table + QLatin1Char(')');
            icon = style->standardIcon(entry.contains(QLatin1String(TInsightLists::kJoinPrefix))
                                           ? QStyle::SP_ArrowRight
                                           : QStyle::SP_FileDialogDetailedView);
        } else {
            icon = style->standardIcon(QStyle::SP_FileDialogInfoView);
        }
        auto *item = new QListWidgetItem(icon, text, list);
        // The raw entry stays with the item because the shown text has lost its structure; Widen
        // splits it again to measure the parts.
        item->setData(Qt::UserRole, entry);
    }
    for (int i : m_lists.Selected(page))
        list->item(i)->setSelected(true);
    if (m_lists.Current(page) >= 0) {
        // NoUpdate moves the current row without touching the selection restored just above, which
        // may cover several rows.
        list->setCurrentRow(m_lists.Current(page), QItemSelectionModel::NoUpdate);
        list->scrollToItem(list->item(m_lists.Current(page)));
    }
    m_syncing = false;
    if (isVisible())
        Widen(page);
}

// Grows the pop-up to fit its widest entry and never narrows it. On the Fields page the name is
// measured in bold and the table in the normal font: a name of 200 pixels and a table of 130 need
// 200 + 25 + 130 + 70 = 425, so a pop-up 315 wide becomes 430.
void TfrmInsight::Widen(int page)
{
    QListWidget *list = ListOf(page);
    const QFontMetrics fm(list->font());
    QFont bold = list->font();
    bold.setBold(true);
    const QFontMetrics fb(bold);
    int needed = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QString entry = list->item(i)->data(Qt::UserRole).toString();
        int w;
        if (page == TInsightLists::kFields) {
            const qsizetype bar = entry.indexOf(QLatin1Char('|'));
            const QString table = bar >= 0 ? entry.mid(bar + 1) : QString();
            w = fb.horizontalAdvance(bar >= 0 ? entry.left(bar) : entry)
              + (table.isEmpty() ? 0 : 25 + fm.horizontalAdvance(QLatin1Char('(') + table + QLatin1Char(')'))) + 70;
        } else {
            w = fm.horizontalAdvance(list->item(i)->text()) + 55;
        }
        // Each entry counts for at most kMaxNeededWidth, so a single very long one cannot stretch
        // the pop-up across the window.
        needed = qMax(needed, qMin(w, kMaxNeededWidth));
    }
    if (width() < needed)
        OnWiden(needed + 5);
}

void TfrmInsight::OnWiden(int width)
{
    resize(width, height());
}

void TfrmInsight::FormActivate()
{
    const TabrixConfiguration *config = TabrixConfiguration::Instance();
    m_lists.SetForceQuoted(config->GetForceQuotedObjectsInIntelliTips());
    m_lists.SetAssignAliases(config->GetAssignAliasesInTip());
}

void TfrmInsight::AddField(const QString &c, const QString &t, const QString &k)
{
    m_lists.AddField(c, t, k);
    Sync(TInsightLists::kFields);
}

void TfrmInsight::AddDataValue(const QString &t, const QString &c, const QString &v, const QString &p, const QString &s)
{
    m_lists.AddDataValue(t, c, v, p, s);
    Sync(TInsightLists::kData);
}

void TfrmInsight::ClearTables()
{
    m_lists.ClearTables();
    Sync(TInsightLists::kTables);
}

void TfrmInsight::ClearFields()
{
    m_lists.ClearFields();
    Sync(TInsightLists::kFields);
}

void TfrmInsight::ClearData()
{
    m_lists.ClearData();
    Sync(TInsightLists::kData);
}

// Switches the page from code; other kinds than 0 to 2 are ignored. m_shownPage is set here
// because pgMainChanged returns early under the flag, so no columns or values are requested as
// they are when the user switches.
void TfrmInsight::ShowPage(int kind)
{
    if (kind < 0 || kind > 2)
        return;
    m_lists.ShowPage(kind);
    m_shownPage = kind;
    m_syncing = true;
    pgMain->setCurrentIndex(kind);
    m_syncing = false;
}

void TfrmInsight::RestoreList()
{
    m_lists.RestoreList();
    Sync(m_lists.GetActivePageKind());
}

void TfrmInsight::FilterAndSelect(const QString &typed, bool ownerNames)
{
    m_lists.FilterAndSelect(typed, ownerNames);
    Sync(m_lists.GetActivePageKind());
}

// The selection is moved in m_lists and then redrawn, since the list widgets have no focus and get
// no arrow keys themselves.
void TfrmInsight::MoveSelection(bool up)
{
    m_lists.MoveSelection(up);
    Sync(m_lists.GetActivePageKind());
}

void TfrmInsight::ClosePopup(bool insert)
{
    if (insert) {
        // The page is noted before the pick is taken, so the list the pick came from is the one
        // redrawn.
        const int page = m_lists.GetActivePageKind();
        const QString text = m_lists.TakePickText();
        Sync(page);
        // Only a null text means there is nothing to write; an empty text that is not null is
        // still passed on.
        if (!text.isNull() && replaceWord)
            replaceWord(text);
    }
    hide();
}

void TfrmInsight::SelectionChanged(int page)
{
    if (m_syncing)
        return;
    QListWidget *list = ListOf(page);
    bool first = true;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) {
            // The first selected row is passed with false and the later ones with true: rows 1, 3
            // and 4 give Select(1, false), Select(3, true), Select(4, true).
            m_lists.Select(page, i, !first);
            first = false;
        }
    // The current row is reported once more at the end, so it is the last one m_lists hears of,
    // wherever it stands among the selected rows.
    if (list->currentRow() >= 0 && list->currentItem()->isSelected())
        m_lists.Select(page, list->currentRow(), true);
}

void TfrmInsight::pgMainChanged(int index)
{
    if (m_syncing)
        return;
    // The page being left decides what the new one is filled with.
    const int from = m_shownPage;
    // The signal carries only the new index, so the page on show is remembered here for the next
    // switch.
    m_shownPage = index;
    if (from == TInsightLists::kTables) {
        const QString table = m_lists.TableForFieldsRequest();
        if (!table.isEmpty() && fieldsOfTable)
            fieldsOfTable(table);
    } else if (from == TInsightLists::kFields) {
        const QString request = m_lists.DataLookupRequest();
        if (!request.isEmpty() && dataLookup)
            dataLookup(request);
    }
    // The requests above are read from m_lists before it turns to the new page. The Sync that
    // follows draws that page even when no request was made or no callback is set.
    m_lists.ShowPage(index);
    Sync(index);
}
