/*
 * Holds the pick lists for tables, fields and data values and makes the text that a pick inserts.
 * Each page has a backing list with everything added and a shown list that filtering rebuilds from
 * it. Adding only marks the order as stale; sorting waits until a reader needs it, so a row index
 * means something only after EnsureSorted. Entries are plain strings that carry their own
 * structure: a table ends in one kind letter, a field is the column, a bar and its table text. The
 * insert methods take them apart again.
 */
#include "assist/insightlists.h"

#include "assist/wordbreaker.h"

#include "app/debuglog.h"
#include "app/sqltext.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"

#include <algorithm>

namespace {

// The positions of `entries` in sorted order (letter case ignored, equal
// entries in their order), comparing folded keys made once per entry.
QList<int> sortedOrder(const QStringList &entries)
{
    QStringList keys;
    keys.reserve(entries.size());
    for (const QString &e : entries)
        keys.append(e.toCaseFolded());
    QList<int> order(entries.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Only positions are sorted, so the caller can move parallel lists the same way.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return keys.at(x) < keys.at(y); });
    return order;
}

} // namespace

QString TInsightLists::TableName(const QString &entry)
{
    // Drops the kind letter that AddTable put at the end: "dbo.ordersT" gives "dbo.orders".
    return entry.left(entry.size() - 1);
}

void TInsightLists::Clear(int page)
{
    m_pages[page] = PageLists();
    // The owner and name pairs are keyed by the table texts and must go with them.
    if (page == kTables)
        m_tableParts.clear();
}

void TInsightLists::Append(int page, const QString &entry)
{
    // The entry joins both lists, so it shows up even while a filter is on. Data values are never
    // marked as unsorted and keep the order they were added in.
    PageLists &p = m_pages[page];
    p.backing.append(entry);
    p.sortedValid = false;
    p.shown.append(entry);
    p.selected.append(false);
    if (page != kData)
        p.shownUnsorted = true;
}

void TInsightLists::EnsureSorted(int page) const
{
    // Shown, selected and current describe the same rows and have to be reordered together. This
    // happens in const methods as well, because it changes only the order and not what is listed.
    PageLists &p = m_pages[page];
    if (!p.shownUnsorted)
        return;
    p.shownUnsorted = false;
    const QList<int> order = sortedOrder(p.shown);
    QStringList shown;
    QList<bool> selected;
    shown.reserve(order.size());
    selected.reserve(order.size());
    int current = -1;
    for (int i = 0; i < order.size(); ++i) {
        shown.append(p.shown.at(order.at(i)));
        selected.append(p.selected.at(order.at(i)));
        // Finds the new place of the current row: with the order 2, 0, 1 the old row 0 becomes row
        // 1. When no row is current, -1 matches nothing and stays.
        if (order.at(i) == p.current)
            current = i;
    }
    p.shown = std::move(shown);
    p.selected = std::move(selected);
    p.current = current;
}

const QStringList &TInsightLists::SortedBacking(int page) const
{
    // Built once and kept until the next Append to the page, so filtering at each keystroke does
    // not sort again. The returned reference points into the page and changes with it.
    PageLists &p = m_pages[page];
    if (!p.sortedValid) {
        if (page == kData) {
            p.sortedBacking = p.backing;
        } else {
            p.sortedBacking.clear();
            p.sortedBacking.reserve(p.backing.size());
            for (int i : sortedOrder(p.backing))
                p.sortedBacking.append(p.backing.at(i));
        }
        p.sortedValid = true;
    }
    return p.sortedBacking;
}

// `entries` keep the order of the sorted backing list.
void TInsightLists::SetShown(int page, QStringList entries)
{
    PageLists &p = m_pages[page];
    p.shown = std::move(entries);
    p.shownUnsorted = false;
    // One flag per shown row; the old selection and current row are dropped because their indexes
    // belonged to the former list.
    p.selected = QList<bool>(p.shown.size(), false);
    p.current = -1;
}

void TInsightLists::AddTable(const QString &qualifiedName, char kind)
{
    // `kind` is compared as a number, not as a letter: 1 gives "V", 3 gives "S" and everything
    // else "T".
    Append(kTables, qualifiedName + QLatin1Char(kind == 1 ? 'V' : kind == 3 ? 'S' : 'T'));
}

void TInsightLists::AddTable(const QString &owner, const QString &name, char kind)
{
    const QString text = owner.trimmed().isEmpty() ? name : owner + QLatin1Char('.') + name;
    // The joined text cannot be split reliably when a name contains a dot, so the parts are kept
    // beside it. If two pairs give the same text, the first one stays.
    if (!m_tableParts.contains(text))
        m_tableParts.insert(text, {owner.trimmed().isEmpty() ? QString() : owner, name});
    AddTable(text, kind);
}

void TInsightLists::AddField(const QString &column, const QString &tableText, const QString &lookupTable)
{
    // The first field on an empty page starts a new set and resets the table count and the text to
    // compare with.
    if (m_pages[kFields].shown.isEmpty()) {
        if (m_offerAllColumns)
            Append(kFields, QString::fromLatin1(kAllColumns));
        m_tableTextCount = 1;
        m_firstTableText = tableText;
    }
    // Counts fields, not tables: three columns of one table and then two of another give 3. Only
    // the difference between 1 and more than 1 has a meaning.
    if (tableText != m_firstTableText)
        ++m_tableTextCount;
    m_lookupTable = lookupTable;
    Append(kFields, column + QLatin1Char('|') + tableText);
}

void TInsightLists::AddDataValue(const QString &, const QString &, const QString &value, const QString &prefix,
                                 const QString &suffix)
{
    // Prefix and suffix are kept once for the page, so those of the last value added apply to all
    // values.
    m_prefix = prefix;
    m_suffix = suffix;
    Append(kData, value);
}

void TInsightLists::ShowPage(int page)
{
    if (page >= kTables && page <= kData)
        m_active = page;
}

int TInsightLists::GetFieldCountOnPage() const
{
    return m_active == kFields ? int(m_pages[kFields].shown.size()) : -1;
}

QList<int> TInsightLists::Selected(int page) const
{
    EnsureSorted(page);
    QList<int> out;
    const PageLists &p = m_pages[page];
    for (int i = 0; i < p.selected.size(); ++i)
        if (p.selected.at(i))
            out.append(i);
    return out;
}

void TInsightLists::Select(int page, int index, bool extend)
{
    // Sorting first makes `index` refer to the rows as displayed. An index out of range changes
    // nothing, not even the old selection.
    EnsureSorted(page);
    PageLists &p = m_pages[page];
    if (index < 0 || index >= p.shown.size())
        return;
    if (!extend)
        p.selected.fill(false);
    p.selected[index] = true;
    p.current = index;
}

void TInsightLists::RestoreList()
{
    // Brings back every entry of the active page and clears its selection.
    SetShown(m_active, SortedBacking(m_active));
}

void TInsightLists::FilterAndSelect(const QString &typed, bool ownerNames)
{
    QString x = typed.toLower();
    DebugLog(QStringLiteral("Original value = ") + x);
    QStringList kept;
    // The filter looks at the whole entry, including the kind letter of a table and the table text
    // of a field. The selection further down compares only the beginning of the name.
    for (const QString &entry : SortedBacking(m_active))
        if (entry.contains(x, Qt::CaseInsensitive))
            kept.append(entry);
    SetShown(m_active, kept);
    // When owners are listed and no dot was typed, "ord" is compared with the part after the owner
    // and so selects "dbo.ordersT".
    const bool nameOnly = m_active == kTables && !x.contains(QLatin1Char('.')) && ownerNames;
    // Only the selection drops the part up to the dot; the filter above has used all of the typed
    // text.
    if (m_active == kFields && x.contains(QLatin1Char('.')))
        x = x.mid(x.indexOf(QLatin1Char('.')) + 1);
    // Every entry starts with an empty text, so without this the first row would be selected.
    if (x.isEmpty())
        return;
    PageLists &p = m_pages[m_active];
    for (int i = 0; i < p.shown.size(); ++i) {
        QString e = p.shown.at(i).trimmed().toLower();
        if (m_active == kTables && nameOnly) {
            e.chop(1);
            const qsizetype dot = e.indexOf(QLatin1Char('.'));
            if (dot >= 0)
                e = e.mid(dot + 1);
        } else if (m_active == kFields) {
            const qsizetype bar = e.indexOf(QLatin1Char('|'));
            // An entry without a bar gives an empty text and is never selected here.
            e = bar >= 0 ? e.left(bar) : QString();
        }
        if (!e.isEmpty() && e.startsWith(x)) {
            Select(m_active, i, false);
            return;
        }
    }
}

void TInsightLists::MoveSelection(bool up)
{
    EnsureSorted(m_active);
    PageLists &p = m_pages[m_active];
    if (p.shown.isEmpty())
        return;
    // Moves from the first selected row and leaves just one selected: with rows 2 and 4, down
    // gives 3 and up gives 1. With none selected both directions go to row 0, and the ends do not
    // wrap.
    const int first = int(p.selected.indexOf(true));
    const int last = int(p.shown.size()) - 1;
    int next;
    if (up)
        next = first <= 1 ? 0 : first - 1;
    else
        next = first < 0 ? 0 : qMin(first + 1, last);
    Select(m_active, next, false);
}

QString TInsightLists::Quote(const QString &name) const
{
    if (!m_db)
        return name;
    return m_forceQuoted ? m_db->QuoteIdentifier(name) : m_db->QuoteIfNeeded(name);
}

QString TInsightLists::MakeAlias(const QString &table) const
{
    QStringList inUse;
    // Comma items and joined tables alike.
    for (const TWordBreaker::TFromItem &item : TWordBreaker::GetFromItems(m_fromClause, QChar()))
        inUse.append(item.alias.toLower());
    if (table.isEmpty())
        return table;
    // "Orders" gives "o", then "o1" to "o20" while those are taken, and at last the table name
    // itself. Both sides are in lower case, so an alias "O" in the query counts as taken.
    const QString candidate = table.left(1).toLower();
    if (!inUse.contains(candidate))
        return candidate;
    for (int n = 1; n <= 20; ++n) {
        const QString numbered = candidate + QString::number(n);
        if (!inUse.contains(numbered))
            return numbered;
    }
    return table;
}

QString TInsightLists::TableInsertText(const QString &entry) const
{
    const QString name = TableName(entry);
    QString quoted, bareName;
    const auto parts = m_tableParts.constFind(name);
    if (parts != m_tableParts.constEnd()) {
        // Owner and name quoted apart: a dot or quote inside either stays in its part.
        bareName = parts->second;
        quoted = m_forceQuoted ? QuotedTableName(m_db, parts->first, parts->second, false)
                               : ReadableTableName(m_db, parts->first, parts->second);
    } else {
        // Tables added as one ready-made text have no stored parts: the text is quoted as a whole,
        // and the owner is taken off only for the alias.
        bareName = StripOwnerPrefix(name);
        quoted = Quote(name);
    }
    // "from " gives a FROM clause of one blank: the first table still gets
    // no alias.
    if (m_fromClause.trimmed().isEmpty() || !m_assignAliases)
        return quoted;
    return quoted + QLatin1Char(' ') + MakeAlias(bareName);
}

QString TInsightLists::FieldInsertText(const QString &entry) const
{
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    QString column = bar >= 0 ? entry.left(bar) : entry;
    const QString tableText = bar >= 0 ? entry.mid(bar + 1) : QString();
    const QString join = QString::fromLatin1(kJoinPrefix);
    // A join suggestion is inserted as it stands after its prefix, without quoting or a table in
    // front.
    if (column.contains(join))
        return column.mid(column.indexOf(join) + join.size());
    column = Quote(column);
    if (tableText.trimmed().isEmpty() || m_tableTextCount == 1)
        return column;
    // The last word is the alias when there is one: "name|orders o" gives "o.name", and
    // "name|orders" gives "orders.name".
    const QStringList words = tableText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? column : words.last() + QLatin1Char('.') + column;
}

QString TInsightLists::DataInsertText(const QString &value) const
{
    // A suffix inside the value is doubled, so the literal stays whole.
    QString inner = value;
    if (!m_suffix.isEmpty())
        inner.replace(m_suffix, m_suffix + m_suffix);
    // With a single quote as prefix and suffix, O'Brien becomes 'O''Brien'.
    return m_prefix + inner + m_suffix;
}

QString TInsightLists::TakePickText()
{
    EnsureSorted(m_active);
    PageLists &p = m_pages[m_active];
    // Without a current row the result is null, which is how a caller can tell "nothing picked"
    // from a pick with empty text.
    if (p.current < 0 || p.current >= p.shown.size())
        return QString();
    QList<int> chosen;
    // The all-columns row stands for the other rows only while the list is unfiltered; the sizes
    // differ once a filter has hidden something.
    if (m_active == kFields && !p.selected.isEmpty() && p.selected.at(0)
        && p.shown.at(0) == QLatin1String(kAllColumns) && p.shown.size() == p.backing.size()) {
        // Every column; a join suggestion is no column.
        for (int i = 1; i < p.shown.size(); ++i)
            if (!p.shown.at(i).contains(QLatin1String(kJoinPrefix)))
                chosen.append(i);
    } else {
        chosen = Selected(m_active);
    }
    QStringList parts;
    QList<int> joinsTaken;
    for (int i : chosen) {
        const QString &entry = p.shown.at(i);
        switch (m_active) {
        case kTables:
            parts.append(TableInsertText(entry));
            break;
        case kFields:
            // Join suggestions are noted here and removed after the loop, because `entry` and the
            // indexes in `chosen` refer to the list as it is now.
            if (entry.contains(QLatin1String(kJoinPrefix)) && i != 0)
                joinsTaken.append(i);
            parts.append(FieldInsertText(entry));
            break;
        default:
            parts.append(DataInsertText(entry));
        }
    }
    // Goes from the highest index down, so a removal does not shift the rows still to be removed.
    // The backing list keeps them, and RestoreList shows them again.
    for (qsizetype k = joinsTaken.size() - 1; k >= 0; --k) {
        p.shown.removeAt(joinsTaken.at(k));
        p.selected.removeAt(joinsTaken.at(k));
    }
    // Rows may have gone, so the current one is pulled back into range; an empty list gives -1.
    p.current = qMin<int>(p.current, int(p.shown.size()) - 1);
    QString text = parts.join(QStringLiteral(", "));
    // Joining no parts gives a null string; it is made empty but not null, since null means that
    // there was no current row.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

QString TInsightLists::TableForFieldsRequest() const
{
    EnsureSorted(kTables);
    const PageLists &p = m_pages[kTables];
    if (p.current < 0 || p.current >= p.shown.size())
        return QString();
    // Uses the current row, whatever else is selected, and returns its name without the kind
    // letter.
    return TableName(p.shown.at(p.current));
}

QString TInsightLists::DataLookupRequest() const
{
    EnsureSorted(kFields);
    const PageLists &p = m_pages[kFields];
    if (p.current < 0 || p.current >= p.shown.size() || m_lookupTable.trimmed().isEmpty())
        return QString();
    const QStringList parts = p.shown.at(p.current).split(QLatin1Char('|'));
    // Just one bar is accepted, so an entry without a table text, or with a bar inside a name,
    // gives no request.
    if (parts.size() != 2)
        return QString();
    // The order is turned round: the lookup table comes first and the column after the bar.
    return m_lookupTable + QLatin1Char('|') + parts.at(0);
}
