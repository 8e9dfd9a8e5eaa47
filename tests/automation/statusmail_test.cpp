// The status mail against a small SMTP server on the loopback interface,
// which records what the client sends.
#include "app/msgmanager.h"
#include "app/settingsstore.h"
#include "automation/localfunctionrunner.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {
// How the sink speaks TLS: not at all, after STARTTLS, or from the first byte.
enum class SinkTls { None, StartTls, Implicit };

// Answers one client at a time until stopped. With a certificate and key it
// offers STARTTLS or speaks TLS from the start.
class SmtpSink
{
public:
    explicit SmtpSink(std::string refusedRecipient = {}) : m_refused(std::move(refusedRecipient)) { Listen(INADDR_LOOPBACK, 0); }
    // A TLS sink on `address` (host order) and `port` (0: any free one);
    // Listening() is false when the address cannot be bound.
    SmtpSink(SinkTls tls, const QString &certificate, const QString &key, quint32 address = INADDR_LOOPBACK, int port = 0)
        : m_tls(tls)
    {
        m_context = SSL_CTX_new(TLS_server_method());
        if (!m_context || SSL_CTX_use_certificate_file(m_context, QFile::encodeName(certificate).constData(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_use_PrivateKey_file(m_context, QFile::encodeName(key).constData(), SSL_FILETYPE_PEM) != 1) {
            ADD_FAILURE() << "the test certificate cannot be used";
            return;
        }
        Listen(address, port);
    }
    ~SmtpSink()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
        if (m_context)
            SSL_CTX_free(m_context);
    }
    bool Listening() const { return m_thread.joinable(); }
    int Port() const { return m_port; }
    // AUTH came over an encrypted connection.
    bool AuthOverTls() const { return m_authOverTls; }
    QStringList Commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    QString Data() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data;
    }
    int Connections() const { return m_connections; }

private:
    void Listen(quint32 host, int port)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(host);
        address.sin_port = htons(quint16(port));
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    bool StartTls(int client)
    {
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, client);
        return SSL_accept(m_ssl) == 1;
    }
    void Serve()
    {
        while (!m_stop) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            ++m_connections;
            Talk(client);
            if (m_ssl) {
                SSL_shutdown(m_ssl);
                SSL_free(m_ssl);
                m_ssl = nullptr;
            }
            ::close(client);
        }
    }
    void Send(int client, const std::string &text)
    {
        if (m_ssl)
            SSL_write(m_ssl, text.data(), int(text.size()));
        else
            (void)!::write(client, text.data(), text.size());
    }
    bool ReadLine(int client, std::string *line)
    {
        line->clear();
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                *line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return true;
            }
            char chunk[4096];
            const ssize_t n = m_ssl ? SSL_read(m_ssl, chunk, int(sizeof chunk)) : ::read(client, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, size_t(n));
        }
    }
    void Talk(int client)
    {
        m_buffer.clear();
        if (m_tls == SinkTls::Implicit && !StartTls(client))
            return;
        Send(client, "220 sink ready\r\n");
        std::string line;
        while (ReadLine(client, &line)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.append(QString::fromStdString(line));
            }
            const std::string verb = line.substr(0, 4);
            if (verb == "EHLO")
                Send(client, m_tls == SinkTls::StartTls && !m_ssl
                                 ? "250-sink\r\n250-STARTTLS\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n"
                                 : "250-sink\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n");
            else if (line == "STARTTLS" && m_tls == SinkTls::StartTls && !m_ssl) {
                Send(client, "220 go ahead\r\n");
                m_buffer.clear();
                if (!StartTls(client))
                    return;
            } else if (verb == "AUTH") {
                m_authOverTls = m_ssl != nullptr;
                // "AUTH PLAIN" alone waits for the credentials on the next line.
                if (line.find(' ', 5) == std::string::npos) {
                    Send(client, "334 \r\n");
                    if (!ReadLine(client, &line))
                        return;
                }
                Send(client, "235 ok\r\n");
            }
            else if (verb == "RCPT" && !m_refused.empty() && line.find(m_refused) != std::string::npos)
                Send(client, "550 no such user\r\n");
            else if (verb == "DATA") {
                Send(client, "354 go on\r\n");
                std::string data;
                while (ReadLine(client, &line) && line != ".")
                    data += line + "\r\n";
                std::lock_guard<std::mutex> lock(m_mutex);
                m_data = QString::fromUtf8(data);
                Send(client, "250 queued\r\n");
            } else if (verb == "QUIT") {
                Send(client, "221 bye\r\n");
                return;
            } else
                Send(client, "250 ok\r\n");
        }
    }

    std::string m_refused;
    SinkTls m_tls = SinkTls::None;
    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    std::atomic<bool> m_authOverTls{false};
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QStringList m_commands;
    QString m_data;
    std::string m_buffer;
};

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
    openssl.start(QStringLiteral("/usr/bin/openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + ip,
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:") + ip});
    if (!openssl.waitForFinished(120000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return {};
    return {certificate, key};
}

struct MailRun {
    int errors = 0;
    int runFailures = 0;
};

// Runs a script whose log holds `errors` counted errors first.
MailRun RunMail(const QString &calls, int errors = 0)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->Clear();
    messages->SetCapturing(true);
    for (int i = 0; i < errors; ++i) {
        messages->IncrementErrorCount();
        messages->AddMessage(QStringLiteral("something failed"), QStringLiteral("ERROR"));
    }
    messages->AddMessage(QStringLiteral("."), QStringLiteral("INFO"));
    TLocalFunctionRunner runner(nullptr);
    runner.RunTaskScript(calls);
    messages->SetCapturing(false);
    return {messages->GetErrorCount(), runner.RunFailures()};
}

class StatusMail : public SettingsFileTest
{
protected:
    void Configure(const SmtpSink &sink, const QString &user = QString())
    {
        WriteSetting(QStringLiteral("SmtpHost"), QStringLiteral("127.0.0.1:%1").arg(sink.Port()));
        WriteSetting(QStringLiteral("SmtpRecipient"), QStringLiteral("ops@x.test"));
        WriteSetting(QStringLiteral("SmtpSenderEmail"), QStringLiteral("Tabrix <tabrix@x.test>"));
        WriteSetting(QStringLiteral("SmtpUserId"), user);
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
    const Case cases[] = {{"0", 0, false}, {"0", 1, false}, {"1", 0, true}, {"1", 1, false}, {"2", 0, false},
                          {"2", 1, true},  {"3", 0, true},  {"3", 2, true},  {"x", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " errors " + std::to_string(c.errors));
        SmtpSink sink;
        Configure(sink);
        const MailRun run = RunMail(QStringLiteral("-- Task name:nightly\r\nqzsFunc_SendStatusEmail(\"%1\", \"\")")
                                        .arg(QString::fromUtf8(c.option)),
                                    c.errors);
        EXPECT_EQ(run.runFailures, 0);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(sink.Connections() > 0, c.sends);
        if (c.sends) {
            const QString data = sink.Data();
            EXPECT_TRUE(sink.Commands().contains(QStringLiteral("MAIL FROM:<tabrix@x.test>"))) << sink.Commands().join('|').toStdString();
            EXPECT_TRUE(sink.Commands().contains(QStringLiteral("RCPT TO:<ops@x.test>")));
            EXPECT_TRUE(data.contains(c.errors ? QStringLiteral("Subject: Task 'nightly' failed to execute\r\n")
                                               : QStringLiteral("Subject: Task 'nightly' ran successfully\r\n")))
                << data.toStdString();
            EXPECT_TRUE(data.contains(QStringLiteral("X-mailer: Quintavelle embedded mailer\r\n")));
            EXPECT_TRUE(data.contains(QStringLiteral("Following log is generated by a scheduled task in Tabrix")));
            EXPECT_FALSE(sink.Commands().join('|').contains(QStringLiteral("AUTH")));
        }
    }
}

TEST_F(StatusMail, RecipientsAndRefusal)
{
    SmtpSink sink;
    Configure(sink);
    WriteSetting(QStringLiteral("SmtpRecipient"), QStringLiteral("\"Doe, J\" <a@x.test>, b@x.test"));
    MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\", \"\", \"\", \"me@x.test\")"));
    EXPECT_EQ(run.runFailures, 0);
    QStringList rcpt = sink.Commands().filter(QStringLiteral("RCPT"));
    EXPECT_EQ(rcpt, QStringList({QStringLiteral("RCPT TO:<a@x.test>"), QStringLiteral("RCPT TO:<b@x.test>")}));
    EXPECT_TRUE(sink.Commands().contains(QStringLiteral("MAIL FROM:<me@x.test>")));

    SmtpSink refusing("b@x.test");
    Configure(refusing);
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
    EXPECT_FALSE(sink.Commands().join('|').contains(QStringLiteral("AUTH")));
    EXPECT_FALSE(sink.Commands().contains(QStringLiteral("DATA")));

    SmtpSink plain;
    Configure(plain, QStringLiteral("mailer"));
    WriteSetting(QStringLiteral("SmtpRequireTls"), QStringLiteral("No"));
    run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
    EXPECT_EQ(run.runFailures, 0) << plain.Commands().join('|').toStdString();
    EXPECT_TRUE(plain.Commands().join('|').contains(QStringLiteral("AUTH")));
}

TEST_F(StatusMail, AttachmentsAndHeaderInjection)
{
    const QString folder = testenv::NewFolder(QStringLiteral("mail"));
    const QString file = folder + QStringLiteral("/Bericht ü.csv");
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i % 251));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    SmtpSink sink;
    Configure(sink);
    TMessageManager::GetInstance()->SetSlot(1, file);
    MailRun run = RunMail(QStringLiteral("-- Task name:a\r\nqzsFunc_SendStatusEmail(\"3\", \"$FILE_ATTACHMENTS|||%1/none\")")
                              .arg(folder));
    EXPECT_EQ(run.runFailures, 0);
    const QString data = sink.Data();
    EXPECT_TRUE(data.contains(QStringLiteral("multipart/mixed"))) << data.left(2000).toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral("Bericht ü.csv")));
    // The attachment decodes to the file's bytes.
    const qsizetype start = data.indexOf(QStringLiteral("\r\n\r\n"), data.indexOf(QStringLiteral("Bericht ü.csv")));
    const qsizetype end = data.indexOf(QStringLiteral("\r\n--"), start);
    ASSERT_GT(start, 0);
    ASSERT_GT(end, start);
    EXPECT_EQ(QByteArray::fromBase64(data.mid(start, end - start).toLatin1()), bytes);

    // A task name carrying a line break adds no header line.
    SmtpSink second;
    Configure(second);
    TLocalFunctionRunner runner(nullptr);
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->Clear();
    messages->SetCapturing(true);
    messages->SetSlot(0, QStringLiteral("x\r\nBcc: evil@x.test"));
    runner.DispatchFunction({QStringLiteral("qzsFunc_SendStatusEmail"), {QStringLiteral("3"), QString()}});
    messages->SetCapturing(false);
    EXPECT_FALSE(second.Data().contains(QStringLiteral("\r\nBcc:"))) << second.Data().toStdString();
    EXPECT_TRUE(second.Data().contains(QStringLiteral("Subject: Task 'xBcc: evil@x.test' ran successfully")));
}

TEST_F(StatusMail, StartTlsAndImplicitTlsVerifyThePeer)
{
    const QString folder = testenv::NewFolder(QStringLiteral("tls"));
    const TestCertificate server = MakeCertificate(folder, QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    const TestCertificate stranger = MakeCertificate(folder, QStringLiteral("stranger"), QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(server.certificate.isEmpty());
    ASSERT_FALSE(stranger.certificate.isEmpty());

    // STARTTLS, the server's certificate trusted through SmtpCaFile: AUTH
    // and the message go encrypted.
    {
        SmtpSink sink(SinkTls::StartTls, server.certificate, server.key);
        ASSERT_TRUE(sink.Listening());
        Configure(sink, QStringLiteral("mailer"));
        WriteSetting(QStringLiteral("SmtpCaFile"), server.certificate);
        const MailRun run = RunMail(QStringLiteral("-- Task name:tls\r\nqzsFunc_SendStatusEmail(\"3\", \"\")"));
        EXPECT_EQ(run.runFailures, 0) << sink.Commands().join('|').toStdString();
        EXPECT_TRUE(sink.Commands().contains(QStringLiteral("STARTTLS")));
        EXPECT_TRUE(sink.AuthOverTls());
        EXPECT_TRUE(sink.Data().contains(QStringLiteral("Subject: Task 'tls' ran successfully")));
    }
    // A CA that did not sign the server's certificate: no AUTH, no DATA, a failure.
    {
        SmtpSink sink(SinkTls::StartTls, server.certificate, server.key);
        Configure(sink, QStringLiteral("mailer"));
        WriteSetting(QStringLiteral("SmtpCaFile"), stranger.certificate);
        const MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
        EXPECT_EQ(run.runFailures, 1);
        EXPECT_EQ(run.errors, 0);
        EXPECT_FALSE(sink.Commands().join('|').contains(QStringLiteral("AUTH")));
        EXPECT_FALSE(sink.Commands().contains(QStringLiteral("DATA")));
    }
    // Implicit TLS on port 465, on a loopback address of this test's own.
    const quint32 host = (127u << 24) | (QRandomGenerator::global()->bounded(1u, 250u) << 16)
                         | (QRandomGenerator::global()->bounded(1u, 250u) << 8) | QRandomGenerator::global()->bounded(2u, 250u);
    const QString ip = QStringLiteral("%1.%2.%3.%4").arg(host >> 24).arg((host >> 16) & 255).arg((host >> 8) & 255).arg(host & 255);
    const TestCertificate implicit = MakeCertificate(folder, QStringLiteral("implicit"), ip);
    ASSERT_FALSE(implicit.certificate.isEmpty());
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "wrong CA");
        SmtpSink sink(SinkTls::Implicit, implicit.certificate, implicit.key, host, 465);
        ASSERT_TRUE(sink.Listening()) << "port 465 of " << ip.toStdString() << " cannot be bound";
        WriteSetting(QStringLiteral("SmtpHost"), ip + QStringLiteral(":465"));
        WriteSetting(QStringLiteral("SmtpRecipient"), QStringLiteral("ops@x.test"));
        WriteSetting(QStringLiteral("SmtpSenderEmail"), QStringLiteral("tabrix@x.test"));
        WriteSetting(QStringLiteral("SmtpUserId"), QStringLiteral("mailer"));
        WriteSetting(QStringLiteral("SmtpPassword"), QStringLiteral("pw"));
        WriteSetting(QStringLiteral("SmtpCaFile"), trusted ? implicit.certificate : stranger.certificate);
        const MailRun run = RunMail(QStringLiteral("qzsFunc_SendStatusEmail(\"3\", \"\")"));
        EXPECT_EQ(run.runFailures, trusted ? 0 : 1) << sink.Commands().join('|').toStdString();
        EXPECT_EQ(sink.AuthOverTls(), trusted);
        EXPECT_EQ(sink.Commands().contains(QStringLiteral("DATA")), trusted);
    }
}
