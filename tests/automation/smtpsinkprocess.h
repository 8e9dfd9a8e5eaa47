#pragma once
// The tests' SMTP server: aiosmtpd, started on a loopback address through
// tests/automation/smtpsink.py, which records what the client sends; and
// self-signed certificates for its TLS.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace smtptest {
inline const QString kPython = QStringLiteral("/usr/bin/python3");

// Why the mail tests cannot run here; empty when aiosmtpd is there.
inline QString MissingSmtpServer()
{
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return QStringLiteral("/usr/bin/python3 does not answer");
    }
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
    explicit SmtpSink(const QString &refusedRecipient = {}) { Start(SinkTls::None, {}, {}, QStringLiteral("127.0.0.1"), 0, refusedRecipient); }
    // A TLS server on `address` and `port` (0: any free one); Listening()
    // is false when it cannot listen there.
    SmtpSink(SinkTls tls, const QString &certificate, const QString &key, const QString &address = QStringLiteral("127.0.0.1"),
             int port = 0)
    {
        Start(tls, certificate, key, address, port, {});
    }
    // A STARTTLS server whose AUTH takes `password` alone (535 for any other).
    SmtpSink(const QString &certificate, const QString &key, const QString &password)
    {
        m_password = password;
        Start(SinkTls::StartTls, certificate, key, QStringLiteral("127.0.0.1"), 0, {});
    }
    ~SmtpSink() { Stop(); }
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    bool Listening() const { return m_port > 0; }
    int Port() const { return m_port; }
    // The commands as the server understood them: "EHLO", "STARTTLS",
    // "AUTH <mechanism>", "MAIL FROM:<a>", "RCPT TO:<a>", "DATA".
    QStringList Commands()
    {
        Stop();
        QStringList commands;
        for (const QJsonObject &e : m_events) {
            const QString event = e.value(QStringLiteral("event")).toString();
            const QString address = e.value(QStringLiteral("address")).toString();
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
                if (!e.value(QStringLiteral("tls")).toBool())
                    return false;
                any = true;
            }
        }
        return any;
    }
    // Whether an AUTH was accepted (the password was the one asked for).
    bool LoggedIn()
    {
        Stop();
        for (const QJsonObject &e : m_events) {
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("auth")
                && e.value(QStringLiteral("accepted")).toBool(true))
                return true;
        }
        return false;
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
        for (const QJsonObject &e : m_events)
            count += e.value(QStringLiteral("event")).toString() == QLatin1String("connect");
        return count;
    }

private:
    void Start(SinkTls tls, const QString &certificate, const QString &key, const QString &address, int port,
               const QString &refused)
    {
        QStringList arguments{QStringLiteral(TABRIX_SMTP_SINK), QStringLiteral("--host"), address, QStringLiteral("--port"),
                              QString::number(port)};
        if (tls != SinkTls::None)
            arguments << QStringLiteral("--tls") << (tls == SinkTls::StartTls ? QStringLiteral("starttls") : QStringLiteral("implicit"))
                      << QStringLiteral("--cert") << certificate << QStringLiteral("--key") << key;
        if (!refused.isEmpty())
            arguments << QStringLiteral("--refuse") << refused;
        if (!m_password.isEmpty())
            arguments << QStringLiteral("--password") << m_password;
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(kPython, arguments);
        if (!m_process.waitForStarted(30000)) {
            ADD_FAILURE() << "the SMTP server does not start";
            return;
        }
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                break;
        }
        const QByteArray ready = m_process.readLine().trimmed();
        if (ready.startsWith("READY "))
            m_port = ready.mid(6).toInt();
        else
            Stop();
    }
    void Stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_process.state() == QProcess::NotRunning && m_process.processId() == 0)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000)) {
            ADD_FAILURE() << "the SMTP server does not stop";
            m_process.kill();
            m_process.waitForFinished();
        }
        m_errors = m_process.readAllStandardError();
        for (const QByteArray &line : m_process.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                m_events.push_back(QJsonDocument::fromJson(line).object());
        }
    }

    QProcess m_process;
    QString m_password;
    int m_port = 0;
    bool m_stopped = false;
    std::vector<QJsonObject> m_events;
    QByteArray m_errors;
};

// A key and a self-signed certificate for the IP address `ip`, made by the
// openssl tool; empty names when it could not make them.
struct TestCertificate {
    QString certificate;
    QString key;
};

inline TestCertificate MakeCertificate(const QString &folder, const QString &name, const QString &ip)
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

} // namespace smtptest
