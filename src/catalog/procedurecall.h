#pragma once
#include "dbaccess/queryparam.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDBPlugin;
class TDBProcs;
class TDirectDB;

// Whether the connection's current error records were shown in a box.
bool ShownErrors(const TDirectDB *connection);

// One row of a procedure's parameter list as a call shows it.
struct SPGridContent {
    QString name;
    QString typeName = QStringLiteral("unknown");
    qint16 colType = 1;
    qint16 sqlType = 0;
    QString value;
    bool returned = false; // the value came back from the last call
    bool isNull = false;   // what came back is NULL (the value is then empty)
};

// The first result set of a call: header texts, column widths in pixels and
// the rows as text.
struct TProcedureResult {
    QStringList headers;
    QList<int> widths;
    QList<QStringList> rows;
    QList<QList<bool>> nulls; // per row and column: the value is NULL (its text empty)
    bool empty() const { return rows.isEmpty(); }
};

// One call of a stored procedure through the ODBC call escape, without any
// window. Built from the procedure's parameter records; the parameter rows
// (`Entries`) carry the values to send and receive the returned ones.
//
// The steps run in this order: `PrepareAndBind` and `ReadResults` on the
// thread that owns the caller's windows, `Execute` on any one thread (a
// worker, say) while nothing else uses the connection. The value buffers
// live as long as the object, so the object must outlive a running call.
class TProcedureCall
{
public:
    // The most characters a value buffer holds; a parameter whose size is
    // unknown (0) or larger gets this many.
    static constexpr qint32 kMaxValueChars = 1048576;

    TProcedureCall(TDirectDB *connection, TDBProcs *procedure, TDBPlugin *plugin);
    ~TProcedureCall();
    TProcedureCall(const TProcedureCall &) = delete;
    TProcedureCall &operator=(const TProcedureCall &) = delete;

    // The three comment lines and the empty line above the call.
    static QString Header();
    // The call alone, "{call owner.name(?, ?)}" or "{?=call ...}"; owner and
    // name are quoted apart when they need it ("sales.dept"."add.one").
    QString CallLine() const { return m_callLine; }
    // Header and call line, as the editor shows it.
    QString CallText() const { return Header() + m_callLine; }
    QList<SPGridContent> &Entries() { return m_entries; }
    const QList<SPGridContent> &Entries() const { return m_entries; }
    TDBProcs *Procedure() const { return m_procedure; }

    // The text bound for entry `index`: dates, times and timestamps read in
    // the regional or ISO format go as ISO text ("2024-01-08",
    // "2024-01-08 10:30:00", "10:30:00"), unless the plug-in's
    // "SkipEscapeClauseInTSBinding" is "yes": then the value goes as typed.
    QString ConvertValue(int index) const;

    // Takes `text` (comments removed) as the statement to run and binds every
    // marked parameter with the current values. False, with `error` set,
    // when the text is empty or a value does not fit its buffer (nothing is
    // bound then). A bind the driver refuses is reported in `warnings` and
    // the call may still run.
    bool PrepareAndBind(const QString &text, QString *error, QStringList *warnings);
    // Executes the call with its bound values: 0 success, 1 success with
    // information, 2 error. Touches nothing but the connection and the bound
    // buffers.
    int Execute();
    // After a successful call: reads the first result set (values cut at 1024
    // characters) and the output values into the entries and the procedure's
    // records, then closes the statement. `notes` gets a line for each output
    // that was cut to its buffer.
    void ReadResults(TProcedureResult *result, QStringList *notes);
    // Closes the statement and unbinds the parameters after a failed call.
    void Discard();

    // Characters the buffer of entry `index` holds.
    qint32 BufferChars(int index) const;

private:
    struct Bound {
        int entry = 0;
        TQueryParam param;
        std::vector<char16_t> buffer;
    };
    void Build();

    TDirectDB *m_connection;
    TDBProcs *m_procedure;
    TDBPlugin *m_plugin;
    QList<SPGridContent> m_entries;
    QString m_callLine;
    QString m_execText; // the text PrepareAndBind was given, without comments
    std::vector<std::unique_ptr<Bound>> m_bound; // binding order
};
