// The status mail against a real SMTP server: aiosmtpd, started by the test
// on a loopback address through tests/automation/smtpsink.py, which records
// what the client sends.
#include "app/datafolder.h"
#include "app/msgmanager.h"
#include "app/settingsstore.h"
#include "automation/localfunctionrunner.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <string>
#include <vector>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");

// Why the mail tests cannot run here; empty when aiosmtpd is there.
QString MissingSmtpServer()
{
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    // The wait also returns false when the program could not be started, so a missing interpreter
    // ends up here as well as a hanging one.
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        probe.waitForFinished();
        return QStringLiteral("/usr/bin/python3 does not answer");
    }
    // The exit code means something only after a normal exit, so the status is tested first. A
    // failed import makes Python exit with a code other than 0.
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("/usr/bin/python3 cannot import aiosmtpd (Debian package python3-aiosmtpd)");
    return {};
}

// How the server speaks TLS: not at all, after STARTTLS, or from the first byte.
enum class SinkTls { None, StartTls, Implicit };

// One aiosmtpd server for the life of the object. Its record is read once
// the server has stopped (on the first question about it), so every event
// of a finished mail is there.
class SmtpSink
{
public:
    // Plain SMTP on a port picked by the system. With a recipient given, the server is told to
    // refuse that address.
    explicit SmtpSink(const QString &refusedRecipient = {}) { Start(SinkTls::None, {}, {}, QStringLiteral("127.0.0.1"), 0, refusedRecipient); }
    // A TLS server on `address` and `port` (0: any free one); Listening()
    // is false when it cannot listen there.
    SmtpSink(SinkTls tls, const QString &certificate, const QString &key, const QString &address = QStringLiteral("127.0.0.1"),
             int port = 0)
    {
        Start(tls, certificate, key, address, port, {});
    }
    // Ends the server even when a test returns early from a failed ASSERT and has asked nothing
    // about the record.
    ~SmtpSink() { Stop(); }
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    // The port stays 0 until the server has announced one, so this covers a failed start, a failed
    // bind and a missing announcement alike.
    bool Listening() const { return m_port > 0; }
    int Port() const { return m_port; }
    // The commands as the server understood them: "EHLO", "STARTTLS",
    // "AUTH <mechanism>", "MAIL FROM:<a>", "RCPT TO:<a>", "DATA".
    QStringList Commands()
    {
        // Asking stops the server, as in the other questions below. Ask after the mail has been
        // sent; a later mail to the same sink would find nobody listening.
        Stop();
        QStringList commands;
        for (const QJsonObject &e : m_events) {
            const QString event = e.value(QStringLiteral("event")).toString();
            const QString address = e.value(QStringLiteral("address")).toString();
            // Events outside this chain, such as "connect", add nothing to the list, so the result
            // holds just the SMTP commands in the order they were recorded.
            if (event == QLatin1String("ehlo"))
                commands << QStringLiteral("EHLO");
            else if (event == QLatin1String("starttls"))
                commands << QStringLiteral("STARTTLS");
            else if (event == QLatin1String("auth"))
                commands << QStringLiteral("AUTH ") + e.value(QStringLiteral("mechanism")).toString();
            else if (event == QLatin1String("mail"))
                commands << QStringLiteral("MAIL FROM:<%1>").arg(address);
            else if (event == QLatin1String("rcpt"))
                commands << QStringLiteral("RCPT TO:<%1>").arg(address);
            else if (event == QLatin1String("data"))
                commands << QStringLiteral("DATA");
        }
        return commands;
    }
    // The message as received (dot-stuffing undone).
    QByteArray RawData()
    {
        Stop();
        for (const QJsonObject &e : m_events) {
            // The record is JSON, so the message travels as base64 to keep its exact bytes. With
            // several mails the first one is returned.
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("data"))
                return QByteArray::fromBase64(e.value(QStringLiteral("content")).toString().toLatin1());
        }
        return {};
    }
    QString Data() { return QString::fromUtf8(RawData()); }
    // AUTH came, and only over an encrypted connection.
    bool AuthOverTls()
    {
        Stop();
        bool any = false;
        for (const QJsonObject &e : m_events) {
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("auth")) {
                // A record without a "tls" value reads as false and so counts as unencrypted. One
                // such AUTH settles the answer, whatever came before it.
                if (!e.value(QStringLiteral("tls")).toBool())
                    return false;
                any = true;
            }
        }
        // Still false when no AUTH came, so a true result proves both that a login took place and
        // that it was encrypted.
        return any;
    }
    // The login and password of the first AUTH.
    QString AuthLogin()
    {
        Stop();
        for (const QJsonObject &e : m_events) {
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("auth"))
                return e.value(QStringLiteral("login")).toString() + QLatin1Char('/') + e.value(QStringLiteral("password")).toString();
        }
        return {};
    }
    // The message went over TLS.
    bool DataOverTls()
    {
        Stop();
        for (const QJsonObject &e : m_events) {
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("data"))
                return e.value(QStringLiteral("tls")).toBool();
        }
        return false;
    }
    int Connections()
    {
        Stop();
        int count = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const QJsonObject &e : m_events)
            count += e.value(QStringLiteral("event")).toString() == QLatin1String("connect");
        return count;
    }

private:
    void Start(SinkTls tls, const QString &certificate, const QString &key, const QString &address, int port,
               const QString &refused)
    {
        // TABRIX_SMTP_SINK has to be a macro that expands to a string literal, as QStringLiteral
        // accepts nothing else.
        QStringList arguments{QStringLiteral(TABRIX_SMTP_SINK), QStringLiteral("--host"), address, QStringLiteral("--port"),
                              QString::number(port)};
        if (tls != SinkTls::None)
            arguments << QStringLiteral("--tls") << (tls == SinkTls::StartTls ? QStringLiteral("starttls") : QStringLiteral("implicit"))
                      << QStringLiteral("--cert") << certificate << QStringLiteral("--key") << key;
        if (!refused.isEmpty())
            arguments << QStringLiteral("--refuse") << refused;
        // Standard output carries the READY line and the JSON events; error output mixed into it
        // would break the parsing in Stop.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(kPython, arguments);
        // Returning here leaves the port at 0, so Listening() is false, and Stop later finds no
        // process to wait for.
        if (!m_process.waitForStarted(30000)) {
            ADD_FAILURE() << "the SMTP server does not start";
            return;
        }
        // Output can arrive in pieces, so this waits for a whole line. It gives up when nothing
        // comes for 60 seconds or the server exits; the line read next then lacks the expected
        // prefix.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                break;
        }
        const QByteArray ready = m_process.readLine().trimmed();
        // "READY " is six characters long, so "READY 40123" gives port 40123. Another answer stops
        // the server at once and leaves the port at 0.
        if (ready.startsWith("READY "))
            m_port = ready.mid(6).toInt();
        else
            Stop();
    }
    void Stop()
    {
        if (m_stopped)
            return;
        // Set before the work, so the destructor and further questions neither wait a second time
        // nor parse the events twice.
        m_stopped = true;
        // Without a running process there is nothing to close or wait for, and the record stays
        // empty.
        if (m_process.state() == QProcess::NotRunning && m_process.processId() == 0)
            return;
        // The end of its standard input is what tells the server to finish. Killing it is the
        // fallback after 60 seconds, and that counts as a test failure.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000)) {
            ADD_FAILURE() << "the SMTP server does not stop";
            m_process.kill();
            m_process.waitForFinished();
        }
        m_errors = m_process.readAllStandardError();
        // Start has already consumed the READY line, so what remains is one JSON object per line.
        // The split leaves an empty piece after the last newline, which is skipped.
        for (const QByteArray &line : m_process.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                m_events.push_back(QJsonDocument::fromJson(line).object());
        }
    }

    QProcess m_process;
    int m_port = 0;
    bool m_stopped = false;
    // Filled by Stop and empty until then, which is why each question calls Stop first.
    std::vector<QJsonObject> m_events;
    QByteArray m_errors;
};

// The text of a quoted-printable body part.
QByteArray DecodeQuotedPrintable(const QByteArray &encoded)
{
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) != '=') {
            out.append(encoded.at(i));
        } else if (encoded.mid(i + 1, 2) == "\r\n") {
            // Moves onto the line feed, and the loop's own step passes it: "ab=\r\ncd" decodes to
            // "abcd".
            i += 2; // soft line break
        } else {
            // Two hexadecimal digits make one byte: "=3D" gives 61, the equals sign itself. Digits
            // that do not parse yield a zero byte, which the comparisons in the test would show.
            out.append(char(encoded.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// A key and a self-signed certificate for the IP address `ip`, made by the
// openssl tool; empty names when it could not make them.
struct TestCertificate {
    QString certificate;
    QString key;
};

TestCertificate MakeCertificate(const QString &folder, const QString &name, const QString &ip)
{
    const QString certificate = folder + QLatin1Char('/') + name + QStringLiteral(".pem");
    const QString key = folder + QLatin1Char('/') + name + QStringLiteral(".key");
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so the server can load it unattended. The
    // address goes into subjectAltName because that is where a TLS client looks when it verifies a
    // peer reached by IP address. Being self-signed, the certificate also serves as its own CA
    // file.
    openssl.start(QStringLiteral("/usr/bin/openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + ip,
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:") + ip});
    // Covers a tool that is missing, hangs, crashes or reports an error. The names then come back
    // empty, and the TLS test asserts on that before it starts a server.
    if (!openssl.waitForFinished(120000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return {};
    return {certificate, key};
}

// The two counts are independent: errors is the message manager's count, which decides whether a
// mail is due, while runFailures counts what the runner could not carry out. A refused mail raises
// the second and leaves the first alone.
struct MailRun {
    int errors = 0;
    int runFailures = 0;
    QString log;
};

// Runs a script whose log holds `errors` counted errors first.
MailRun RunMail(const QString &calls, int errors = 0)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    // The manager is one object shared by the tests in this process, so the messages and the error
    // count of an earlier run have to go first.
    messages->Clear();
    messages->SetCapturing(true);
    for (int i = 0; i < errors; ++i) {
        // The count and the message are separate calls; the manager's counter is raised explicitly
        // here, beside the text that goes into the log.
        messages->IncrementErrorCount();
        messages->AddMessage(QStringLiteral("something failed"), QStringLiteral("ERROR"));
    }
    // A log entry whose text is a single dot. CustomBodyLinesArriveIntact looks for it in the mail
    // body as "[INFO] .".
    messages->AddMessage(QStringLiteral("."), QStringLiteral("INFO"));
    TLocalFunctionRunner runner(nullptr);
    runner.RunTaskScript(calls);
    messages->SetCapturing(false);
    // Failure texts are appended to the log, so one search in MailRun::log finds a message from
    // either source.
    return {messages->GetErrorCount(), runner.RunFailures(), messages->GetLog() + runner.RunFailureTexts().join(QLatin1Char('\n'))};
}

// Fixture for the mail tests. SetUp probes for the server and skips, or fails where databases are
// required. A test then starts an SmtpSink, points the settings at it with Configure, runs a
// script through RunMail, and questions the sink last, because the first question stops it.
class StatusMail : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        // Static, so the Python probe runs once per test process and not again for each test.
        static const QString missing = MissingSmtpServer();
        if (missing.isEmpty())
            return;
        // An environment that must have its databases must have the mail server too, so there the
        // gap is an error. FAIL returns from SetUp, and the skip below is not reached.
        if (testenv::DatabasesRequired())
            FAIL() << missing.toStdString();
        GTEST_SKIP() << missing.toStdString();
    }
    void Configure(const SmtpSink &sink, const QString &user = QString())
    {
        // The port is known only once the sink has started, so the sink has to be constructed
        // before this call.
        WriteSetting(QStringLiteral("SmtpHost"), QStringLiteral("127.0.0.1:%1").arg(sink.Port()));
        WriteSetting(QStringLiteral("SmtpRecipient"), QStringLiteral("ops@x.test"));
        // The sender is written with a display name on purpose: the tests expect MAIL FROM to
        // carry the bare address.
        WriteSetting(QStringLiteral("SmtpSenderEmail"), QStringLiteral("Tabrix <tabrix@x.test>"));
        WriteSetting(QStringLiteral("SmtpUserId"), user);
        // The test is for an empty user, so a user made of blanks still gets the password stored.
        // StartTlsAndImplicitTlsVerifyThePeer relies on that.
        WriteSetting(QStringLiteral("SmtpPassword"), user.isEmpty() ? QString() : QStringLiteral("pw"));
    }
};
} // namespace

TEST_F(StatusMail, OptionsDecideWhetherToSend)
{
    struct Case {
        const char *option;
        int errors;
        bool sends;
    };
    // Option 0 sends nothing, 1 sends when there are no errors, 2 sends when there are some, and 3
    // sends in both cases. An unknown option such as "x" sends nothing, and that is not a failure.
    const Case cases[] = {{"0", 0, false}, {"0", 1, false}, {"1", 0, true}, {"1", 1, false}, {"2", 0, false},
                          {"2", 1, true},  {"3", 0, true},  {"3", 2, true},  {"x", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " errors " + std::to_string(c.errors));
        // A new server for each case, since reading the record of the previous one has ended it.
        SmtpSink sink;
        Configure(sink);
        const MailRun run = RunMail(QStringLiteral("-- Task name:nightly\r\nqzsFunc_SendStatusEmail(\"%1\", \"\")")
                                        .arg(QString::fromUtf8(c.option)),
                                    c.errors);
        EXPECT_EQ(run.runFailures, 0);
        // Deciding against a mail, or sending one, leaves the error count where the script's log
        // had put it.
        EXPECT_EQ(run.errors, c.errors);
        // Counts connections, not messages, so a case that must not send may not even contact the
        // server.
        EXPECT_EQ(sink.Connections() > 0, c.sends);
        if (c.sends) {
            const QString data = sink.Data();
            EXPECT_TRUE(sink.Commands().contains(QStringLiteral("MAIL FROM:<tabrix@x.test>"))) << sink.Commands().join('|').toStdString();
            EXPECT_TRUE(sink.Commands().contains(QStringLiteral("RCPT TO:<ops@x.test>")));
            // The subject follows the error count: option 3 with 2 errors says "failed to
            // execute", and with 0 errors "ran successfully".
            EXPECT_TRUE(data.contains(c.errors ? QStringLiteral("Subject: Task 'nightly' failed to execute\r\n")
                                               : QStringLiteral("Subject: Task 'nightly' ran successfully\r\n")))
                << data.toStdString();
            EXPECT_TRUE(data.contains(QStringLiteral("X-mailer: Quintavelle embedded mailer\r\n")));
            EXPECT_TRUE(data.contains(QStringLiteral("Following log is generated by a scheduled task in Tabrix")));
            // Configure left the user empty, so no login may be tried.
            EXPECT_FALSE(sink.Commands().join('|').contains(QStringLiteral("AUTH")));
        }
    }
}

// The subject names the task as the script's "-- Task name:" line gives it
// (the blank after the colon is no part of the name), and the sender's name
// of the five-argument call stands in From: before the address, quoted or
// encoded where mail needs it.
TEST_F(StatusMail, SubjectAndFromAsWritten)
{
    // Each row pairs a sender name with the From: line it must produce. An empty name leaves the
    // bare address, the comma and parentheses force quotes, and the non-ASCII letter forces a
    // base64 encoded word in UTF-8.
    struct Case {
        const char *name;
        QByteArray from;
    } cases[] = {
        {"", "From: me@x.test\r\n"},
        {"Nightly Ops", "From: Nightly Ops <me@x.test>\r\n"},
        {"Doe, J. (Ops)", "From: \"Doe, J. (Ops)\" <me@x.test>\r\n"},
        {"J\u00fcrgen", "From: =?UTF-8?B?SsO8cmdlbg==?= <me@x.test>\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSink sink;
        Configure(sink);
        const MailRun run = RunMail(QStringLiteral("-- Task name: Trial export with mail\r\n"
                                                   "qzsFunc_SendStatusEmail(\"3\", \"\", \"ops@x.test\", \"%1\", "
                                                   "\"me@x.test\")")
                                        .arg(QString::fromUtf8(c.name)));
        EXPECT_EQ(run.runFailures, 0) << run.log.toStdString();
        const QByteArray data = sink.RawData();
        EXPECT_TRUE(data.contains("\r\nSubject: Task 'Trial export with mail' ran successfully\r\n")) << data.toStdString();
        // From: may be the very first header, with no line break before it. Otherwise the break is
        // required, so that the text is not matched in the middle of another line.
        EXPECT_TRUE(data.startsWith(c.from) || data.contains("\r\n" + c.from)) << data.toStdString();
        EXPECT_TRUE(sink.Commands().contains(QStringLiteral("MAIL FROM:<me@x.test>")));
    }
}

TEST_F(StatusMail, RecipientsAndRefusal)
{
    SmtpSink sink;
    Configure(sink);
    // The first comma stands inside the quoted name and must not split the entry: two recipients
    // result, not three.
    WriteSetting(QStringLiteral("SmtpRecipient"), QStringLiteral("\"Doe, J\" <a@x.test>, b@x.test"));
    // The third argument is empty, so the recipients come from SmtpRecipient, while the fifth one
    // replaces the configured sender.
    MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\", \"\", \"\", \"me@x.test\")"));
    EXPECT_EQ(run.runFailures, 0);
    QStringList rcpt = sink.Commands().filter(QStringLiteral("RCPT"));
    EXPECT_EQ(rcpt, QStringList({QStringLiteral("RCPT TO:<a@x.test>"), QStringLiteral("RCPT TO:<b@x.test>")}));
    EXPECT_TRUE(sink.Commands().contains(QStringLiteral("MAIL FROM:<me@x.test>")));

    // An empty entry ends the list.
    SmtpSink second;
    Configure(second);
    WriteSetting(QStringLiteral("SmtpRecipient"), QStringLiteral("a@x.test,,b@x.test"));
    run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
    EXPECT_EQ(run.runFailures, 0) << run.log.toStdString();
    // The list stops at the empty entry, so the address behind it gets no RCPT, yet the mail still
    // goes to the first one.
    EXPECT_EQ(second.Commands().filter(QStringLiteral("RCPT")), QStringList({QStringLiteral("RCPT TO:<a@x.test>")}));
    EXPECT_TRUE(second.Commands().contains(QStringLiteral("DATA")));

    SmtpSink refusing(QStringLiteral("b@x.test"));
    Configure(refusing);
    // Here the recipients come from the script and the server refuses the second. The accepted one
    // gets no mail either: no DATA follows, and the run records one failure.
    run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\", \"a@x.test, b@x.test\", \"\", \"\")"));
    EXPECT_EQ(run.runFailures, 1);
    EXPECT_EQ(run.errors, 0);
    EXPECT_FALSE(refusing.Commands().contains(QStringLiteral("DATA")));
}

TEST_F(StatusMail, LoginNeedsEncryption)
{
    // The sink offers no STARTTLS: the password is never sent.
    SmtpSink sink;
    Configure(sink, QStringLiteral("mailer"));
    MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
    EXPECT_EQ(run.runFailures, 1);
    // The whole sentence is compared, with the sink's port filled in, so the user can tell from
    // the log which server was meant and that nothing was sent.
    EXPECT_TRUE(run.log.contains(QStringLiteral("Error occurred while sending message. The mail server 127.0.0.1:%1 "
                                                "offers no encryption (STARTTLS), so the password of mailer was not "
                                                "sent and neither was the mail.")
                                     .arg(sink.Port())))
        << run.log.toStdString();
    EXPECT_FALSE(sink.Commands().join('|').contains(QStringLiteral("AUTH")));
    EXPECT_FALSE(sink.Commands().contains(QStringLiteral("DATA")));

    SmtpSink plain;
    Configure(plain, QStringLiteral("mailer"));
    // With the requirement switched off, the same kind of server without STARTTLS does get the
    // login, in clear text, and the mail goes through.
    WriteSetting(QStringLiteral("SmtpRequireTls"), QStringLiteral("No"));
    run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
    EXPECT_EQ(run.runFailures, 0) << plain.Commands().join('|').toStdString();
    EXPECT_TRUE(plain.Commands().join('|').contains(QStringLiteral("AUTH")));
}

TEST_F(StatusMail, AttachmentsAndHeaderInjection)
{
    const QString folder = testenv::NewFolder(QStringLiteral("mail"));
    // The blank and the non-ASCII letter in the name test how the attachment's file name is
    // written into the part headers.
    const QString file = folder + QStringLiteral("/Bericht ü.csv");
    // 5 MB of every byte value.
    QByteArray bytes;
    // The values run from 0 to 250 and start over. As 251 is odd, the pattern does not line up
    // with blocks whose size is a power of two, so a lost or swapped block changes the content.
    for (int i = 0; i < 5 * 1024 * 1024; ++i)
        bytes.append(char(i % 251));
    {
        // The inner scope closes the file, so its full 5 MB are on disk before the mail is built.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    SmtpSink sink;
    Configure(sink);
    // Slot 1 supplies the file that the script's $FILE_ATTACHMENTS entry stands for. RunMail calls
    // Clear after this line, so the test depends on slots outlasting Clear.
    TMessageManager::GetInstance()->SetSlot(1, file);
    // "|||" separates the attachment entries. The second one names a file that was not created,
    // and the run is still expected to end without a failure.
    MailRun run = RunMail(QStringLiteral("-- Task name:a\r\nqzsFunc_SendStatusEmail(\"3\", \"$FILE_ATTACHMENTS|||%1/none\")")
                              .arg(folder));
    EXPECT_EQ(run.runFailures, 0) << run.log.toStdString();
    const QString data = sink.Data();
    EXPECT_TRUE(data.contains(QStringLiteral("multipart/mixed"))) << data.left(2000).toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral("Bericht ü.csv")));
    // The attachment decodes to the file's bytes.
    const qsizetype start = data.indexOf(QStringLiteral("\r\n\r\n"), data.indexOf(QStringLiteral("Bericht ü.csv")));
    const qsizetype end = data.indexOf(QStringLiteral("\r\n--"), start);
    ASSERT_GT(start, 0);
    ASSERT_GT(end, start);
    // The base64 text is broken into lines in the mail; fromBase64 skips the line breaks while
    // decoding.
    EXPECT_EQ(QByteArray::fromBase64(data.mid(start, end - start).toLatin1()), bytes);

    // A task name carrying a line break adds no header line.
    SmtpSink second;
    Configure(second);
    // Uses a runner directly instead of RunMail: a "-- Task name:" line ends at its line break, so
    // a name containing one has to be put into slot 0 by hand.
    TLocalFunctionRunner runner(nullptr);
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->Clear();
    messages->SetCapturing(true);
    messages->SetSlot(0, QStringLiteral("x\r\nBcc: evil@x.test"));
    runner.DispatchFunction({QStringLiteral("qzsFunc_SendStatusEmail"), {QStringLiteral("3"), QString()}});
    messages->SetCapturing(false);
    EXPECT_FALSE(second.Data().contains(QStringLiteral("\r\nBcc:"))) << second.Data().toStdString();
    // The break is dropped and the rest of the name stays in the subject, which turns the would-be
    // header into plain text.
    EXPECT_TRUE(second.Data().contains(QStringLiteral("Subject: Task 'xBcc: evil@x.test' ran successfully")));
}

TEST_F(StatusMail, StartTlsAndImplicitTlsVerifyThePeer)
{
    const QString folder = testenv::NewFolder(QStringLiteral("tls"));
    const TestCertificate server = MakeCertificate(folder, QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    // Made for the same address as the server's certificate, so in the cases below it is the
    // missing trust, not a wrong name, that makes verification fail.
    const TestCertificate stranger = MakeCertificate(folder, QStringLiteral("stranger"), QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(server.certificate.isEmpty());
    ASSERT_FALSE(stranger.certificate.isEmpty());

    // STARTTLS, the server's certificate trusted through SmtpCaFile: AUTH
    // and the message go encrypted.
    {
        SmtpSink sink(SinkTls::StartTls, server.certificate, server.key);
        ASSERT_TRUE(sink.Listening());
        Configure(sink, QStringLiteral("mailer"));
        // The self-signed certificate is its own issuer, so naming it as the CA file is enough for
        // the client to accept the server.
        WriteSetting(QStringLiteral("SmtpCaFile"), server.certificate);
        const MailRun run = RunMail(QStringLiteral("-- Task name:tls\r\nqzsFunc_SendStatusEmail(\"3\", \"\")"));
        EXPECT_EQ(run.runFailures, 0) << sink.Commands().join('|').toStdString();
        EXPECT_TRUE(sink.Commands().contains(QStringLiteral("STARTTLS")));
        EXPECT_TRUE(sink.AuthOverTls());
        EXPECT_EQ(sink.AuthLogin(), QStringLiteral("mailer/pw"));
        EXPECT_TRUE(sink.DataOverTls());
        EXPECT_TRUE(sink.Data().contains(QStringLiteral("Subject: Task 'tls' ran successfully")));
    }
    // A blank user sends no AUTH, though the server offers it.
    {
        SmtpSink sink(SinkTls::StartTls, server.certificate, server.key);
        // Two blanks are not an empty string, so a password is stored as well; the client still
        // has to treat the user as absent.
        Configure(sink, QStringLiteral("  "));
        WriteSetting(QStringLiteral("SmtpCaFile"), server.certificate);
        const MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
        EXPECT_EQ(run.runFailures, 0) << run.log.toStdString();
        EXPECT_FALSE(sink.Commands().join('|').contains(QStringLiteral("AUTH")));
        EXPECT_TRUE(sink.Commands().contains(QStringLiteral("DATA")));
    }
    // A CA that did not sign the server's certificate: no AUTH, no DATA, a failure.
    {
        SmtpSink sink(SinkTls::StartTls, server.certificate, server.key);
        Configure(sink, QStringLiteral("mailer"));
        WriteSetting(QStringLiteral("SmtpCaFile"), stranger.certificate);
        const MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
        // The failed verification must end the attempt before the login, so neither the password
        // nor the message reaches the server, and the error count stays 0.
        EXPECT_EQ(run.runFailures, 1);
        EXPECT_EQ(run.errors, 0);
        EXPECT_FALSE(sink.Commands().join('|').contains(QStringLiteral("AUTH")));
        EXPECT_FALSE(sink.Commands().contains(QStringLiteral("DATA")));
    }
    // Implicit TLS on port 465, on a loopback address of this test's own.
    QRandomGenerator *random = QRandomGenerator::global();
    // The upper bounds are exclusive: the middle numbers lie between 1 and 249 and the last
    // between 2 and 249. The port is fixed, so a random address keeps test runs on one machine
    // from competing for it.
    const QString ip =
        QStringLiteral("127.%1.%2.%3").arg(random->bounded(1u, 250u)).arg(random->bounded(1u, 250u)).arg(random->bounded(2u, 250u));
    // The certificate has to name this very address, so the one made for the usual loopback
    // address cannot be used again.
    const TestCertificate implicit = MakeCertificate(folder, QStringLiteral("implicit"), ip);
    ASSERT_FALSE(implicit.certificate.isEmpty());
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "wrong CA");
        // The sink lives for one pass of the loop. Its destructor releases port 465 before the
        // second pass binds the same address.
        SmtpSink sink(SinkTls::Implicit, implicit.certificate, implicit.key, ip, 465);
        // Ports below 1024 normally need extra rights on Linux, so a bind failure is reported as
        // such instead of showing up later as a mail failure.
        ASSERT_TRUE(sink.Listening()) << "port 465 of " << ip.toStdString() << " cannot be bound";
        // Written out by hand because Configure puts in its own fixed loopback address, which is
        // not where this server listens.
        WriteSetting(QStringLiteral("SmtpHost"), ip + QStringLiteral(":465"));
        WriteSetting(QStringLiteral("SmtpRecipient"), QStringLiteral("ops@x.test"));
        WriteSetting(QStringLiteral("SmtpSenderEmail"), QStringLiteral("tabrix@x.test"));
        WriteSetting(QStringLiteral("SmtpUserId"), QStringLiteral("mailer"));
        WriteSetting(QStringLiteral("SmtpPassword"), QStringLiteral("pw"));
        WriteSetting(QStringLiteral("SmtpCaFile"), trusted ? implicit.certificate : stranger.certificate);
        const MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
        EXPECT_EQ(run.runFailures, trusted ? 0 : 1) << sink.Commands().join('|').toStdString();
        // With implicit TLS the handshake comes before the first SMTP command, so with the wrong
        // CA neither a login nor a message can appear in the record.
        EXPECT_EQ(sink.AuthOverTls(), trusted);
        EXPECT_EQ(sink.DataOverTls(), trusted);
        EXPECT_EQ(sink.Commands().contains(QStringLiteral("DATA")), trusted);
    }
}

// The body of a custom message ("CustomEmailMessage.txt" beside the program)
// arrives line for line: a line of one dot and a line starting with two dots
// survive the SMTP transparency rule, and only the first "#TABRIX_LOG#" takes
// the log. Both the plain form and the MIME form with an attachment.
TEST_F(StatusMail, CustomBodyLinesArriveIntact)
{
    const QString program = testenv::NewFolder(QStringLiteral("mailbin"));
    struct ProgramFolder {
        // Points the program path at a file name inside the test folder, so CustomEmailMessage.txt
        // is looked up there. The destructor resets the override even when an ASSERT leaves the
        // test early, so later tests are not affected.
        explicit ProgramFolder(const QString &folder) { SetProgramPathOverride(folder + QStringLiteral("/tabrix")); }
        ~ProgramFolder() { SetProgramPathOverride(QString()); }
    } programFolder(program);
    {
        QFile custom(program + QStringLiteral("/CustomEmailMessage.txt"));
        ASSERT_TRUE(custom.open(QIODevice::WriteOnly));
        // Has lone dots, a line with two leading dots, the log marker twice and a last line that
        // begins with a dot. An unescaped lone dot would end the message early, and a badly undone
        // escape would cost a line one of its dots.
        custom.write("Nightly report\r\n.\r\n..x\r\n.\r\n#TABRIX_LOG#\r\n#TABRIX_LOG#\r\n. end\r\n");
    }
    const QString attachment = program + QStringLiteral("/out.csv");
    {
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a,b\r\n.\r\n");
    }
    for (const bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment ? "MIME form" : "plain form");
        SmtpSink sink;
        Configure(sink);
        const MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"%1\")")
                                        .arg(withAttachment ? attachment : QString()));
        EXPECT_EQ(run.runFailures, 0) << run.log.toStdString();
        const QByteArray data = sink.RawData();
        ASSERT_FALSE(data.isEmpty());
        QByteArray body;
        if (withAttachment) {
            const qsizetype part = data.indexOf("Content-Type: text/plain");
            ASSERT_GT(part, 0) << data.left(2000).toStdString();
            // The search starts at the text part, so the blank line found ends that part's headers
            // and not the mail's. The added 4 skips the "\r\n\r\n" itself.
            const qsizetype start = data.indexOf("\r\n\r\n", part) + 4;
            const qsizetype end = data.indexOf("\r\n--", start);
            ASSERT_GT(end, start);
            // The MIME form sends the text as quoted-printable, so it is decoded before the checks
            // that both forms share.
            body = DecodeQuotedPrintable(data.mid(start, end - start));
            // The attachment's own dot line is intact too.
            const qsizetype file = data.indexOf("out.csv");
            ASSERT_GT(file, 0);
            const qsizetype fileStart = data.indexOf("\r\n\r\n", file) + 4;
            EXPECT_EQ(QByteArray::fromBase64(data.mid(fileStart, data.indexOf("\r\n--", fileStart) - fileStart)),
                      QByteArray("a,b\r\n.\r\n"));
        } else {
            // The plain form has a single header block, and what follows its first blank line is
            // the body as it stands.
            body = data.mid(data.indexOf("\r\n\r\n") + 4);
        }
        EXPECT_TRUE(body.startsWith("Nightly report\r\n.\r\n..x\r\n.\r\n")) << body.toStdString();
        // The second marker has to survive as text right before the last line; trimming removes
        // the final line break, which is of no interest here.
        EXPECT_TRUE(body.trimmed().endsWith("\r\n#TABRIX_LOG#\r\n. end")) << body.toStdString();
        // Two markers went in and one is left, so exactly one was replaced by the log.
        EXPECT_EQ(body.count("#TABRIX_LOG#"), 1);
        // The dot logged by RunMail arrives as part of the inserted log, which shows that the
        // first marker was filled with this run's messages.
        EXPECT_TRUE(body.contains("[INFO] .\r\n")) << body.toStdString();
        // The custom text replaces the standard introduction, which must not appear beside it.
        EXPECT_FALSE(body.contains("Following log is generated by a scheduled task in Tabrix"));
    }
}
