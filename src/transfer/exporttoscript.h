#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class TDirectDB;
class TStatusHolder;

// What one script run gave.
struct TScriptResult {
    bool ok = false;      // every row fetched and written, or an empty result
    bool stopped = false; // ended early by the stop request
    qint64 rows = 0;      // rows fetched (rows left out by policy 2 included)
    int failedRows = 0;   // rows written commented out because a value has no literal form here
    QString error;        // why the run failed
};

// Turns the result of one statement into a data script: a header comment,
// the CREATE TABLE statement when asked, and one INSERT statement per row in
// the data source's native SQL, each followed by the query terminator when
// asked. Values are read whole; NULL (by its indicator) is written null. The
// literals are made so that the program's own statement splitter and comment
// stripper, which do not look at quotes, find no terminator word, "/*" or
// "--" inside them.
//
// Line-break policies: 0 every break (CR LF, LF or a lone CR) becomes a
// character function joined with "||" (balanced, so no expression grows deep);
// 1 breaks kept as they are; 2 rows with a break left out; 3 rows with a break
// written as comment lines.
class TExportToScript
{
public:
    // One item of the script: written as it is, followed by CR LF. Returns
    // false when it could not be written (the run then fails).
    using LineSink = std::function<bool(const QString &line)>;

    void SetTargetTable(const QString &name) { m_targetTable = name; }
    QString GetTargetTable() const { return m_targetTable; }
    void SetSourceSql(const QString &sql) { m_sourceSql = sql; }
    QString GetSourceSql() const { return m_sourceSql; }
    void SetNewLinePolicy(int policy) { m_policy = policy; }
    int GetNewLinePolicy() const { return m_policy; }
    void SetPrintTerminator(bool on) { m_printTerminator = on; }
    bool GetPrintTerminator() const { return m_printTerminator; }
    void SetCreateTable(bool on) { m_createTable = on; }
    bool GetCreateTable() const { return m_createTable; }
    // The terminator written after statements; GlobalQueryTerminator when empty.
    void SetTerminator(const QString &terminator) { m_terminator = terminator; }
    QString Terminator() const;

    TScriptResult Generate(TDirectDB *connection, const LineSink &out, TStatusHolder *status);

    // The scripting template: the statement, the table, the policy and the
    // terminator flag. Loading refuses a file that is cut short or holds a
    // policy outside 0..3; saving goes through a temporary file. False with
    // the reason in LastError().
    bool LoadTemplate(const QString &fileName);
    bool SaveTemplate(const QString &fileName);
    QString LastError() const { return m_lastError; }

    // The literal of a character value under `policy`: quotes doubled, split
    // into pieces joined with "||" wherever a piece would hold `terminator`
    // (as a word, any letter case), "/*" or "--"; under policy 0 breaks become
    // {fn CHAR(13)} / {fn CHAR(10)}. `hasBreak` tells whether the value held a
    // line break. `concatCall` joins the pieces with CONCAT (MariaDB, MySQL).
    static QString TextLiteral(const QString &value, int policy, const QString &terminator, bool *hasBreak,
                               bool concatCall = false);

private:
    QString m_targetTable;
    QString m_sourceSql;
    int m_policy = 0;
    bool m_printTerminator = true;
    bool m_createTable = false;
    QString m_terminator;
    QString m_lastError;
};

// A line sink into a file (UTF-8, items ended by CR LF), written through a
// temporary file that Commit renames over the target.
class TScriptFileSink
{
public:
    explicit TScriptFileSink(const QString &fileName);
    ~TScriptFileSink();
    bool Open();
    bool Write(const QString &line);
    bool Commit();
    QString ErrorText() const;

private:
    struct Impl;
    Impl *m_impl;
};
