#pragma once
#include <initializer_list>
#include <utility>
#include "results/pagecanvas.h"

#include "dbaccess/typeinfo.h"

#include <QList>
#include <QString>
#include <functional>

class TDBTableCollection;
class TDBProcCollection;
class TDBTable;
class TDBProcs;
class TDBPlugin;
class TDirectDB;
struct TDBFields;
struct TDBIndex;
struct TDBProcFields;

// The choices of one catalog print job. Every flag starts on.
struct TCatPrint {
    QString companyName;
    QString remarks;
    bool printTables = true;
    bool tableColumns = true;
    bool tableIndexes = true;
    bool printViews = true;
    bool viewColumns = true;
    bool storedProcedures = true;
    bool dataTypes = true;
    bool titlePage = true;
    bool summaryPage = true;
    bool newPageAfterEntity = true;
    bool sortColumns = true;
};

// The description of a database: title page, tables and views with their
// columns and indexes, procedures with their parameters, data types and a
// summary, on fixed coordinates in thousandths of an inch. Objects print only
// when their print flag is set.
class TCatalogReport
{
public:
    TCatalogReport(IPageCanvas &canvas, const TCatPrint &choices, TDBTableCollection *tables,
                   TDBProcCollection *procedures);

    QList<TSQLTypeInfo> dataTypes;
    QString databaseName;
    // The status text of the job ("" at the end).
    std::function<void(const QString &text)> status;
    // The object whose details are being loaded ("" when done).
    std::function<void(const QString &qualifiedName)> loading;
    // Loads an object's details when absent; false (with *error set) stops the job.
    std::function<bool(TDBTable *table, QString *error)> loadTable;
    std::function<bool(TDBProcs *procedure, QString *error)> loadProcedure;

    // False when the device failed or a loader refused (see Error()).
    bool Print();
    QString Error() const { return m_error; }

    // The loaders of the catalog model: nothing while a run holds the
    // connection ("The connection is busy running a query").
    static bool LoadTableDetails(TDirectDB *db, TDBPlugin *plugin, TDBTable *table, QString *error);
    static bool LoadProcedureDetails(TDirectDB *db, TDBProcs *procedure, QString *error);

    static QString NullableText(int code);
    static QString ParameterKindText(int kind);
    static QString SearchableText(int searchable);

    // The passes, public so that each can be checked on its own.
    void PrintTitlePage();
    void PrintTable(int tType);
    void PrintProcedures();
    void PrintDataTypes();
    void PrintSummaryPage();

private:
    void SetStatus(const QString &text);
    bool LoadTablesForPrint(bool onlyMarked, int kind);
    bool LoadProceduresForPrint(bool onlyMarked);
    bool EnsurePage();
    void ClosePage();
    void PrintPageFooter();
    void PrintSectionHeading(int y, const QString &text, bool continued);
    void Text(int x, int y, const QString &text);
    void DetailList(int *y, const QString &heading, int firstRowOffset, int rows,
                    const std::function<void(int y)> &header, const std::function<void(int y, int row)> &row);
    // One row of column headings: each text at its x position.
    void HeadingRow(int y, std::initializer_list<std::pair<int, const char *>> headings);
    void ColumnHeader(int y);
    void IndexHeader(int y);
    void ParameterHeader(int y);
    void DataTypeHeader(int y);
    void SetFont(const QString &family, int points, bool bold = false, bool italic = false, bool underline = false);
    bool Stopped() const { return m_failed || !m_canvas.IsOk(); }

    IPageCanvas &m_canvas;
    TCatPrint m_choices;
    TDBTableCollection *m_tables;
    TDBProcCollection *m_procedures;
    bool m_pendingPage = false;
    bool m_pageHasContent = false;
    bool m_failed = false;
    QString m_error;
};
