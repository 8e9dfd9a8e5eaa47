#pragma once
#include <QString>
#include <QtGlobal>

class QIODevice;

// Where the values of one column come from.
enum TDataKind : qint8 {
    kDataKindNull = 0,      // always NULL
    kDataKindRandom = 1,    // random data
    kDataKindFormatted = 2, // ranges, sequences, masks, fixed bit
    kDataKindTextFile = 3,  // a field of a sample text file
    kDataKindTable = 4,     // a column of another table
};

// The rule of one column of a test-data run. The stored form (WriteToFile /
// ReadFromFile) is the template's 32 values per rule; the type class and
// the parameter number are not stored.
struct TTDFieldInfo {
    quint8 typeClass = 5;          // GetSQLTypeClass(sqlType)
    qint8 dataKind = kDataKindNull;
    qint32 nullPercent = 30;       // 0 never NULL, 100 always
    bool unique = false;
    bool foreignKey = false;
    bool autoNumber = false;       // filled by the database: not inserted
    bool ignored = false;          // excluded by the user: not inserted
    bool allowDecimals = false;
    bool maxLength = false;        // character values take the column's full size
    bool includeTime = true;
    bool sequentialRead = false;
    bool bitOn = false;
    bool numericKey = true;
    QString fieldName;
    qint32 sqlType = 0;
    QString typeName;
    qint32 precision = 0;
    qint32 scale = 0;
    qint32 sizeLimit = 0;
    qint32 paramNumber = 0;        // 1-based "?" of the INSERT, 0 when not inserted
    QString start;
    QString end;
    QString seqStart;
    QString format;
    QString increment;
    QString padding;
    QString inputFile;
    QString tokenNumber;
    QString inputOwner;
    QString inputTable;
    QString inputField;
    QString recordsPerDay;
    QString cacheCount = QStringLiteral("1000");
    QString cachePercent = QStringLiteral("100");

    // Both return the bytes moved; ReadFromFile returns -1 when the file
    // ends inside the rule, holds a refused text or a data kind that is none
    // of TDataKind (the rule then is left as it was; `refusal`, when given,
    // then names the kind and its byte offset in the file). After a read the
    // type class follows the SQL type.
    int WriteToFile(QIODevice &device) const;
    int ReadFromFile(QIODevice &device, QString *refusal = nullptr);
};

// The options of one run.
struct TDGOptions {
    bool useTransaction = false;
    bool autoCommit = true;
    bool autoRollback = false;
    bool runInterimQuery = false;
    QString interimInterval = QStringLiteral("500");
    QString interimQuery;
    QString tableName;             // owner-qualified when the connection uses owners
    QString numberOfRecords = QStringLiteral("1000");

    int WriteToFile(QIODevice &device) const;
    // -1 when the file ends inside the options (left as they were).
    int ReadFromFile(QIODevice &device);
};

// "Always NULL", "Random data", "Formatted data", "Input from a text file",
// "Input from " + table + "(" + field + ")", else "Error, invalid type".
QString GetDataKindText(const TTDFieldInfo &rule);
// Input owner + "." + input table, or the table alone for a blank owner.
QString GetSourceTableName(const TTDFieldInfo &rule);
