#pragma once
#include "assist/insightlists.h"

#include <QWidget>

#include <functional>

class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class TDirectDB;

// The Catalog Insight pop-up: a frameless child over its query window with
// the Tables, Fields and Data pages. It never takes the keyboard focus; the
// query window drives it (narrowing, Up, Down, Enter) and fills its pages.
// What it asks of the window goes through three calls: write a text at the
// caret, fill the Fields page with a table's columns, fill the Data page
// with a column's values ("lookup table|column").
class TfrmInsight : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmInsight(QWidget *owner);

    std::function<void(const QString &text)> replaceWord;
    std::function<void(const QString &table)> fieldsOfTable;
    std::function<void(const QString &tableAndColumn)> dataLookup;

    QTabWidget *pgMain = nullptr;
    QWidget *tabTables = nullptr;
    QWidget *tabFields = nullptr;
    QWidget *tabData = nullptr;
    QListWidget *lstTables = nullptr;
    QListWidget *lstFields = nullptr;
    QListWidget *lstData = nullptr;
    QWidget *Panel1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    TInsightLists &Lists() { return m_lists; }

    void AddTable(const QString &name, char kind) { m_lists.AddTable(name, kind); Sync(TInsightLists::kTables); }
    void AddField(const QString &c, const QString &t, const QString &k);
    void AddDataValue(const QString &t, const QString &c, const QString &v, const QString &p, const QString &s);
    void ClearTables();
    void ClearFields();
    void ClearData();
    void ShowPage(int kind);
    int GetActivePageKind() const { return m_lists.GetActivePageKind(); }
    int GetFieldCountOnPage() const { return m_lists.GetFieldCountOnPage(); }
    void RestoreList();
    void FilterAndSelect(const QString &typed, bool ownerNames);
    void MoveSelection(bool up);
    // Writes the pick when `insert` is set, then hides.
    void ClosePopup(bool insert);
    void SetFromClause(const QString &clause) { m_lists.SetFromClause(clause); }
    void SetConnection(TDirectDB *db) { m_lists.SetConnection(db); }
    // The width setter; entries wider than the pop-up widen it up to 605.
    void OnWiden(int width);
    // Reads the quoting and alias settings (at each showing).
    void FormActivate();
    // The list widget of a page, rebuilt from the lists.
    QListWidget *ListOf(int page) const;
    void Sync(int page);

    static constexpr int kDefaultWidth = 315;
    static constexpr int kMaxNeededWidth = 600;

private:
    void pgMainChanged(int index);
    void SelectionChanged(int page);
    void Widen(int page);

    TInsightLists m_lists;
    int m_shownPage = 0;
    bool m_syncing = false;
};
