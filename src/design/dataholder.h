#pragma once
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDirectDB;
struct TTDFieldInfo;

// One line of a sample file or one row of a source table, kept as its
// values (a file line split at "|"); `nulls` marks the NULLs of a row.
struct TSourceRow {
    QStringList values;
    QList<bool> nulls;
};

// Switches `db` to `catalog` when it is not empty and not current; "" on
// success, else why not (a driver that takes the switch without making it
// counts as refusing).
QString SwitchToCatalog(TDirectDB *db, const QString &catalog);

// Status texts of the sources (code 4) go through this.
using TDataHolderNotice = std::function<void(int code, const QString &text)>;

// Serves the values of one INSERT parameter whose rule reads a sample text
// file or a column of another table. The first parameter of a source is its
// primary holder: it opens the file, or runs one query for every parameter
// of that table on a connection of its own, and moves to the next line or
// row once per generated row; the holders of later parameters of the same
// source take their own field of the primary's current line or row, so the
// values of one row come from one line or row.
//
// Set-up errors (a file that cannot be opened or has no line, a connection
// or catalog switch that is refused, a query that fails, a parent table
// without rows) throw TMorvaException.
class TDataHolder
{
public:
    TDataHolder();
    ~TDataHolder();
    TDataHolder(const TDataHolder &) = delete;
    TDataHolder &operator=(const TDataHolder &) = delete;

    void prepare();
    void setOwnerWindow(TDataHolderNotice notice) { m_notice = std::move(notice); }
    // Makes this holder (of parameter `index`) the primary of its source and
    // the holders of later parameters reading the same source its secondaries.
    // `rules` holds the rule of each parameter.
    void setup(const std::vector<const TTDFieldInfo *> &rules, int index,
               std::vector<std::unique_ptr<TDataHolder>> &holders, qint64 rowCount);
    // The query of a table source's primary and the token numbers of all its
    // holders; names are quoted on `connection`.
    void buildSelect(std::vector<std::unique_ptr<TDataHolder>> &holders, TDirectDB *connection);
    void setConnectionInfo(const QString &catalog, const QString &dataSource, const QString &user,
                           const QString &password);
    // Opens the source and reads its first group (primary holders only).
    void open();
    bool isPrimary() const { return m_primary; }
    bool isTableSource() const { return !m_fieldName.isEmpty(); }
    QString describe() const { return m_sourceName + QStringLiteral(" -- ") + m_fieldName; }
    QString sourceName() const { return m_sourceName; }
    QString selectText() const { return m_selectText; }
    int tokenNumber() const { return m_token; }

    // This holder's value for the current row: false for NULL (the source's
    // NULL, or a source that ran out). `maxLength` above 0 cuts the text.
    bool nextValue(int maxLength, std::vector<std::unique_ptr<TDataHolder>> &holders, QString *value);

    // The column types of a table source's result, by SQL type.
    const QList<qint16> &columnTypes() const { return m_columnTypes; }

private:
    const TSourceRow *currentRow(bool advance, std::vector<std::unique_ptr<TDataHolder>> &holders);
    bool advance();
    void connectSource();
    void refill();
    int readFileGroup(int limit);
    int readTableGroup(int limit);
    void notice(int code, const QString &text) const;
    quint16 draw();

    TDataHolderNotice m_notice;
    int m_cacheCount = 0;
    int m_cachePercent = 100;
    bool m_empty = true;
    bool m_primary = true;
    int m_primaryIndex = -1;
    qint64 m_recSoFar = -1;
    QString m_sourceName;
    QString m_fieldName;
    int m_token = 1;
    qint64 m_totalRecordsToProcess = 0;
    std::vector<TSourceRow> m_cache;
    QString m_selectText;
    std::unique_ptr<QFile> m_inputFile;
    bool m_sequential = false;
    qint64 m_cursor = -1;
    bool m_endOfInput = false;
    bool m_ranOut = false;         // sequential read past the last line or row
    bool m_everRead = false;
    qint64 m_readTotal = 0;        // lines or rows read so far
    bool m_reopenPerGroup = false; // SQLite: no cursor stays open between groups
    std::unique_ptr<TDirectDB> m_dbConn;
    QString m_dataSource;
    QString m_password;
    QString m_userId;
    QString m_catalog;
    QString m_ownerName;
    QString m_tableName;
    QList<qint16> m_columnTypes;
    int m_columns = 0;
    quint32 *m_randomState = nullptr;

public:
    // The engine's generator, so that random reads draw from the run's sequence.
    void setRandomState(quint32 *state) { m_randomState = state; }
};
