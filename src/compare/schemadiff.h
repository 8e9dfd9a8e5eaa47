#pragma once
#include "compare/gendiff.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QDomElement;
class QIODevice;
class TXMLAdapter;
class TDBTable;
class TDBTableCollection;
class TDBProcCollection;
class TDBProcs;
class TExtendedNode;

// One detail option of a primary object ("Field names", "Indexes", ...).
class TDBDiffDetailOption
{
public:
    bool isSelected = false;
    QString optionName;

    void ReadXml(const QDomElement &element);
    void WriteXml(TXMLAdapter &xml, QDomElement &element) const;
    // The bytes read; -1 when the record is not whole.
    qint64 ReadBinary(QIODevice &device);
};

// One primary object of the comparison ("Tables", "Views", ...) with its
// detail options.
class TDBDiffPrimaryObjects
{
public:
    bool isSelected = false;
    bool isCustom = false; // kept in templates, not used by the comparison
    QString objName;
    QList<TDBDiffDetailOption> detailOptions;

    void ReadXml(const QDomElement &element);
    void WriteXml(TXMLAdapter &xml, QDomElement &element) const;
    qint64 ReadBinary(QIODevice &device);
};

// The schema comparison: the tables, views and procedures of side A are
// paired by name with those of side B and compared (columns, indexes,
// triggers, view columns, parameters, sources), then written as an HTML
// report, one way or both ways. Catalog reads that fail are failures of the
// run, never "missing in B".
class TDifferentiator : public TGenericDifferentiator
{
public:
    TDifferentiator();
    ~TDifferentiator();

    QString imageMatch;
    QString imageUnMatch;

    // Result codes of a comparison.
    enum { NoMatch = 0, Match = 1, NotCompared = 2 };

    // Opens both sides (quietly, no prompt); the plug-ins are looked up by
    // their aliases. False with "Connection to <source> failed."
    bool Connect(const QString &dsnA, const QString &dsnB, const QString &uidA, const QString &uidB,
                 const QString &pwdA, const QString &pwdB, const QString &pluginA, const QString &pluginB,
                 QString *error);

    QList<TDBDiffPrimaryObjects> &PrimaryObjects() { return m_primary; }
    const QList<TDBDiffPrimaryObjects> &PrimaryObjects() const { return m_primary; }
    // Every object and option selected; the plug-in's options only where
    // plug-in A supports them.
    static QList<TDBDiffPrimaryObjects> DefaultPrimaryObjects(TDBPlugin *plugin);
    bool IsOptionSelected(const QString &objName, const QString &optionName) const;

    // ---- fetching (false with LastError when a listing failed) ---------------
    bool FetchTables();
    bool FetchViews();
    bool FetchProcedures();
    TDBTableCollection &TablesA() { return *m_tablesA; }
    TDBTableCollection &TablesB() { return *m_tablesB; }
    TDBTableCollection &ViewsA() { return *m_viewsA; }
    TDBTableCollection &ViewsB() { return *m_viewsB; }
    TDBProcCollection &ProcsA() { return *m_procsA; }
    TDBProcCollection &ProcsB() { return *m_procsB; }

    // ---- comparisons of one pair (codes 0, 1, 2; report text of A appended) --
    int CompareTableFields(TDBTable *a, TDBTable *b);
    int CompareIndexes(TDBTable *a, TDBTable *b);
    int CompareTriggers(TDBTable *a, TDBTable *b);
    int CompareViewFields(TDBTable *a, TDBTable *b);
    int CompareProcedureParameters(TDBProcs *a, TDBProcs *b);
    bool CompareExtensions(QStringList &lines);
    // A's values of the node's first column, each looked for among B's (B's
    // own node of the same name, on B's connection).
    void CompareExtension(QStringList &lines, TExtendedNode *nodeA,
                          const std::vector<std::unique_ptr<TExtendedNode>> &nodesB);

    // The cell texts of the current pivot.
    QString MatchCell() const { return m_match; }
    QString MismatchCell() const { return m_mismatch; }
    QString NotApplicableCell() const { return m_na; }
    QString SkippedCell() const { return m_skipped; }

    // ---- report ------------------------------------------------------------
    // Writes the report (both ways with bothDb; the sides are exchanged back
    // afterwards). False with the reason when the report name is empty, the
    // old report cannot be replaced, a catalog read failed or a page could
    // not be saved; a stop is no failure.
    bool RunReport() override;
    QString GetObjectAnchor(const TDBTable *table) const;
    QString GetProcedureAnchor(const TDBProcs *proc) const;
    // The page of an object's details (file name without folder): the anchor
    // made safe as a file name, numbered when two objects would share it.
    QString ObjectPageName(const QString &anchor, const QString &suffix);

    // ---- templates ---------------------------------------------------------
    bool LoadTemplate(const QString &fileName, QString *error) override;
    int ReadTemplateXml(const QString &fileName, QString *error);
    bool SaveTemplate(const QString &fileName, QString *error) override;
    bool WriteTemplateXml(const QString &fileName, QString *error);

private:
    void ReportProgress(int step, int percent, const QString &text);
    QString NameKey(const QString &name) const;
    QString TableKey(const TDBTable *table) const;
    QString ProcKey(const TDBProcs *proc) const;
    bool CheckStop();
    void CatalogFailure(const QString &what, TDirectDB *db);
    void AppendGrid(QString &reportText, const TReportGrid &grid, const QString &caption) const;
    bool WriteReport(QStringList &lines, bool secondPivot);
    void WriteObjectSummary(QStringList &lines);
    // The checks a side's plug-in (or the lack of one: Generic ODBC) kept
    // this comparison from making, one sentence each; empty when none.
    QStringList ChecksNotMade();
    void WriteChecksNotMade(QStringList &lines);
    bool WriteTableSummary(QStringList &lines);
    bool WriteViewSummary(QStringList &lines);
    bool WriteProcedureSummary(QStringList &lines);
    void WriteObjectPage(QStringList &lines, const QString &page, QString *reportText);
    static void WriteGoToTop(QStringList &lines);
    // Pieces of the three summaries: the name cell linking to the object's
    // page or anchor, a result code as a cell, both object scripts of a pair
    // that differ, a wholly matching row hidden, and the grid written.
    QString SummaryNameCell(const QString &anchor, const QString &name, QString &page);
    QString CodeCell(int code) const;
    QString ScriptPair(const QString &kind, const QString &textA, const QString &textB) const;
    void HideIfMatching(QStringList &row, QString &reportText, QString &page) const;
    static void WriteSummaryGrid(QStringList &lines, const TReportGrid &grid, const QString &caption);
    bool SaveReportPage(const QStringList &lines, const QString &fileName);
    bool ConnectSides(const TTemplateSides &sides, QString *error) override;
    bool ApplyBinaryTemplate(const QString &fileName, QString *error);

    QList<TDBDiffPrimaryObjects> m_primary;
    std::unique_ptr<TDBTableCollection> m_tablesA, m_tablesB, m_viewsA, m_viewsB;
    std::unique_ptr<TDBProcCollection> m_procsA, m_procsB;
    QString m_match, m_mismatch, m_na, m_skipped;
    QString m_suffix;
    bool m_failed = false;
    QSet<QString> m_pageNames;
    // Per pivot, the detail page of each object of A (empty: none).
    QStringList m_tablePages, m_viewPages, m_procPages;
};
