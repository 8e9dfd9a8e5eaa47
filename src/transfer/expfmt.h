#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Export templates (".qet"): everything needed to repeat an export without
// the wizard, either into a text file or into a table of a data source.
// The file form is XML; two older fixed-size binary forms are read as well
// and rewritten as XML by ReadFromFile. Templates hold passwords: they are
// written scrambled and the file is readable by its owner only.

// One column of the source query's result (entry i belongs to column i + 1).
struct TTargetField {
    QString fieldName;   // target column that receives the value; "" when none
    qint16 transfer = 0; // 1 when the column is transferred
};

// A text record of the binary form, its text fields decoded.
struct TBinaryTextRecord {
    qint32 sourceSQLLength = 0;
    QString fileName;
    QString separator;
    QString suid;
    QString spwd;
    QString sdsn;
    bool fixedLen = false;
    bool incTitle = false;
    bool writeNULLs = false;
};

// A database record of the binary form, its text fields decoded.
struct TBinaryOdbcRecord {
    qint32 sourceSQLLength = 0;
    qint32 targetSQLLength = 0;
    qint32 numTargetFields = 0;
    QString suid;
    QString spwd;
    QString sdsn;
    QString tuid;
    QString tpwd;
    QString tdsn;
    QString oTable;
    QString oOwner;
};

// Options of a text-file export.
class TXMLTextInfo
{
public:
    TXMLTextInfo() = default;
    // Copies a binary record; a separator of one tab, one blank or nothing
    // becomes "{TAB}", "{SPACE}" or "{NONE}". The binary forms have no
    // enclosing text.
    void SetFromRecord(const TBinaryTextRecord &record);

    QString fileName;                       // may hold date-time placeholders
    QString separator = QStringLiteral(","); // "{TAB}", "{SPACE}", "{NONE}" are tokens
    QString suid;
    QString sdsn;
    QString spwd; // plain in memory
    QString encloseByString;
    bool fixedLen = false;
    bool incTitle = true;
    bool writeNULLs = false;
};

// Options of a database transfer.
class TXMLExpParam
{
public:
    TXMLExpParam() = default;
    void SetFromRecord(const TBinaryOdbcRecord &record);

    qint32 numTargetFields = 0; // the count an older file states; informational
    QString suid;
    QString spwd;
    QString sdsn;
    QString tuid;
    QString tpwd;
    QString tdsn;
    QString oTable;
    QString oOwner; // "[database+]owner"
};

// The ten connection texts of a template, in their fixed order.
struct TExpConnectionInfo {
    QString sourceUser;
    QString sourcePassword;
    QString sourceDsn;
    QString targetUser;
    QString targetPassword;
    QString targetDsn;
    QString outputTable;
    QString outputOwner;
    QString sourceSQL;
    QString targetSQL;
};

class TExpFmt
{
public:
    // `exportType` '1' is a text-file export, any other a database transfer;
    // callers that will read a file pass '0'.
    TExpFmt(const QString &templateFileName, char exportType);

    // XML first, then the binary forms; a binary file is rewritten as XML.
    bool ReadFromFile();
    bool ReadXml();
    // The older binary layouts only; no XML attempt, no rewrite.
    bool ReadFromFile3x();
    // Why the last read failed ("" after a read that succeeded).
    QString ReadError() const { return readError; }
    // Refuses an empty file name, else WriteToFile.
    bool Save();
    // Writes the XML form to the template's file (owner-only, replacing it
    // only when the whole text was written).
    bool WriteToFile();

    void SetTextExport(const QString &suid, const QString &spwd, const QString &sdsn, const QString &fileName,
                       const QString &separator, const QString &encloseByString, bool fixedLen, bool incTitle,
                       const QString &sourceSQL, int writeNULLs);
    void SetOdbcExport(const QString &suid, const QString &spwd, const QString &sdsn, const QString &tuid,
                       const QString &tpwd, const QString &tdsn, const QString &oTable, const QString &oOwner,
                       const QString &sourceSQL, const QString &targetSQL);
    void SetTargetFields(QList<TTargetField> fields);

    TExpConnectionInfo GetConnectionInfo() const;
    QString GetFileName() const { return templateFileName; }
    QString GetSourceSQL() const { return sourceSQL; }
    QString GetTargetSQL() const { return targetSQL; }
    QString GetOutputTable() const { return expParam.oTable; }
    // The part of oOwner before its first "+"; "" without one.
    QString GetOutputDatabase() const;
    // The part of oOwner after its first "+"; all of it without one.
    QString GetOutputOwner() const;
    // The output file name with its date-time placeholders expanded now.
    QString GetOutputFileName() const;
    // The output file name as stored, placeholders unexpanded.
    QString GetStoredOutputFileName() const { return textInfo.fileName; }
    QString GetSeparator() const { return textInfo.separator; }
    QString GetEncloseByString() const { return textInfo.encloseByString; }
    bool GetFixedLength() const { return textInfo.fixedLen; }
    bool GetIncludeTitles() const { return textInfo.incTitle; }
    bool GetWriteNulls() const { return textInfo.writeNULLs; }

    // Public: the engine and the wizard read these directly.
    char exportType;
    std::optional<QList<TTargetField>> targetFields; // database transfer only

private:
    bool ReadBinary(bool olderLayoutsOnly);
    bool FileNamed() const;

    // Whether the file can be read at all; sets `readError` when not.
    bool FileReadable();

    QString templateFileName;
    QString readError;
    TXMLTextInfo textInfo;
    TXMLExpParam expParam;
    QString sourceSQL;
    QString targetSQL;
};
