// Test-data rules, options and the ".tdt" template: the stored layout byte
// for byte, round trips, files that are cut, refused or cannot be written,
// rule lists of another size and the long connection texts.
#include "filesizelimit.h"
#include "testenv.h"
#include "app/scramble.h"
#include "dbaccess/sqltypeclass.h"
#include "design/gendata.h"
#include "design/tdfieldinfo.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The stored layout written independently of the program's field writers.
class Bytes
{
public:
    // Writes four bytes, lowest first, so 258 becomes 02 01 00 00 and -1 becomes ff ff ff ff. The
    // shift works on the unsigned value, which keeps it well defined for negative numbers. Nothing
    // here depends on the byte order of the machine.
    void Int(qint32 v)
    {
        for (int i = 0; i < 4; ++i)
            data.append(char((quint32(v) >> (8 * i)) & 0xff));
    }
    // A flag takes as much room as a number: true is 01 00 00 00, not a single byte.
    void Flag(bool v) { Int(v ? 1 : 0); }
    // A text is its length followed by its bytes, with no terminator. An empty text is therefore
    // just four zero bytes.
    void Text(const QString &t)
    {
        const QByteArray b = t.toUtf8();
        // The length counts UTF-8 bytes, not characters, so it must be taken after the conversion;
        // a text with an umlaut is longer in the file than on screen.
        Int(qint32(b.size()));
        data.append(b);
    }
    QByteArray data;
};

// Builds a rule whose texts and numbers all follow from n, so a test can build the same rule again
// and compare. Odd and even n give opposite flags: rules 1 and 2 together show each flag once set
// and once cleared. The type class is left at its default because it is not part of the stored
// rule.
TTDFieldInfo SampleRule(int n)
{
    TTDFieldInfo r;
    const QString s = QString::number(n);
    // The remainder keeps the kind within 0 to 4, the range the reader accepts, for any n from 0
    // up; SampleRule(7) gets kind 2.
    r.dataKind = qint8(n % 5);
    r.nullPercent = 10 + n;
    r.unique = n % 2;
    r.foreignKey = !(n % 2);
    r.autoNumber = n % 2;
    r.ignored = !(n % 2);
    r.allowDecimals = n % 2;
    r.maxLength = !(n % 2);
    r.includeTime = n % 2;
    r.sequentialRead = !(n % 2);
    r.bitOn = n % 2;
    r.numericKey = !(n % 2);
    r.fieldName = QStringLiteral("field ") + s;
    // The two types fall into different type classes, character for odd n and date and time for
    // even n, which the layout test relies on after reading.
    r.sqlType = n % 2 ? SQL_VARCHAR : SQL_TYPE_TIMESTAMP;
    r.typeName = QStringLiteral("type") + s;
    r.precision = 100 + n;
    r.scale = n;
    r.sizeLimit = 200 + n;
    r.start = QStringLiteral("start") + s;
    r.end = QStringLiteral("end") + s;
    r.seqStart = QStringLiteral("seq") + s;
    r.format = QStringLiteral("###-") + s;
    r.increment = QStringLiteral("inc") + s;
    r.padding = QStringLiteral("pad") + s;
    r.inputFile = QStringLiteral("/tmp/in") + s + QStringLiteral(".txt");
    r.tokenNumber = QStringLiteral("tok") + s;
    r.inputOwner = QStringLiteral("own") + s;
    r.inputTable = QStringLiteral("tab") + s;
    r.inputField = QStringLiteral("fld") + s;
    r.recordsPerDay = QStringLiteral("rpd") + s;
    r.cacheCount = QStringLiteral("cc") + s;
    r.cachePercent = QStringLiteral("cp") + s;
    return r;
}

// The order of these calls is the file format itself and differs from the order in which
// SampleRule fills the fields. It has to change together with the engine's own writer, or the byte
// comparison in the layout test fails. The type class has no place here, since reading works it
// out from the SQL type.
void WriteRule(Bytes &b, const TTDFieldInfo &r)
{
    b.Flag(r.allowDecimals);
    b.Flag(r.bitOn);
    b.Text(r.cacheCount);
    b.Text(r.cachePercent);
    b.Text(r.fieldName);
    b.Int(r.sizeLimit);
    b.Int(r.sqlType);
    b.Text(r.typeName);
    b.Text(r.increment);
    b.Text(r.inputField);
    b.Text(r.inputFile);
    b.Flag(r.sequentialRead);
    b.Flag(r.includeTime);
    b.Flag(r.ignored);
    b.Flag(r.autoNumber);
    b.Flag(r.foreignKey);
    b.Flag(r.unique);
    b.Text(r.start);
    b.Flag(r.maxLength);
    b.Text(r.recordsPerDay);
    b.Text(r.padding);
    b.Int(r.nullPercent);
    b.Flag(r.numericKey);
    // The kind is a small integer in memory but takes four bytes in the file, so the file can hold
    // values that do not fit the field.
    b.Int(r.dataKind);
    b.Text(r.seqStart);
    b.Text(r.format);
    b.Text(r.inputTable);
    b.Text(r.inputOwner);
    b.Text(r.tokenNumber);
    b.Text(r.end);
    b.Int(r.precision);
    b.Int(r.scale);
}

// Compares the fields WriteRule stores and leaves out the type class, which SampleRule does not
// set. The checks do not stop at the first difference, so one run lists each damaged field.
void ExpectSameRule(const TTDFieldInfo &a, const TTDFieldInfo &b)
{
    EXPECT_EQ(a.dataKind, b.dataKind);
    EXPECT_EQ(a.nullPercent, b.nullPercent);
    EXPECT_EQ(a.unique, b.unique);
    EXPECT_EQ(a.foreignKey, b.foreignKey);
    EXPECT_EQ(a.autoNumber, b.autoNumber);
    EXPECT_EQ(a.ignored, b.ignored);
    EXPECT_EQ(a.allowDecimals, b.allowDecimals);
    EXPECT_EQ(a.maxLength, b.maxLength);
    EXPECT_EQ(a.includeTime, b.includeTime);
    EXPECT_EQ(a.sequentialRead, b.sequentialRead);
    EXPECT_EQ(a.bitOn, b.bitOn);
    EXPECT_EQ(a.numericKey, b.numericKey);
    EXPECT_EQ(a.fieldName, b.fieldName);
    EXPECT_EQ(a.sqlType, b.sqlType);
    EXPECT_EQ(a.typeName, b.typeName);
    EXPECT_EQ(a.precision, b.precision);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.sizeLimit, b.sizeLimit);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.seqStart, b.seqStart);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.increment, b.increment);
    EXPECT_EQ(a.padding, b.padding);
    EXPECT_EQ(a.inputFile, b.inputFile);
    EXPECT_EQ(a.tokenNumber, b.tokenNumber);
    EXPECT_EQ(a.inputOwner, b.inputOwner);
    EXPECT_EQ(a.inputTable, b.inputTable);
    EXPECT_EQ(a.inputField, b.inputField);
    EXPECT_EQ(a.recordsPerDay, b.recordsPerDay);
    EXPECT_EQ(a.cacheCount, b.cacheCount);
    EXPECT_EQ(a.cachePercent, b.cachePercent);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers first check
// that the write succeeded or compare with content known not to be empty.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open ends only this helper and marks the test as failed; the calling test still goes
// on. The file is closed when the function returns, so the bytes are there for the engine to read.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets a fresh fixture with its own folder, default options and an empty event list. The
// engines in a test report into that one list, so a test clears it before the step whose messages
// it wants to check.
class TemplateTest : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = testenv::NewFolder(QStringLiteral("tdt")); }
    QString Path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }
    // The returned function keeps a pointer to the fixture, so an engine holding it must not
    // outlive the test.
    TGenDataSink Sink()
    {
        return [this](const TGenDataEvent &e) { m_events.append(e); };
    }
    // Picks the texts of events with code 5, in the order they came, and passes over events with
    // other codes.
    QStringList Errors() const
    {
        QStringList out;
        for (const TGenDataEvent &e : m_events)
            if (e.code == 5)
                out << e.text;
        return out;
    }
    // A template of `rules` written by a wizard-like engine.
    int Write(const QString &path, const QList<TTDFieldInfo> &rules, const QString &dataSource = QStringLiteral("dsn"),
              const QString &user = QStringLiteral("user"), const QString &password = QStringLiteral("secret"))
    {
        // The engine takes a pointer to a list it can change, so the constant argument is copied
        // into the fixture first.
        m_rules = rules;
        // The options come from the fixture, so a test that wants other values has to set them
        // before it calls Write.
        TGenData engine(Sink(), &m_rules, &m_options, dataSource, user, password, QStringLiteral("cat"));
        // The result is the number of bytes written, or 0 when the file could not be made.
        return engine.WriteTemplate(path);
    }

    QString m_folder;
    QList<TGenDataEvent> m_events;
    QList<TTDFieldInfo> m_rules;
    TDGOptions m_options;
};

TEST_F(TemplateTest, WritesTheStoredLayoutAndReadsEveryFieldBack)
{
    // The three transaction switches, the interval and the record count all differ from the
    // defaults of new options, so a value that is not read back cannot pass by luck.
    m_options.useTransaction = true;
    m_options.autoCommit = false;
    m_options.autoRollback = true;
    m_options.runInterimQuery = true;
    m_options.interimInterval = QStringLiteral("250");
    m_options.interimQuery = QStringLiteral("insert into log values (1)");
    m_options.tableName = QStringLiteral("s.my table");
    m_options.numberOfRecords = QStringLiteral("5000");
    const QList<TTDFieldInfo> rules{SampleRule(1), SampleRule(2)};
    const QString path = Path(QStringLiteral("golden.tdt"));
    const int written = Write(path, rules, QStringLiteral("my dsn"), QStringLiteral("ann"), QStringLiteral("pw"));
    const QByteArray file = ReadAll(path);
    // The return value must count the whole file, the length fields included.
    EXPECT_EQ(written, file.size());

    // Everything but the scrambled password, whose padding is random.
    Bytes head;
    // The header is stored like other texts, as a length of 25 and then its 25 bytes. The head is
    // 46 bytes long in all: 29 for the header, 10 for the data source and 7 for the user.
    head.Text(QStringLiteral("Tabrix Data Template File"));
    head.Text(QStringLiteral("my dsn"));
    head.Text(QStringLiteral("ann"));
    Bytes tail;
    tail.Text(QStringLiteral("cat"));
    // The number of rules stands before the options, while the rules themselves come after them.
    tail.Int(2);
    tail.Flag(false); // auto commit
    tail.Flag(true);  // auto rollback
    tail.Text(QStringLiteral("250"));
    tail.Text(QStringLiteral("insert into log values (1)"));
    tail.Flag(true);
    tail.Text(QStringLiteral("s.my table"));
    tail.Text(QStringLiteral("5000"));
    tail.Flag(true);
    WriteRule(tail, rules.at(0));
    WriteRule(tail, rules.at(1));
    // Both ends must match before the middle is cut out by their lengths; otherwise the piece
    // taken as the password field would mean nothing.
    ASSERT_TRUE(file.startsWith(head.data));
    ASSERT_TRUE(file.endsWith(tail.data));
    const QByteArray passwordField = file.mid(head.data.size(), file.size() - head.data.size() - tail.data.size());
    // Four length bytes and 18 bytes of text for a password of two characters, 22 in all.
    ASSERT_EQ(passwordField.size(), 4 + 2 + 16);
    // The first four bytes are the length and must be skipped before the text is unscrambled.
    EXPECT_EQ(UnscrambleText(QString::fromUtf8(passwordField.mid(4)), 8), QStringLiteral("pw"));

    // Read back by an engine without rules or options of its own.
    TGenData reader(Sink());
    // Reading must use up the file to its last byte, so the count equals the file size just as it
    // did for writing.
    EXPECT_EQ(reader.ReadTemplate(path, true), file.size());
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_EQ(reader.DataSource(), QStringLiteral("my dsn"));
    EXPECT_EQ(reader.UserId(), QStringLiteral("ann"));
    EXPECT_EQ(reader.Password(), QStringLiteral("pw"));
    EXPECT_EQ(reader.Catalog(), QStringLiteral("cat"));
    const TDGOptions &o = *reader.Options();
    EXPECT_TRUE(o.useTransaction);
    EXPECT_FALSE(o.autoCommit);
    EXPECT_TRUE(o.autoRollback);
    EXPECT_TRUE(o.runInterimQuery);
    EXPECT_EQ(o.interimInterval, QStringLiteral("250"));
    EXPECT_EQ(o.interimQuery, QStringLiteral("insert into log values (1)"));
    EXPECT_EQ(o.tableName, QStringLiteral("s.my table"));
    EXPECT_EQ(o.numberOfRecords, QStringLiteral("5000"));
    // Stops the test here on a wrong size, because the loop below indexes the list.
    ASSERT_EQ(reader.Rules()->size(), 2);
    for (int i = 0; i < 2; ++i) {
        ExpectSameRule(reader.Rules()->at(i), rules.at(i));
        // The class is not in the file; it has to be derived from the stored SQL type while
        // reading.
        EXPECT_EQ(reader.Rules()->at(i).typeClass, GetSQLTypeClass(qint16(rules.at(i).sqlType)));
    }
    EXPECT_EQ(reader.Rules()->at(0).typeClass, kTypeClassCharacter);
    EXPECT_EQ(reader.Rules()->at(1).typeClass, kTypeClassDateTime);
}

// Files that are not whole templates leave the engine as it was.
TEST_F(TemplateTest, RefusesBadFilesAndKeepsTheEngine)
{
    const QString good = Path(QStringLiteral("good.tdt"));
    ASSERT_GT(Write(good, {SampleRule(1), SampleRule(2), SampleRule(3)}), 0);
    const QByteArray bytes = ReadAll(good);

    Bytes oneRule;
    WriteRule(oneRule, SampleRule(1));
    // Taking two rule lengths off the end leaves the end of rule 1. This holds only while the
    // sample numbers have one digit each, since a number such as 10 would make its texts longer.
    const qsizetype rule1End = bytes.size() - 2 * oneRule.data.size(); // rules are the same size here
    QByteArray wrongCase = bytes;
    // Skips the four length bytes and changes only the case of the 25 letters and spaces, so the
    // length still fits and the text alone is wrong.
    wrongCase.replace(4, 25, "tabrix data template file");
    // The cut 40 bytes into rule 2 falls inside a number: two flags, two short texts, the field
    // name and the size limit take 37 bytes, so three of the four bytes of the SQL type remain.
    // Rule 1 is whole by then, which tests that it is not handed over early.
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"wrong-case header", wrongCase},
        {"cut inside rule 2", bytes.left(rule1End + 40)},
        {"cut inside the options", bytes.left(60)},
        {"empty file", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name) + QStringLiteral(".tdt"));
        WriteAll(path, c.content);
        // Rule 7 is not in the file, so a single rule copied from it would show in the comparison
        // below.
        QList<TTDFieldInfo> rules{SampleRule(7)};
        TDGOptions options;
        options.tableName = QStringLiteral("kept");
        TGenData engine(Sink(), &rules, &options, QStringLiteral("old dsn"), QStringLiteral("old user"),
                        QStringLiteral("old pw"), QString());
        // Drops what earlier cases reported, so exactly one message is expected from this read.
        m_events.clear();
        EXPECT_EQ(engine.ReadTemplate(path, true), 0);
        EXPECT_EQ(Errors(), QStringList{QStringLiteral(
                                "Invalid template file. This file does not appear to be a valid Tabrix template file.")});
        EXPECT_EQ(engine.DataSource(), QStringLiteral("old dsn"));
        EXPECT_EQ(engine.UserId(), QStringLiteral("old user"));
        EXPECT_EQ(engine.Password(), QStringLiteral("old pw"));
        // The options and rules belong to the test and the engine only points at them, so a
        // half-finished read would be visible here.
        EXPECT_EQ(options.tableName, QStringLiteral("kept"));
        ASSERT_EQ(rules.size(), 1);
        ExpectSameRule(rules.at(0), SampleRule(7));
    }

    TGenData engine(Sink());
    m_events.clear();
    EXPECT_EQ(engine.ReadTemplate(Path(QStringLiteral("missing.tdt")), true), 0);
    // A missing file has a message of its own and is not reported as an invalid template.
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("File ") + Path(QStringLiteral("missing.tdt"))
                                    + QStringLiteral(" does not exist.")});
    // An engine that had no list before a failed read has none afterwards either.
    EXPECT_EQ(engine.Rules(), nullptr);
}

// A data kind the generator does not know (a damaged byte) refuses the whole
// template, naming the rule, its column and the byte; every kind it knows
// is read as written.
TEST_F(TemplateTest, UnknownDataKindsAreRefusedWithTheRuleAndByte)
{
    QList<TTDFieldInfo> rules{SampleRule(1), SampleRule(2), SampleRule(3)};
    const QString first = Path(QStringLiteral("kind2.tdt"));
    const QString second = Path(QStringLiteral("kind3.tdt"));
    // The two files differ in the kind of rule 2 alone, apart from the password. The kinds 2 and 3
    // differ only in their lowest byte, so the byte found below is the first of the four.
    rules[1].dataKind = kDataKindFormatted;
    ASSERT_GT(Write(first, rules), 0);
    rules[1].dataKind = kDataKindTextFile;
    ASSERT_GT(Write(second, rules), 0);
    // The scrambled password differs from file to file: the kind is the
    // last byte that does.
    const QByteArray a = ReadAll(first);
    const QByteArray b = ReadAll(second);
    // Equal sizes make the offsets comparable and let one index run over both arrays.
    ASSERT_EQ(a.size(), b.size());
    qsizetype at = -1;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i) != b.at(i))
            at = i;
    // The password stands near the start of the file, so a small offset would mean that the last
    // difference was found there and not in rule 2. It also catches -1, no difference at all.
    ASSERT_GT(at, 100);
    // 256 + 2 has a valid kind in its lowest byte and would pass as 2 if the value were narrowed
    // before the check. 5 is the first number past the known range and -1 lies below it.
    const struct {
        qint32 kind;
        bool known;
    } cases[] = {{7, false}, {5, false}, {-1, false}, {256 + 2, false}, {0, true}, {kDataKindTable, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        QByteArray damaged = a;
        // Replaces all four bytes, lowest first as in the stored layout; 258 is written as 02 01
        // 00 00.
        for (int i = 0; i < 4; ++i)
            damaged[at + i] = char((quint32(c.kind) >> (8 * i)) & 0xff);
        const QString path = Path(QStringLiteral("damaged.tdt"));
        WriteAll(path, damaged);
        // Three rules match the three in the file, so no message about a differing number of
        // fields gets in the way.
        QList<TTDFieldInfo> kept{SampleRule(7), SampleRule(7), SampleRule(7)};
        TDGOptions options;
        TGenData engine(Sink(), &kept, &options, QStringLiteral("old dsn"), QString(), QString(), QString());
        m_events.clear();
        if (c.known) {
            // Replacing bytes in place leaves the length unchanged, so the size of the first file
            // still applies.
            EXPECT_EQ(engine.ReadTemplate(path, true), a.size());
            EXPECT_TRUE(Errors().isEmpty()) << Errors().join('|').toStdString();
            EXPECT_EQ(kept.at(1).dataKind, c.kind);
            continue;
        }
        EXPECT_EQ(engine.ReadTemplate(path, true), 0);
        // Rules are counted from 1 in the message and bytes from 0, and the byte named is the
        // first of the kind's four.
        EXPECT_EQ(Errors(), QStringList{QStringLiteral("Invalid template file. This file does not appear to be a "
                                                       "valid Tabrix template file. Rule 2: the data kind %1 of the "
                                                       "column field 2 (at byte %2) is none of the kinds 0 to 4.")
                                            .arg(c.kind)
                                            .arg(at)});
        EXPECT_EQ(engine.DataSource(), QStringLiteral("old dsn"));
        ASSERT_EQ(kept.size(), 3);
        // Rule 1 is valid and comes before the bad one, yet it must not reach the caller's list.
        for (const TTDFieldInfo &rule : kept)
            ExpectSameRule(rule, SampleRule(7));
    }
}

// A field count the rest of the file cannot hold is refused before a list
// of that size is made: the 49 bytes of a header, four empty texts and the
// largest count, and a file cut after announcing the most fields allowed.
TEST_F(TemplateTest, CountsBeyondTheFileAreRefusedBeforeAllocating)
{
    Bytes huge;
    huge.Text(QStringLiteral("Tabrix Data Template File"));
    for (int i = 0; i < 4; ++i)
        huge.Text(QString());
    // The largest number a signed 32-bit field can hold.
    huge.Int(0x7fffffff);
    // 29 bytes of header, four empty texts of 4 bytes and the count of 4 bytes: 29 + 16 + 4 = 49.
    ASSERT_EQ(huge.data.size(), 49);

    Bytes cut;
    cut.Text(QStringLiteral("Tabrix Data Template File"));
    for (int i = 0; i < 4; ++i)
        cut.Text(QString());
    cut.Int(100000);
    // The options are written by the program's own writer, so they are valid and only the missing
    // rules can be at fault.
    TDGOptions options;
    QBuffer buffer(&cut.data);
    // Append starts behind the bytes already in the array; starting at position 0 would write over
    // the header.
    buffer.open(QIODevice::Append);
    ASSERT_GT(options.WriteToFile(buffer), 0);
    // The buffer works directly on the array, so it is closed before the rule is appended to that
    // array by hand.
    buffer.close();
    Bytes rule;
    WriteRule(rule, SampleRule(1));
    cut.data.append(rule.data);

    for (const auto &[name, content] : {std::pair{"largest count", huge.data}, std::pair{"cut after a rule", cut.data}}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromLatin1(name) + QStringLiteral(".tdt"));
        WriteAll(path, content);
        // The count is checked even when the caller does not want the rules.
        for (const bool readRules : {true, false}) {
            TGenData engine(Sink());
            m_events.clear();
            EXPECT_EQ(engine.ReadTemplate(path, readRules), 0);
            EXPECT_EQ(Errors(), QStringList{QStringLiteral(
                                    "Invalid template file. This file does not appear to be a valid Tabrix template file.")});
            // No list may be left behind, not even an empty one.
            EXPECT_EQ(engine.Rules(), nullptr);
        }
    }
}

// A template of 5 rules read into lists of 7 and of 3.
TEST_F(TemplateTest, RuleListsOfAnotherSize)
{
    const QString path = Path(QStringLiteral("five.tdt"));
    QList<TTDFieldInfo> five;
    for (int i = 1; i <= 5; ++i)
        five << SampleRule(i);
    ASSERT_GT(Write(path, five), 0);
    const QString mismatch =
        QStringLiteral("The number of fields in the template file does not match with the currently selected table");
    // One list longer than the file's and one shorter.
    for (const int size : {7, 3}) {
        SCOPED_TRACE(size);
        QList<TTDFieldInfo> rules;
        // Samples from 20 up share no text with rules 1 to 5, so it is clear which source each
        // rule came from.
        for (int i = 0; i < size; ++i)
            rules << SampleRule(20 + i);
        TDGOptions options;
        TGenData engine(Sink(), &rules, &options, QString(), QString(), QString(), QString());
        m_events.clear();
        // A differing number of fields is reported, but the read still counts as a success.
        EXPECT_GT(engine.ReadTemplate(path, true), 0);
        EXPECT_EQ(Errors(), QStringList{mismatch});
        ASSERT_EQ(rules.size(), size);
        // The list keeps its size and takes as many rules as both sides have. With 7 entries the
        // first five come from the file and the last two stay samples 25 and 26; with 3 entries
        // the file's rules 4 and 5 are dropped.
        for (int i = 0; i < size; ++i)
            ExpectSameRule(rules.at(i), i < 5 ? five.at(i) : SampleRule(20 + i));
    }

    // Without rules: options and connection data only; an engine without a
    // list still gets as many default rules as the file announces.
    TGenData bare(Sink());
    m_events.clear();
    EXPECT_GT(bare.ReadTemplate(path, false), 0);
    EXPECT_TRUE(Errors().isEmpty());
    ASSERT_NE(bare.Rules(), nullptr);
    ASSERT_EQ(bare.Rules()->size(), 5);
    // The empty field name shows that the rules are defaults and not the stored ones, whose names
    // start with "field".
    EXPECT_EQ(bare.Rules()->at(0).fieldName, QString());
}

// Connection texts are kept whole, and the password never stands in clear.
TEST_F(TemplateTest, LongConnectionTextsAndThePassword)
{
    // The connection prefix is 20 characters long, so 1980 fillers bring the text to 2000.
    const QString dataSource = QStringLiteral("Driver={X};Server=h;") + QString(2000 - 20, QLatin1Char('d'));
    ASSERT_EQ(dataSource.size(), 2000);
    QString password;
    // 63 different characters from '!' to '_', quotes and backslash included, so a lost or swapped
    // character cannot go unnoticed.
    for (int i = 0; i < 63; ++i)
        password += QLatin1Char(char('!' + i));
    const QString path = Path(QStringLiteral("long.tdt"));
    ASSERT_GT(Write(path, {SampleRule(1)}, dataSource, QStringLiteral("the user"), password), 0);
    EXPECT_FALSE(ReadAll(path).contains(password.toUtf8()));
    // Looks for the first 20 characters as well, in case only a part of the password were stored
    // readable.
    EXPECT_FALSE(ReadAll(path).contains(password.left(20).toUtf8()));
    // The mask covers the read, write and execute bits for owner, user, group and others. Qt
    // reports the rights of the current user next to those of the owner, so both pairs are set,
    // and group and others must have none.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    TGenData reader(Sink());
    ASSERT_GT(reader.ReadTemplate(path, true), 0);
    EXPECT_EQ(reader.DataSource(), dataSource);
    EXPECT_EQ(reader.UserId(), QStringLiteral("the user"));
    EXPECT_EQ(reader.Password(), password);
    ASSERT_EQ(reader.Rules()->size(), 1);
    ExpectSameRule(reader.Rules()->at(0), SampleRule(1));
}

// An empty user id is written empty: nothing is asked and nothing invented.
TEST_F(TemplateTest, EmptyUserStaysEmpty)
{
    const QString path = Path(QStringLiteral("nouser.tdt"));
    ASSERT_GT(Write(path, {SampleRule(1)}, QStringLiteral("dsn"), QString(), QString()), 0);
    TGenData reader(Sink());
    ASSERT_GT(reader.ReadTemplate(path, true), 0);
    // Qt treats a null and an empty string as equal here, so only the missing text matters.
    EXPECT_EQ(reader.UserId(), QString());
    EXPECT_EQ(reader.Password(), QString());
}

// A write that cannot be completed returns 0 and leaves the old file.
TEST_F(TemplateTest, FailedWritesKeepTheOldFile)
{
    const QString path = Path(QStringLiteral("old.tdt"));
    ASSERT_GT(Write(path, {SampleRule(1)}), 0);
    const QByteArray old = ReadAll(path);
    QList<TTDFieldInfo> many;
    // Each rule has 32 fields of at least four bytes, so 50 rules need 6400 bytes or more, far
    // beyond the limit set below.
    for (int i = 0; i < 50; ++i)
        many << SampleRule(i);
    {
        FileSizeLimit limit(200); // as a full disk
        // Without a working limit the write would succeed and the test would prove nothing, so it
        // stops here.
        ASSERT_TRUE(limit.Active());
        m_events.clear();
        EXPECT_EQ(Write(path, many), 0);
    }
    ASSERT_EQ(Errors().size(), 1);
    // Only the start of the message is compared, up to the path; what follows is left open.
    EXPECT_TRUE(Errors().first().startsWith(QStringLiteral("Could not create file: ") + path));
    // The old template must survive byte for byte, so a failed write may not truncate it first.
    EXPECT_EQ(ReadAll(path), old);

    m_events.clear();
    // The parent folder does not exist, and the write must fail instead of creating it.
    const QString nowhere = Path(QStringLiteral("no such folder/x.tdt"));
    EXPECT_EQ(Write(nowhere, many), 0);
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().startsWith(QStringLiteral("Could not create file: ") + nowhere));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST(TestDataRules, KindTextsAndSourceNames)
{
    // Kind 4 builds its text from the table and field, "parent" and "id" giving "parent(id)", and
    // leaves out the owner although one is set. Numbers outside the known kinds share one error
    // text.
    const struct {
        int kind;
        const char *text;
    } cases[] = {
        {0, "Always NULL"},
        {1, "Random data"},
        {2, "Formatted data"},
        {3, "Input from a text file"},
        {4, "Input from parent(id)"},
        {9, "Error, invalid type"},
        {-1, "Error, invalid type"},
    };
    for (const auto &c : cases) {
        TTDFieldInfo r;
        r.dataKind = qint8(c.kind);
        r.inputOwner = QStringLiteral("s.x");
        r.inputTable = QStringLiteral("parent");
        r.inputField = QStringLiteral("id");
        EXPECT_EQ(GetDataKindText(r), QLatin1String(c.text)) << c.kind;
    }
    TTDFieldInfo r;
    r.inputTable = QStringLiteral("parent");
    // An owner made only of blanks counts as no owner, so no dot is put before the table.
    r.inputOwner = QStringLiteral("  ");
    EXPECT_EQ(GetSourceTableName(r), QStringLiteral("parent"));
    // The owner is joined as it stands, even though it contains a dot itself.
    r.inputOwner = QStringLiteral("s.x");
    EXPECT_EQ(GetSourceTableName(r), QStringLiteral("s.x.parent"));

    // The defaults of a new rule and new options.
    const TTDFieldInfo d;
    // Templates read without their rules rely on these defaults, and the sample values in the
    // other tests are chosen to differ from several of them.
    EXPECT_EQ(d.typeClass, 5);
    EXPECT_EQ(d.nullPercent, 30);
    EXPECT_TRUE(d.includeTime);
    EXPECT_TRUE(d.numericKey);
    EXPECT_EQ(d.cacheCount, QStringLiteral("1000"));
    EXPECT_EQ(d.cachePercent, QStringLiteral("100"));
    const TDGOptions o;
    EXPECT_FALSE(o.useTransaction);
    EXPECT_TRUE(o.autoCommit);
    EXPECT_FALSE(o.autoRollback);
    EXPECT_EQ(o.interimInterval, QStringLiteral("500"));
    EXPECT_EQ(o.numberOfRecords, QStringLiteral("1000"));
}

} // namespace
