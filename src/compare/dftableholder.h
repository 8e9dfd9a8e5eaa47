#pragma once
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;
class TDirectDB;
class TXMLAdapter;

// One column of a compared table pair.
struct TDFTableField {
    QString fieldName;
    bool isPk = false;       // part of the lookup key
    bool isSelected = true;  // read and compared

    void ReadXml(const QDomElement &element);
    void WriteXml(TXMLAdapter &xml, const QDomElement &parent) const;
    // From a binary template: true when all three fields were there whole.
    bool ReadBinary(QIODevice &device);
};

// One pair of tables to compare: side A's table and side B's table (the
// same name when B's is empty), their columns and the counts of the last run.
struct TDFTableHolder {
    bool selected = false;
    QString fullTableName;
    QString fullTableNameB;
    QList<TDFTableField> fields;
    qint64 totalRecords = 0;
    qint64 partiallyMatched = 0;
    qint64 notFound = 0;

    // B's table name: fullTableNameB, or fullTableName when that is empty.
    QString TableNameB() const { return fullTableNameB.isEmpty() ? fullTableName : fullTableNameB; }
    QStringList SelectedFieldNames() const;
    // The selected columns, each in the connection's identifier quotes, ", "-joined.
    QString GetSelectedFieldList(const TDirectDB *connection) const;
    int CountSelectedKeyFields() const;
    int CountSelectedFields() const;
    // One key flag per selected column; every column counts as key when none
    // of them is one, so that a row matches only when all its values agree.
    QList<bool> KeyFlags() const;

    void ReadXml(const QDomElement &element);
    void WriteXml(TXMLAdapter &xml, const QDomElement &parent) const;
    // From a binary template; false when the record is cut short or holds a
    // count larger than the bytes left could carry.
    bool ReadBinary(QIODevice &device);
};
