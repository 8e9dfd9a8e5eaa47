#pragma once
#include <QAbstractTableModel>
#include <QList>

class THistorian;

// The History tab's grid: one row per entry, newest on top, or the rows of
// the filter (a free slot of the filter shows an empty row). Six columns:
// "Seq #", "Type", "SQL Statement", "Ran At", "Ran For", "Rows".
class THistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit THistoryModel(const THistorian *history, QObject *parent = nullptr);

    // Row count = the history's entries as they are now.
    void UpdateRowCount();
    // The filter's logical positions (-1 a free slot), or none.
    void SetFilter(const QList<int> &positions, bool on);
    bool Filtered() const { return m_filtered; }
    const QList<int> &Filter() const { return m_filter; }
    // The history's logical position shown on a model row; -1 for none.
    int PositionOfRow(int row) const;
    // The repaint after a change of the entries or the filter.
    void Refresh();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The texts of the Type column by kind, and the shown start of a statement.
    static QString KindText(int kind);
    static QString StatementCellText(const QString &text);

private:
    const THistorian *m_history;
    QList<int> m_filter;
    bool m_filtered = false;
    int m_rows = 0;
};
