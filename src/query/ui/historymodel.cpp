/*
 * Presents a historian's entries as a read-only table without copying them: a cell is looked up in
 * the historian at the moment a view asks for it. PositionOfRow is the single place where a row
 * becomes a history position, either by counting back from the newest entry or through the
 * filter's list. The row count is a snapshot, so whoever changes the entries has to call
 * UpdateRowCount afterwards. That call and SetFilter reset the model, which makes attached views
 * start over.
 */
#include "query/ui/historymodel.h"
#include "query/historian.h"
#include "query/outcometext.h"

#include "app/datetimeutil.h"
#include "app/startupsettings.h"
#include "app/textutil.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLocale>

THistoryModel::THistoryModel(const THistorian *history, QObject *parent)
    : QAbstractTableModel(parent)
    , m_history(history)
{
}

void THistoryModel::UpdateRowCount()
{
    beginResetModel();
    m_rows = m_history->Count();
    endResetModel();
}

void THistoryModel::SetFilter(const QList<int> &positions, bool on)
{
    beginResetModel();
    // The row count stays as it was; rows past the end of a shorter list resolve to -1.
    m_filter = positions;
    m_filtered = on;
    endResetModel();
}

void THistoryModel::Refresh()
{
    // With no rows there is no valid index to announce, hence the guard.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, 5));
}

int THistoryModel::PositionOfRow(int row) const
{
    if (row < 0 || row >= m_rows)
        return -1;
    if (m_filtered)
        return row < m_filter.size() ? m_filter.at(row) : -1;
    // With 5 entries row 0 maps to position 4, the newest, and row 4 to position 0. If entries
    // were removed since the last UpdateRowCount the result can fall below 0, which is reported as
    // -1.
    const int position = m_history->Count() - 1 - row;
    return position >= 0 ? position : -1;
}

int THistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int THistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 6;
}

QString THistoryModel::KindText(int kind)
{
    switch (kind) {
    case HistoryResultSet:
        return QStringLiteral("SELECT");
    case HistoryRowCount:
        return QStringLiteral("DML");
    case HistoryNoCount:
        return QStringLiteral("DDL");
    case HistoryError:
        return QStringLiteral("ERROR");
    default:
        return QStringLiteral("Unknown");
    }
}

QString THistoryModel::StatementCellText(const QString &text)
{
    // The cut to 64 characters comes first, so a very long statement costs no more to show than a
    // short one.
    return TrimW(ReplaceAllW(text.left(64), QStringLiteral("\r\n"), QStringLiteral(" "), 1000));
}

QVariant THistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    // Shades every second row: row 1 gives (1 + 1) % 2 == 0 and turns grey, row 0 keeps the
    // default.
    if (role == Qt::BackgroundRole)
        return (row + 1) % 2 == 0 ? QVariant(QBrush(QColor(240, 240, 240))) : QVariant();
    const TQueryArtifact *entry = m_history->GetItem(PositionOfRow(row));
    if (role == Qt::FontRole) {
        if (column == 1 || column == 2)
            return QFont(GlobalResultsetFontName);
        return {};
    }
    if (role == Qt::ForegroundRole) {
        if (column != 1 || !entry)
            return QBrush(Qt::black);
        switch (entry->kind) {
        case HistoryResultSet:
            return QBrush(QColor(0, 0, 128));
        case HistoryRowCount:
            return QBrush(QColor(0, 128, 0));
        case HistoryNoCount:
            return QBrush(QColor(128, 0, 128));
        default:
            return QBrush(Qt::red);
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    // Answered before the entry is checked, so a row without an entry still has its number.
    if (column == 0)
        return QString::number(row + 1);
    if (!entry)
        return QString();
    switch (column) {
    case 1:
        return KindText(entry->kind);
    case 2:
        return StatementCellText(entry->text);
    case 3:
        return QLocale().toString(entry->RanAt(), QLocale::ShortFormat);
    case 4:
        return TrimW(FormatElapsedMs(entry->duration));
    case 5:
        // A negative count marks a statement that reported no number of rows.
        return entry->rows < 0 ? QStringLiteral("N/A") : QString::number(entry->rows);
    default:
        return {};
    }
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const titles[] = {"Seq #", "Type", "SQL Statement", "Ran At", "Ran For", "Rows"};
    // The range check also guards the access to `titles`; anything else is left to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return QString::fromLatin1(titles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
