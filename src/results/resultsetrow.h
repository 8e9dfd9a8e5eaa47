#pragma once
#include <QString>
#include <QStringList>

class TExtendedNode;

// One fetched row of a plug-in extension's query: its values by column and
// the extension that produced it. The catalog tree keeps such rows as the
// data of the nodes an extension added; the query window's row list owns them.
class TResultSetRow
{
public:
    explicit TResultSetRow(int columnCount);

    static QString OutOfRangeMessage() { return QStringLiteral("Column number is greater than actual columns."); }

    int ColumnCount() const { return m_columnCount; }
    // The value of column `column` (0-based); outside the row an information
    // box and the empty text.
    QString GetValue(int column) const;
    // Stores the value; outside the row an information box and nothing stored.
    void SetValue(int column, const QString &value);
    // Every value in column order.
    const QStringList &Values() const { return m_values; }

    TExtendedNode *GetExtendedNode() const { return m_extendedNode; }
    void SetExtendedNode(TExtendedNode *node) { m_extendedNode = node; }

private:
    bool InRange(int column) const;

    QStringList m_values;
    int m_columnCount;
    TExtendedNode *m_extendedNode = nullptr; // not owned
};
