#pragma once
#include <QString>
#include <QStringList>

// What a task's status mail takes from its call; empty texts fall back to
// the settings ("SmtpRecipient", "SmtpSenderName", "SmtpSenderEmail").
struct TStatusMail {
    QString attachments; // file names joined by "|||"; "$FILE_ATTACHMENTS": the last export's files
    QString recipients;
    QString senderName; // empty: the options' sender name, else the address as given
    QString senderAddress;
};

// Composes and sends the status mail of the running task: subject by the
// message log's error count, body from the full log (or the template
// "CustomEmailMessage.txt" of the program folder), the existing files of
// the attachment list attached. False with the error when it was not sent.
bool SendStatusMail(const TStatusMail &mail, QString *error);

// One mail over SMTP. The host setting is "host" or "host:port" (25 by
// default; 465 speaks TLS from the start). With a user the exchange must be
// encrypted (STARTTLS) before the login, the server's certificate verified
// (the setting "SmtpCaFile" names an additional CA file); the setting
// "SmtpRequireTls" "No" allows a plain login.
class TTaskMailer
{
public:
    // With attachments (at least one existing file) a MIME message of parts,
    // else a plain text message.
    bool SendMail(const QString &sender, const QString &recipients, const QString &host, const QString &subject,
                  const QStringList &body, const QString &user, const QString &password,
                  const QStringList *attachments, bool html, QString *error);

    // The addresses of a recipient list: entries split at commas outside
    // double quotes, trimmed, each reduced to the text between "<" and ">";
    // an empty entry ends the list.
    static QStringList RecipientAddresses(const QString &recipients);
    // Host and port of a host setting.
    static void SplitHost(const QString &setting, QString *host, int *port);
    // The text between "<" and ">" when present, else the whole text.
    static QString AddressPart(const QString &text);
    // A header value with CR and LF removed.
    static QString HeaderValue(const QString &text);
    // The From text for a display name and an address: `name <address>`, the
    // name quoted where it holds characters a mail address gives meaning to,
    // and in RFC 2047 form when it holds anything beyond ASCII.
    static QString NamedAddress(const QString &name, const QString &address);
};
