#pragma once
#include "compare/dftableholder.h"
#include "compare/gendiff.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One differing column of a kept row: both values as shown (at most 255
// characters each; `cut` when either was longer).
struct TDFDetailResultRecord {
    int column = 0; // 1-based among the selected columns
    QString name;
    QString valueRead;
    QString valueLookup;
    bool cut = false;
};

// One row of the reading side that was not found, or found with differences.
struct TDFResultRecord {
    QString keyText; // the condition that finds the row, as shown in the report
    int status = 0;  // 1 partial match, 2 not found
    QList<TDFDetailResultRecord> details;
};

// One value of a fetched row.
struct TDFValue {
    bool isNull = false;
    QString text;       // characters, numbers as the driver writes them, bytes as hexadecimal
    QDateTime dateTime; // date and time columns
    bool cut = false;   // longer than the read limit
};

// The text of a result status: "Match", "Partial Match", "No found", "Error".
QString ResultStatusText(int status);

// The data comparison: for every selected table pair, every row of side A
// is looked for by its key columns in side B and compared column by column;
// rows that differ or are missing are kept for the HTML report. Both sides
// are read once in key order and merged where the key order is one this
// engine can follow; otherwise (or when a side's rows arrive out of that
// order) the pair is read again and each row is looked up by a statement
// prepared once. Values never enter SQL text.
class TDataDifferentiator : public TGenericDifferentiator
{
public:
    TDataDifferentiator();
    ~TDataDifferentiator();

    QString outputTableName;

    // Opens both sides (quietly, no prompt) and replaces the current
    // connections. False with "Connection to <source> failed." when either
    // side does not connect; the plug-in names are kept in any case.
    bool Connect(const QString &dsnA, const QString &dsnB, const QString &uidA, const QString &uidB,
                 const QString &pwdA, const QString &pwdB, const QString &pluginA, const QString &pluginB,
                 QString *error);
    // The plug-in names of the two sides as last connected.
    QString PluginNameA() const { return m_pluginNameA; }
    QString PluginNameB() const { return m_pluginNameB; }
    void SetPluginNames(const QString &a, const QString &b);

    QList<TDFTableHolder> &GetTablePairs() { return m_pairs; }
    const QList<TDFTableHolder> &GetTablePairs() const { return m_pairs; }
    // Fills a pair's columns from side A's catalog: all selected, key flags
    // from the primary key. False when the table cannot be found.
    bool FillTableFields(TDFTableHolder &pair);

    // Compares one pair (reading side A, looking up in B); the kept results
    // are those of this pair. False with LastError when it could not be done;
    // a stop ends it early with true.
    bool CompareTable(const TDFTableHolder &pair, qint64 *rows, bool secondPivot);
    const QList<TDFResultRecord> &Results() const { return m_results; }
    // Forces every pair to be compared by single-row lookups.
    void SetForceLookup(bool force) { m_forceLookup = force; }
    // Whether the last CompareTable merged both sides (false: lookups).
    bool LastCompareMerged() const { return m_lastMerged; }

    // ---- report ------------------------------------------------------------
    // Compares every selected pair and writes the report; both ways when
    // bothDb is set (the sides are exchanged back afterwards). False with
    // the reason when the report name is empty, a pair or a lookup failed or
    // a page could not be saved; a stop is no failure.
    bool RunReport() override;
    QString GetLinkName(const TDFTableHolder &pair, const QString &suffix) const;

    // ---- templates -----------------------------------------------------------
    bool LoadTemplate(const QString &fileName, QString *error) override;
    // 0 not a data-diff XML document; 1 read, a side not connected; 2 read and connected.
    int ReadTemplateXml(const QString &fileName, QString *error);
    bool SaveTemplate(const QString &fileName, QString *error) override;
    bool WriteTemplateXml(const QString &fileName, QString *error);

private:
    struct Column;
    struct SideTable;
    bool ResolveTable(TDirectDB *connection, const QString &qualifiedName, SideTable *table, QString *error);
    bool CompareByMerge(const TDFTableHolder &pair, const SideTable &read, const SideTable &look, qint64 *rows,
                        bool *orderBroken);
    bool CompareByLookup(const TDFTableHolder &pair, const SideTable &read, const SideTable &look, qint64 *rows);
    bool OpenRead(TDirectDB *db, const TDFTableHolder &pair, const SideTable &table, bool ordered,
                  QList<Column> *columns);
    bool ReadRow(TDirectDB *db, const QList<Column> &columns, QList<TDFValue> *values);
    void CompareRow(const QList<Column> &readCols, const QList<TDFValue> &readRow, const QList<Column> &lookCols,
                    const QList<TDFValue> &lookRow, TDFResultRecord *result) const;
    int CompareKeys(const QList<Column> &cols, const QList<TDFValue> &a, const QList<TDFValue> &b) const;
    bool KeyHasNull(const QList<Column> &cols, const QList<TDFValue> &row) const;
    QString KeyText(const QList<Column> &cols, const QList<TDFValue> &row, TDirectDB *lookup) const;
    void RowProcessed(qint64 rows);
    bool WriteReport(const QString &pageFile);
    void WritePairSummary(const TDFTableHolder &pair, qint64 rows, QStringList &summary, QStringList &details);
    void WriteRowDetails(const TDFTableHolder &pair, QStringList &details, const TDFResultRecord &result,
                         const QString &anchor) const;
    void WriteTablesPage(QStringList &lines);
    bool SaveReportFile(QStringList &lines, const QString &fileName);
    bool ConnectSides(const TTemplateSides &sides, QString *error) override;
    bool ApplyBinaryTemplate(const QString &fileName, QString *error);

    QList<TDFTableHolder> m_pairs;
    QList<TDFResultRecord> m_results;
    QString m_pluginNameA;
    QString m_pluginNameB;
    bool m_forceLookup = false;
    bool m_lastMerged = false;
    bool m_reportFailed = false;
    int m_maxFieldSize = 32000; // settings read once per pair
    qint64 m_msVariance = 0;
    QString m_lookTableShown;
};
