#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TDirectDB;

// The entries of the Catalog Insight pop-up without its window: three pages
// (Tables, Fields, Data), each a backing list of every entry and the shown
// list (all of them or the part that matches what is typed) with its
// selection and current entry; and the text that a pick writes.
//
// Entries: a table is its owner-qualified name and one kind letter ("V"
// view, "S" system table, "T" other); a field is the column, "|" and the
// table text, a join suggestion "-- JOIN --> " and the condition with an
// empty table text, and the first field entry "-- All Columns --"; a value
// is its text. Tables and Fields show their entries sorted without regard to
// letter case; values keep their order.
class TInsightLists
{
public:
    enum Page { kTables = 0, kFields = 1, kData = 2 };
    static constexpr const char *kAllColumns = "-- All Columns --";
    static constexpr const char *kJoinPrefix = "-- JOIN --> ";

    void AddTable(const QString &qualifiedName, char kind);
    // A table whose owner and name are known apart: its pick quotes them apart.
    void AddTable(const QString &owner, const QString &name, char kind);
    void AddField(const QString &column, const QString &tableText, const QString &lookupTable);
    void AddDataValue(const QString &table, const QString &column, const QString &value, const QString &prefix,
                      const QString &suffix);
    void ClearTables() { Clear(kTables); }
    void ClearFields() { Clear(kFields); }
    // Whether a filled Fields page starts with "-- All Columns --" (not where
    // a column list cannot stand, such as after a join's ON).
    void OfferAllColumns(bool offer) { m_offerAllColumns = offer; }
    void ClearData() { Clear(kData); }

    void ShowPage(int page);
    int GetActivePageKind() const { return m_active; }
    // Entries shown on the Fields page while it is active, else -1.
    int GetFieldCountOnPage() const;

    // The shown entries, selection and current entry of a page.
    const QStringList &Shown(int page) const
    {
        EnsureSorted(page);
        return m_pages[page].shown;
    }
    const QStringList &Backing(int page) const { return m_pages[page].backing; }
    QList<int> Selected(int page) const;
    int Current(int page) const
    {
        EnsureSorted(page);
        return m_pages[page].current;
    }
    // Selects (alone, or added with `extend`) and makes current one entry.
    void Select(int page, int index, bool extend);

    void RestoreList();
    // Narrows the active page to the entries holding the typed text and
    // selects the first whose name starts with it.
    void FilterAndSelect(const QString &typed, bool ownerNames);
    void MoveSelection(bool up);

    // The text that picking the active page's selection writes; a null text
    // when there is no current entry. A written join suggestion leaves the
    // shown list (not the backing list).
    QString TakePickText();

    // What leaving the active page asks for: the table whose columns fill the
    // Fields page (leaving Tables), or "lookup table|column" for the Data page
    // (leaving Fields); empty when nothing.
    QString TableForFieldsRequest() const;
    QString DataLookupRequest() const;

    // Alias choice and pick texts.
    void SetFromClause(const QString &clause) { m_fromClause = clause; }
    QString FromClause() const { return m_fromClause; }
    void SetConnection(TDirectDB *db) { m_db = db; }
    void SetForceQuoted(bool force) { m_forceQuoted = force; }
    void SetAssignAliases(bool assign) { m_assignAliases = assign; }
    QString MakeAlias(const QString &table) const;
    QString TableInsertText(const QString &entry) const;
    QString FieldInsertText(const QString &entry) const;
    QString DataInsertText(const QString &value) const;
    QString LiteralPrefix() const { return m_prefix; }
    QString LiteralSuffix() const { return m_suffix; }

    // The entry's text as drawn (a table without its kind letter).
    static QString TableName(const QString &entry);

private:
    bool m_offerAllColumns = true;
    struct PageLists {
        QStringList backing;
        QStringList shown;
        QList<bool> selected;
        int current = -1;
        bool shownUnsorted = false;  // entries appended since the last sort
        QStringList sortedBacking;   // the backing list as shown (sorted), made when needed
        bool sortedValid = false;
    };
    // Sorts what was appended (keeping selection and current entry with
    // their entries), so adding many entries costs one sort.
    void EnsureSorted(int page) const;
    const QStringList &SortedBacking(int page) const;
    void Clear(int page);
    void Append(int page, const QString &entry);
    void SetShown(int page, QStringList entries);
    QString Quote(const QString &name) const;

    mutable PageLists m_pages[3];
    // Owner and name of the tables added with them, by the drawn text.
    QHash<QString, QPair<QString, QString>> m_tableParts;
    int m_active = kTables;
    QString m_fromClause;
    QString m_firstTableText;
    int m_tableTextCount = 0;
    QString m_lookupTable;
    QString m_prefix;
    QString m_suffix;
    TDirectDB *m_db = nullptr;
    bool m_forceQuoted = false;
    bool m_assignAliases = true;
};
