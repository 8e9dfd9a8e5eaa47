// Procedure calls through the call escape on PostgreSQL: the call texts the
// driver's catalog leads to, values in and out, NULL, dates, the size rules
// and the shared use by the silent run.
#include "catalogsupport.h"
#include "plugintestsupport.h"
#include "catalog/procedurecall.h"
#include "catalog/serveroutput.h"

#include <ostream>

// Creates SQL functions in a fresh PostgreSQL database and calls them through TProcedureCall,
// checking the call text, the values bound and what comes back. The fixture lists two schemas,
// Proc finds a procedure and fills its parameter records, and Run takes a call through
// PrepareAndBind and Execute to either ReadResults or Discard. The parameter records belong to the
// procedure and outlive a single call, so sizes set there affect calls and outputs stay there
// afterwards. PrintTo stands outside the unnamed namespace because GoogleTest finds it by
// argument-dependent lookup in the namespace of QString, and failures then show readable text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {
// Run in this order, so the schema exists before the function inside it. echo_text turns NULL into
// a visible text, which tells it apart from an empty string. PostgreSQL ignores the length in a
// parameter type, so short_out really returns 300 characters in spite of varchar(5).
const char *const kProcedures[] = {
    "create schema \"sales.dept\"",
    "create function \"sales.dept\".\"add.one\"(x integer) returns integer language sql as $$ select x + 1 $$",
    "create function add_tax(amount numeric, rate numeric) returns numeric language sql as "
    "$$ select amount * (1 + rate) $$",
    "create function days_after(d date, n integer) returns date language sql as $$ select d + n $$",
    "create function split_name(\"full\" text, out first text, out last text) language sql as "
    "$$ select split_part($1, ' ', 1), split_part($1, ' ', 2) $$",
    "create function bump(inout n integer) language sql as $$ select n + 1 $$",
    "create function now_text() returns text language sql as $$ select 'now'::text $$",
    "create function echo_text(t text) returns text language sql as $$ select coalesce(t, '<null>') $$",
    "create function short_out(out v varchar(5)) language sql as $$ select repeat('x', 300)::varchar $$",
};

class ProcedureCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        // Exec gives an empty string on success. The procedures must exist before the lists below
        // are read, and a failed ASSERT in SetUp keeps the test body from running.
        for (const char *sql : kProcedures)
            ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")),
                                         QString(), pg.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
        ASSERT_TRUE(db->getListOfProcs(&procs, QStringLiteral("public")));
        ASSERT_TRUE(db->getListOfProcs(&salesProcs, QStringLiteral("sales.dept")));
    }

    // Looks in public first and then in sales.dept; the result is null when neither list has the
    // name.
    TDBProcs *Proc(const QString &name)
    {
        TDBProcs *proc = procs.Find(QStringLiteral("public"), name);
        if (!proc)
            proc = salesProcs.Find(QStringLiteral("sales.dept"), name);
        // Filled only once: a second look-up must return the same records, with the values and
        // sizes that a call or a test left in them.
        if (proc && !proc->fields)
            db->FillProcedureDetail(proc);
        return proc;
    }

    // Runs `call` with the values given per parameter name; the status.
    int Run(TProcedureCall &call, const QHash<QString, QString> &values, TProcedureResult *result,
            QStringList *notes = nullptr)
    {
        // Entries not named in `values` keep what they hold. The second bump call depends on this:
        // it passes nothing and sends the 6 that came back from the first.
        for (SPGridContent &entry : call.Entries()) {
            if (values.contains(entry.name))
                entry.value = values.value(entry.name);
        }
        QString error;
        QStringList warnings;
        // A refusal here returns -1 and the call is never executed, which keeps it apart from 2, a
        // failed execution.
        if (!call.PrepareAndBind(call.CallText(), &error, &warnings)) {
            lastError = error;
            return -1;
        }
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        const int status = call.Execute();
        // Status 2 means there are no results to read. The error text is fetched before Discard
        // gives the call up; any other status goes on to ReadResults.
        if (status == 2) {
            lastError = db->GetErrorListText(true);
            call.Discard();
        }
        else
            call.ReadResults(result, notes);
        return status;
    }

    // The value a call gave back: the returned parameter named `name`, else
    // the first cell of the result.
    static QString Returned(const TProcedureCall &call, const TProcedureResult &result, const QString &name)
    {
        // The tests pass an empty name for the return value of a function. It is found either way,
        // as an entry without a name or as the first cell of the rows. The `returned` flag matters
        // because an input entry also holds a value, the one typed in, which must not pass for an
        // output.
        for (const SPGridContent &entry : call.Entries()) {
            if (entry.name == name && entry.returned)
                return entry.value;
        }
        return result.rows.isEmpty() ? QStringLiteral("<nothing>") : result.rows.first().first();
    }

    FreshPostgresDb pg;
    // Declared after pg and therefore destroyed before it, so the connection goes before the
    // database object does.
    std::unique_ptr<TDirectDB> db;
    TDBProcCollection procs;
    TDBProcCollection salesProcs;
    // Set by Run when it returns -1 or 2 and not cleared by a later good run, so it means
    // something only right after a failure.
    QString lastError;
};
} // namespace

TEST_F(ProcedureCallTest, CallTextsQuoteOwnerAndNameApart)
{
    // A return value gives the "?=" in front, while output parameters take a marker inside the
    // parentheses: split_name has one input and two outputs, hence three. The dots in "sales.dept"
    // and "add.one" show that owner and name are quoted one by one, not as a single text.
    const struct {
        const char *name;
        const char *call;
    } cases[] = {
        {"add.one", "{?=call \"sales.dept\".\"add.one\"(?)}"},
        {"add_tax", "{?=call public.add_tax(?, ?)}"},
        {"days_after", "{?=call public.days_after(?, ?)}"},
        {"split_name", "{call public.split_name(?, ?, ?)}"},
        {"bump", "{call public.bump(?)}"},
        {"now_text", "{?=call public.now_text()}"},
    };
    for (const auto &c : cases) {
        TDBProcs *proc = Proc(QLatin1String(c.name));
        ASSERT_NE(proc, nullptr) << c.name;
        TProcedureCall call(db.get(), proc, nullptr);
        EXPECT_EQ(call.CallLine(), QLatin1String(c.call)) << c.name;
        EXPECT_TRUE(call.CallText().startsWith(TProcedureCall::Header()));
    }

    // A plug-in that asks for no parentheses drops them only without markers.
    const QString folder = testenv::NewFolder(QStringLiteral("plugin"));
    TDBPlugin plugin(plugintest::WriteFile(
        folder, QStringLiteral("qsx_noparen.xml"),
        plugintest::MinimalPlugin(QStringLiteral("NoParen"), QStringLiteral("NoParen"),
                                  QStringLiteral("<parameters><p name=\"RequireParenInSPIfNoParam\" value=\"no\"/>"
                                                 "</parameters>"))));
    // Read back first, so that a plug-in file that was not loaded stops the test here instead of
    // showing up as a wrong call text. The parameter is readable without a call to Validate.
    ASSERT_EQ(plugin.GetParameter(QStringLiteral("RequireParenInSPIfNoParam")), QStringLiteral("no"));
    // The marker of the return value does not count as a parameter: now_text has one in front and
    // still loses its parentheses.
    EXPECT_EQ(TProcedureCall(db.get(), Proc(QStringLiteral("now_text")), &plugin).CallLine(),
              QStringLiteral("{?=call public.now_text}"));
    EXPECT_EQ(TProcedureCall(db.get(), Proc(QStringLiteral("bump")), &plugin).CallLine(),
              QStringLiteral("{call public.bump(?)}"));

    // A bare owner gives the bare name; ";1" is not part of the name.
    TDBProcs bare;
    // This record has no parameters filled in, so the call gets empty parentheses, and an owner
    // made of blanks counts as no owner.
    bare.Name = QStringLiteral("Orders;1");
    bare.Owner = QStringLiteral("  ");
    EXPECT_EQ(TProcedureCall(db.get(), &bare, nullptr).CallLine(), QStringLiteral("{call Orders()}"));
}

TEST_F(ProcedureCallTest, ValuesGoInAndComeBack)
{
    // The text $$NULL stands for a database NULL only in exactly this spelling: echo_text answers
    // it with "<null>", but hands $$null back as ordinary text.
    const struct {
        const char *proc;
        QHash<QString, QString> values;
        const char *returnedName;
        const char *expected;
    } cases[] = {
        {"add.one", {{QStringLiteral("x"), QStringLiteral("41")}}, "", "42"},
        {"add_tax", {{QStringLiteral("amount"), QStringLiteral("100")}, {QStringLiteral("rate"), QStringLiteral("0.2")}},
         "", "120"},
        {"days_after", {{QStringLiteral("d"), QStringLiteral("2024-01-05")}, {QStringLiteral("n"), QStringLiteral("3")}},
         "", "2024-01-08"},
        {"echo_text", {{QStringLiteral("t"), QStringLiteral("$$NULL")}}, "", "<null>"},
        {"echo_text", {{QStringLiteral("t"), QStringLiteral("$$null")}}, "", "$$null"},
        {"now_text", {}, "", "now"},
    };
    for (const auto &c : cases) {
        TDBProcs *proc = Proc(QLatin1String(c.proc));
        ASSERT_NE(proc, nullptr) << c.proc;
        TProcedureCall call(db.get(), proc, nullptr);
        TProcedureResult result;
        ASSERT_EQ(Run(call, c.values, &result), 0) << c.proc << " " << lastError.toStdString();
        QString value = Returned(call, result, QLatin1String(c.returnedName));
        // A numeric result carries decimals, such as 120.0 for 100 * (1 + 0.2), and their number
        // is not the point here. Going through a double reduces it to "120"; the other cases are
        // compared as they come.
        if (value.contains(QLatin1Char('.')) && QLatin1String(c.expected) == QLatin1String("120"))
            value = QString::number(value.toDouble());
        EXPECT_EQ(value, QLatin1String(c.expected)) << c.proc;
    }

    // Two outputs of one call.
    TProcedureCall split(db.get(), Proc(QStringLiteral("split_name")), nullptr);
    TProcedureResult result;
    ASSERT_EQ(Run(split, {{QStringLiteral("full"), QStringLiteral("Ada Lovelace")}}, &result), 0);
    EXPECT_EQ(Returned(split, result, QStringLiteral("first")), QStringLiteral("Ada"));
    EXPECT_EQ(Returned(split, result, QStringLiteral("last")), QStringLiteral("Lovelace"));
    // The records keep the outputs for the next opening.
    EXPECT_EQ(Proc(QStringLiteral("split_name"))->fields->at(1)->value, QStringLiteral("Ada"));

    // An input/output value comes back, and goes again on the next call.
    TProcedureCall bump(db.get(), Proc(QStringLiteral("bump")), nullptr);
    // The same entry serves as input and output: 5 goes in, 6 replaces it, and the next run
    // without new values makes it 7.
    ASSERT_EQ(Run(bump, {{QStringLiteral("n"), QStringLiteral("5")}}, &result), 0);
    EXPECT_EQ(bump.Entries().at(0).value, QStringLiteral("6"));
    EXPECT_TRUE(bump.Entries().at(0).returned);
    ASSERT_EQ(Run(bump, {}, &result), 0);
    EXPECT_EQ(bump.Entries().at(0).value, QStringLiteral("7"));
}

TEST_F(ProcedureCallTest, DatesGoAsIsoTextUnlessThePluginSaysOtherwise)
{
    TDBProcs *proc = Proc(QStringLiteral("days_after"));
    ASSERT_NE(proc, nullptr);
    // Day before month, as a German desktop writes it.
    const QLocale before;
    // Changes the default for the whole process, so the old locale is copied beforehand and the
    // call is built afterwards.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Restore {
        QLocale locale;
        // Runs on every way out of the test, also when an ASSERT returns early, so later tests do
        // not inherit the German locale.
        ~Restore() { QLocale::setDefault(locale); }
    } restore{before};
    TProcedureCall call(db.get(), proc, nullptr);
    // Entry 0 is the return value, which puts the first real parameter at 1; the check below
    // guards that order.
    const int d = 1;
    ASSERT_EQ(call.Entries().at(d).name, QStringLiteral("d"));
    const QString regional = QStringLiteral("05.01.2024");
    const struct {
        QString typed;
        QString bound;
    } cases[] = {
        {QStringLiteral("2024-01-05"), QStringLiteral("2024-01-05")},
        {regional, QStringLiteral("2024-01-05")},
        {QStringLiteral("not a date"), QStringLiteral("not a date")},
        {QStringLiteral("$$NULL"), QStringLiteral("$$NULL")},
    };
    // ConvertValue works on the entry's current value. A date in regional form becomes ISO text,
    // while ISO text, text that is no date and the NULL marker pass unchanged.
    for (const auto &c : cases) {
        call.Entries()[d].value = c.typed;
        EXPECT_EQ(call.ConvertValue(d), c.bound) << c.typed.toStdString();
    }
    // The regional form runs and gives the right day.
    TProcedureResult result;
    ASSERT_EQ(Run(call, {{QStringLiteral("d"), regional}, {QStringLiteral("n"), QStringLiteral("3")}}, &result), 0)
        << lastError.toStdString();
    // 5 January plus three days. Read with the month first, the same text would be 1 May and give
    // 2024-05-04.
    EXPECT_EQ(Returned(call, result, QStringLiteral("")), QStringLiteral("2024-01-08"));

    const QString folder = testenv::NewFolder(QStringLiteral("plugin"));
    TDBPlugin plugin(plugintest::WriteFile(
        folder, QStringLiteral("qsx_skip.xml"),
        plugintest::MinimalPlugin(QStringLiteral("Skip"), QStringLiteral("Skip"),
                                  QStringLiteral("<parameters><p name=\"SkipEscapeClauseInTSBinding\" value=\"yes\"/>"
                                                 "</parameters>"))));
    // Procedure, locale and value are the same as before and only the plug-in is new, so the date
    // left as typed is due to its parameter.
    TProcedureCall typed(db.get(), proc, &plugin);
    typed.Entries()[d].value = regional;
    EXPECT_EQ(typed.ConvertValue(d), regional);
}

// The buffer is the parameter's size plus 100 characters, with one place kept for the terminator.
// Size 20 gives 120, so 119 characters fit and 120 are refused; size 5 gives 105, so 104
// characters of a longer output arrive.
TEST_F(ProcedureCallTest, ValuesAndOutputsKeepToTheirBuffers)
{
    TDBProcs *proc = Proc(QStringLiteral("echo_text"));
    ASSERT_NE(proc, nullptr);
    TProcedureCall call(db.get(), proc, nullptr);
    const int t = 1;
    ASSERT_EQ(call.Entries().at(t).name, QStringLiteral("t"));
    // Unknown sizes and sizes over the largest buffer get the largest one.
    const struct {
        qint32 size;
        qint32 chars;
    } sizes[] = {{0, TProcedureCall::kMaxValueChars + 100},
                 {-1, TProcedureCall::kMaxValueChars + 100},
                 {TProcedureCall::kMaxValueChars + 1, TProcedureCall::kMaxValueChars + 100},
                 {20, 120}};
    for (const auto &s : sizes) {
        // Changed in the record after the call was built: BufferChars reads the size at the time
        // it is asked.
        proc->fields->at(t)->fSize = s.size;
        EXPECT_EQ(call.BufferChars(t), s.chars) << s.size;
    }
    proc->fields->at(t)->fSize = 20;
    TProcedureResult result;
    // Refused before execution, with a message that names the parameter, rather than sent in a
    // shortened form.
    EXPECT_EQ(Run(call, {{QStringLiteral("t"), QString(120, QLatin1Char('a'))}}, &result), -1);
    EXPECT_TRUE(lastError.contains(QStringLiteral("parameter t"))) << lastError.toStdString();
    // Nothing was prepared: the connection serves the next call at once.
    ASSERT_EQ(Run(call, {{QStringLiteral("t"), QString(119, QLatin1Char('a'))}}, &result), 0)
        << lastError.toStdString();
    EXPECT_EQ(Returned(call, result, QStringLiteral("")), QString(119, QLatin1Char('a')));

    // An output longer than its buffer is cut, and the cut is told.
    TDBProcs *shortOut = Proc(QStringLiteral("short_out"));
    ASSERT_NE(shortOut, nullptr);
    // Set by hand because PostgreSQL does not keep the 5 of varchar(5) for a parameter.
    shortOut->fields->at(0)->fSize = 5;
    TProcedureCall cut(db.get(), shortOut, nullptr);
    QStringList notes;
    // The driver tells of the cut with information (1); the call succeeded.
    const int status = Run(cut, {}, &result, &notes);
    ASSERT_TRUE(status == 0 || status == 1) << lastError.toStdString();
    EXPECT_EQ(cut.Entries().at(0).value.size(), 104);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first().contains(QStringLiteral("was cut"))) << notes.first().toStdString();
}

TEST_F(ProcedureCallTest, SilentRunsShareTheCall)
{
    TDBProcs *proc = Proc(QStringLiteral("split_name"));
    ASSERT_NE(proc, nullptr);
    // A silent run has no entries to fill in: it takes its inputs from the parameter records and
    // leaves the outputs there.
    proc->fields->at(0)->value = QStringLiteral("Grace Hopper");
    TProcedureResult result;
    EXPECT_TRUE(RunProcedureSilently(db.get(), proc, &result));
    EXPECT_EQ(proc->fields->at(1)->value, QStringLiteral("Grace"));
    EXPECT_EQ(proc->fields->at(2)->value, QStringLiteral("Hopper"));
    EXPECT_FALSE(RunProcedureSilently(db.get(), nullptr));

    // While a run holds the connection, nothing is sent.
    {
        // The hold lasts until the end of this block. A run in that time still returns true, so
        // true does not prove that the procedure ran. The output is emptied, so the "Grace" of the
        // earlier run cannot be mistaken for a new result.
        const TConnectionBusyHold hold(db.get());
        proc->fields->at(0)->value = QStringLiteral("Alan Turing");
        EXPECT_TRUE(RunProcedureSilently(db.get(), proc));
        EXPECT_EQ(proc->fields->at(1)->value, QString());
    }
    // With the hold gone the same input, still in the record, is sent and answered.
    EXPECT_TRUE(RunProcedureSilently(db.get(), proc));
    EXPECT_EQ(proc->fields->at(1)->value, QStringLiteral("Alan"));
}

