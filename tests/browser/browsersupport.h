/*
 * Gives the catalog tests a connection with its listed tables, a golden-file check, an in-memory
 * grid and a plug-in whose parameters come from a hash. A test calls CatalogConnection::Open
 * first; it connects and then fills the table collection through Reload, and Table looks names up
 * in that collection. TextGrid keeps what is written through the TGridSink interface, so that Cell
 * and Header can read it back.
 */
#pragma once
// Shared pieces of the catalog action tests: a connection with its table
// collection, golden-file comparison and readable texts in failures.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "catalog/dbtablecollection.h"
#include "catalog/dbtable.h"
#include "catalog/dbplugin.h"
#include "dbaccess/gridsink.h"

#include <QHash>
#include <QVector>

#include <QDir>
#include <QFile>

#include <memory>
#include <ostream>

// Stands in the global namespace beside QString because GoogleTest finds PrintTo by
// argument-dependent lookup; inside browsertest it would not be found.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace browsertest {

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty, so a missing golden file fails the comparison
    // for a non-empty text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares with tests/browser/golden/<name>; TABRIX_WRITE_GOLDEN=1 writes it.
inline void ExpectGolden(const QString &text, const QString &name)
{
    const QString path = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/browser/golden/") + name;
    if (qEnvironmentVariableIntValue("TABRIX_WRITE_GOLDEN") == 1) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(text.toUtf8());
    }
    // Both sides are compared as UTF-8 bytes read without text mode, so line endings count too.
    EXPECT_EQ(text.toUtf8().toStdString(), ReadAll(path).toStdString()) << name.toStdString();
}

// A connection of the test's driver and its tables and views.
class CatalogConnection
{
public:
    bool Open(const QString &user, const QString &dsn, const QString &owner)
    {
        db = std::make_unique<TDirectDB>(nullptr, user, QString(), dsn, true, false);
        if (!db->connected)
            return false;
        return Reload(owner);
    }
    bool Reload(const QString &owner)
    {
        // A new collection each time keeps a second listing from adding to the first.
        tables = std::make_unique<TDBTableCollection>();
        return db->getListOfTables3(4, QString(), tables.get(), owner, QString());
    }
    TDBTable *Table(const QString &qualified) const { return tables->FindByQualifiedName(qualified); }

    std::unique_ptr<TDirectDB> db;
    std::unique_ptr<TDBTableCollection> tables;
};

// A plain grid store of texts.
class TextGrid : public TGridSink
{
public:
    bool HasRowNumberColumn() const override { return true; }
    void ClearData() override { m_cells.clear(); m_columns = 0; }
    void SetColumnCount(int count) override
    {
        m_columns = count;
        // Rows and columns may be set in either order: here existing rows get the new width, and
        // SetRowCount widens the rows it adds. ClearData also resets the width to 0, so
        // SetColumnCount must come before the next SetCell.
        for (auto &row : m_cells)
            row.resize(count);
    }
    int ColumnCount() const override { return m_columns; }
    qint64 RowCount() const override { return m_cells.size(); }
    void SetRowCount(qint64 count) override
    {
        m_cells.resize(count);
        for (auto &row : m_cells)
            row.resize(m_columns);
    }
    void SetCell(int column, qint64 row, const QString &text) override
    {
        if (column < 0 || column >= m_columns || row < 0 || row >= m_cells.size())
            throw std::out_of_range("Index out of bound");
        m_cells[row][column] = text;
    }
    void SetColumnWidth(int, int) override {}
    // A cell outside the grid reads as an empty text, while SetCell throws for one.
    QString Cell(int column, qint64 row) const { return m_cells.value(row).value(column); }
    // Row 0 is taken as the header row.
    QStringList Header() const { return m_cells.isEmpty() ? QStringList() : QStringList(m_cells.first().begin(), m_cells.first().end()); }

private:
    int m_columns = 0;
    QVector<QVector<QString>> m_cells;
};

// A plug-in with the test's own parameters.
class ParameterPlugin : public TDBPlugin
{
public:
    QHash<QString, QString> parameters;
    QString GetParameter(const QString &name) override { return parameters.value(name); }
};

}  // namespace browsertest
