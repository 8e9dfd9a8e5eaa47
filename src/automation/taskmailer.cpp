/*
 * Sends the mail that reports how a task went, over SMTP through libcurl. SendStatusMail gathers
 * the parts: a subject chosen by the error count, a body made from the log, the attachments that
 * exist, and addresses from the task or else the settings. SendMail then resolves host and
 * recipients, sets up one curl handle and sends either a MIME message or a plain one fed through
 * ReadUpload. The small helpers strip, quote and split header texts and addresses. Both senders
 * write failures straight through `error`, so it must point to a string.
 */
#include "automation/taskmailer.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "query/scriptfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// The finished message and how much of it libcurl has taken. It has to live until the transfer is
// over, as ReadUpload gets a pointer to it.
struct TUpload {
    QByteArray data;
    qsizetype sent = 0;
};

// Called by libcurl until it returns 0, which marks the end. With 20000 bytes and room for 16384
// the calls give 16384, 3616 and then 0.
size_t ReadUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<TUpload *>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->sent);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->data.constData() + upload->sent, n);
    upload->sent += qsizetype(n);
    return n;
}

// A header text in RFC 2047 form when it holds anything beyond ASCII.
QByteArray EncodedWord(const QString &text)
{
    for (const QChar c : text) {
        // One such character turns the whole text into a single encoded word: "é" gives
        // "=?UTF-8?B?w6k=?=". Text that passes the loop fits into Latin-1 without loss.
        if (c.unicode() > 126)
            return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
    }
    return text.toLatin1();
}

// The C locale keeps day and month names English, as mail headers need them, and the time is taken
// in UTC to match the fixed "+0000".
QString Rfc822Now()
{
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
         + QStringLiteral(" +0000");
}

// This and the next two deleters let std::unique_ptr own libcurl's C objects, so the early returns
// of SendMail release them too.
struct TCurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct TSlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct TMimeDeleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
} // namespace

// A line break would end the header line and let the rest of the text start another: "Hi\r\nBcc:
// x" becomes "HiBcc: x".
QString TTaskMailer::HeaderValue(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}

// Cleans the name but not the address, which is inserted as given. Without a usable name the bare
// address is returned.
QString TTaskMailer::NamedAddress(const QString &name, const QString &address)
{
    QString display = TrimW(HeaderValue(name));
    // AddressPart takes what stands in the first pair of angle brackets, so a bracket in the name
    // would be mistaken for the address.
    display.remove(QLatin1Char('<'));
    display.remove(QLatin1Char('>'));
    if (display.isEmpty())
        return address;
    const QByteArray encoded = EncodedWord(display);
    if (encoded != display.toLatin1()) // beyond ASCII: an encoded word needs no quotes
        return QString::fromLatin1(encoded) + QStringLiteral(" <") + address + QLatin1Char('>');
    static const QString specials = QStringLiteral("()[]:;@\\,.\"");
    if (std::any_of(display.begin(), display.end(), [](QChar c) { return specials.contains(c); })) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // added for the quotes would be doubled too. The name Ops, "Night" becomes "Ops,
        // \"Night\"".
        display.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        display.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        display = QLatin1Char('"') + display + QLatin1Char('"');
    }
    return display + QStringLiteral(" <") + address + QLatin1Char('>');
}

// "Ops < x >" gives "x". Without a closing bracket after the opening one the whole text, trimmed,
// is taken as the address.
QString TTaskMailer::AddressPart(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close > open)
            return TrimW(text.mid(open + 1, close - open - 1));
    }
    return TrimW(text);
}

QStringList TTaskMailer::RecipientAddresses(const QString &recipients)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    for (const QChar c : recipients) {
        // A comma inside quotes belongs to a display name: "Ops, Night" <x>, y has two entries,
        // not three. The quotes stay in the entry, and AddressPart drops them with the name.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            entries.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last entry has no comma after it, so it is added here.
    entries.append(current);
    QStringList addresses;
    for (const QString &entry : entries) {
        const QString address = AddressPart(HeaderValue(entry));
        // An empty entry ends the list: "x,,y" gives x alone, and a comma at the end adds nothing.
        // The list is also capped at 10000 addresses.
        if (address.isEmpty() || addresses.size() >= 10000)
            break;
        addresses.append(address);
    }
    return addresses;
}

// "mail:587" gives the host "mail" and port 587. A port that is no number or lies outside 1 to
// 65535 leaves the default of 25, without an error.
void TTaskMailer::SplitHost(const QString &setting, QString *host, int *port)
{
    const qsizetype colon = setting.indexOf(QLatin1Char(':'));
    *host = TrimW(colon < 0 ? setting : setting.left(colon));
    *port = 25;
    if (colon < 0)
        return;
    const QString portText = TrimW(setting.mid(colon + 1));
    bool ok = false;
    const int value = portText.toInt(&ok);
    if (!portText.isEmpty() && portText != *host && portText != setting && ok && value > 0 && value < 65536)
        *port = value;
}

bool TTaskMailer::SendMail(const QString &sender, const QString &recipients, const QString &hostSetting,
                           const QString &subject, const QStringList &body, const QString &user,
                           const QString &password, const QStringList *attachments, bool html, QString *error)
{
    // A static local, so libcurl is started once per process at the first mail; the outcome is
    // kept and a failed start is not tried again.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        *error = QStringLiteral("The mail library could not be started.");
        return false;
    }
    QString host;
    int port = 25;
    SplitHost(hostSetting, &host, &port);
    if (host.isEmpty()) {
        *error = QStringLiteral("No mail server is set (SmtpHost).");
        return false;
    }
    const QStringList addresses = RecipientAddresses(recipients);
    if (addresses.isEmpty()) {
        *error = QStringLiteral("No recipient address.");
        return false;
    }
    // Declared before the lists and the MIME structure below. Locals are destroyed in reverse
    // order, so those go first and the handle that refers to them last.
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        *error = QStringLiteral("The mail library could not be started.");
        return false;
    }
    CURL *c = curl.get();
    // Starts empty, so that after the transfer a first character other than zero shows that
    // libcurl left details.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // On port 465 encryption starts with the connection itself; on other ports the session begins
    // in plain text and can be upgraded with STARTTLS.
    const bool implicitTls = port == 465;
    const QByteArray url = (implicitTls ? QByteArray("smtps://") : QByteArray("smtp://")) + host.toUtf8() + ':'
                           + QByteArray::number(port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // Covers the whole transfer, so large attachments have to get through within these 300
    // seconds.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // The certificate checks above stay on, so a server whose certificate comes from a private
    // authority needs that authority's file named in this setting.
    const QByteArray caFile = QFile::encodeName(ReadSetting(QStringLiteral("SmtpCaFile"), QString()));
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    // Without a user no password is sent, and encryption is then just attempted instead of
    // demanded.
    const bool login = !TrimW(user).isEmpty();
    const bool requireTls =
        ReadSetting(QStringLiteral("SmtpRequireTls"), QStringLiteral("Yes")).compare(QLatin1String("No"), Qt::CaseInsensitive)
        != 0;
    // A password never crosses the network in the clear unless the user opted out.
    if (!implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(login && requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, userBytes.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, passwordBytes.constData());
    }
    // The envelope takes the bare address in angle brackets; the display name appears only in the
    // From header built below.
    const QByteArray from = '<' + AddressPart(HeaderValue(sender)).toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, TSlistDeleter> rcpt;
    for (const QString &address : addresses) {
        const QByteArray a = '<' + address.toUtf8() + '>';
        // The append returns the head of the list, so ownership is released before the call and
        // taken back from its result. libcurl copies the string, which lets `a` end with the loop
        // pass.
        rcpt.reset(curl_slist_append(rcpt.release(), a.constData()));
    }
    // libcurl keeps the pointer and does not copy this list, so `rcpt` must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

    const QString fromHeader = HeaderValue(sender);
    const QString toHeader = HeaderValue(recipients);
    const QString subjectHeader = HeaderValue(subject);
    QStringList existing;
    // Names that are not existing files are left out without an error. If none remains, or no list
    // was given, the mail goes out as a plain message.
    if (attachments) {
        for (const QString &file : *attachments) {
            if (QFileInfo(file).isFile())
                existing.append(file);
        }
    }
    const QByteArray bodyText = body.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    std::unique_ptr<curl_slist, TSlistDeleter> headers;
    std::unique_ptr<curl_mime, TMimeDeleter> mime;
    TUpload upload;
    // With attachments libcurl assembles the message from a header list and MIME parts; otherwise
    // headers and body are put together by hand and uploaded as one block.
    if (!existing.isEmpty()) {
        const QByteArray lines[] = {"From: " + fromHeader.toUtf8(), "To: " + toHeader.toUtf8(),
                                    "Subject: " + EncodedWord(subjectHeader), "Date: " + Rfc822Now().toLatin1(),
                                    "X-mailer: Quintavelle embedded mailer"};
        for (const QByteArray &line : lines)
            headers.reset(curl_slist_append(headers.release(), line.constData()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        mime.reset(curl_mime_init(c));
        curl_mimepart *text = curl_mime_addpart(mime.get());
        curl_mime_data(text, bodyText.constData(), size_t(bodyText.size()));
        curl_mime_type(text, html ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8");
        curl_mime_encoder(text, "quoted-printable");
        for (const QString &file : existing) {
            curl_mimepart *part = curl_mime_addpart(mime.get());
            // A file that exists but cannot be read stops the mail, unlike a missing one, which
            // was dropped before.
            if (curl_mime_filedata(part, QFile::encodeName(file).constData()) != CURLE_OK) {
                *error = QStringLiteral("Unable to attach ") + file;
                return false;
            }
            // The recipient sees the file's name without its folder.
            curl_mime_filename(part, QFileInfo(file).fileName().toUtf8().constData());
            curl_mime_type(part, "application/octet-stream");
            curl_mime_encoder(part, "base64");
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else {
        QByteArray message;
        if (html)
            message += "Content-type: text/html;\r\n";
        message += "From: " + fromHeader.toUtf8() + "\r\n";
        message += "To: " + toHeader.toUtf8() + "\r\n";
        message += "Date: " + Rfc822Now().toLatin1() + "\r\n";
        message += "Subject: " + EncodedWord(subjectHeader) + "\r\n";
        message += "X-mailer: Quintavelle embedded mailer\r\n";
        // The empty line separates the headers from the body, so a header added later must go
        // above it.
        message += "\r\n";
        message += bodyText;
        upload.data = message;
        curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        // Has to equal the number of bytes ReadUpload will deliver.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    }
    // Blocks the calling thread until the mail is handed over or a time limit set above runs out.
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return true;
    // Gets its own message because the user can resolve it by another port or by a setting;
    // libcurl's general text would not say so.
    if (rc == CURLE_USE_SSL_FAILED && login && !implicitTls) {
        *error = QStringLiteral("The mail server %1:%2 offers no encryption (STARTTLS), so the password of %3 was "
                                "not sent and neither was the mail. Use a server or port that offers encryption, "
                                "or set SmtpRequireTls to No to allow sending the password unencrypted.")
                     .arg(host)
                     .arg(port)
                     .arg(TrimW(user));
        return false;
    }
    // Remains 0 when the server gave no reply. The error text is built from the general reason,
    // libcurl's details if there are any, and this code.
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    *error = QString::fromUtf8(curl_easy_strerror(rc));
    if (errorBuffer[0])
        *error += QStringLiteral(": ") + TrimW(QString::fromUtf8(errorBuffer));
    if (reply > 0)
        *error += QStringLiteral(" (reply code ") + QString::number(reply) + QLatin1Char(')');
    return false;
}

bool SendStatusMail(const TStatusMail &mail, QString *error)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    const int errors = messages->GetErrorCount();
    QString attachmentText = mail.attachments;
    const QString slotMarker = QStringLiteral("$FILE_ATTACHMENTS");
    const qsizetype at = attachmentText.indexOf(slotMarker);
    // Slot 1 may itself hold several names: "out.txt|||$FILE_ATTACHMENTS" with "a.txt|||b.txt" in
    // it gives three pieces. If the slot is empty, the split drops the empty piece. Only the first
    // marker is replaced.
    if (at >= 0)
        attachmentText.replace(at, slotMarker.size(), messages->Slot(1));
    QStringList attachments;
    // Stays true when no piece turns out to be a file; SendMail then gets an empty list and sends
    // a plain message.
    const bool withList = !TrimW(attachmentText).isEmpty();
    if (withList) {
        for (const QString &piece : attachmentText.split(QStringLiteral("|||"), Qt::SkipEmptyParts)) {
            if (QFileInfo(piece).isFile())
                attachments.append(piece);
        }
    }
    QString subject =
        errors != 0 ? ReadSetting(QStringLiteral("emailSubjectFailure"), QStringLiteral("Task '$TASK_NAME' failed to execute"))
                    : ReadSetting(QStringLiteral("emailSubjectSuccess"), QStringLiteral("Task '$TASK_NAME' ran successfully"));
    const QString taskMarker = QStringLiteral("$TASK_NAME");
    const qsizetype taskAt = subject.indexOf(taskMarker);
    if (taskAt >= 0)
        subject.replace(taskAt, taskMarker.size(), messages->Slot(0));

    const QString log = messages->GetLog();
    QStringList body;
    const QString custom = GetProgramFolder() + QStringLiteral("CustomEmailMessage.txt");
    QString customText;
    // A custom text is used when it exists and can be read; otherwise the standard text takes its
    // place. The log appears in a custom text only where the marker stands.
    if (QFileInfo(custom).isFile() && TScriptFile::Read(custom, &customText, nullptr, error)) {
        const QString logMarker = QStringLiteral("#TABRIX_LOG#");
        const qsizetype logAt = customText.indexOf(logMarker);
        if (logAt >= 0)
            customText.replace(logAt, logMarker.size(), log);
        body = SplitTextLines(customText);
    } else {
        body << QStringLiteral("Following log is generated by a scheduled task in Tabrix") << QString();
        body += SplitTextLines(log);
    }
    // The task's own value wins and the global setting is the fallback; the sender below follows
    // the same rule.
    const QString recipients =
        mail.recipients.isEmpty() ? ReadSetting(QStringLiteral("SmtpRecipient"), QString()) : mail.recipients;
    QString sender =
        mail.senderAddress.isEmpty() ? ReadSetting(QStringLiteral("SmtpSenderEmail"), QString()) : mail.senderAddress;
    // The task's own sender name, else the one of the options.
    const QString senderName = !TrimW(mail.senderName).isEmpty()
                                   ? mail.senderName
                                   : ReadSetting(QStringLiteral("SmtpSenderName"), QString());
    // The address may already carry a name, so it is cut down to its bare part before the chosen
    // name is put in front.
    if (!TrimW(senderName).isEmpty())
        sender = TTaskMailer::NamedAddress(senderName, TTaskMailer::AddressPart(sender));
    TTaskMailer mailer;
    const bool sent = mailer.SendMail(sender, recipients, ReadSetting(QStringLiteral("SmtpHost"), QString()), subject,
                                      body, ReadSetting(QStringLiteral("SmtpUserId"), QString()),
                                      UnprotectedPasswordSetting(ReadSetting(QStringLiteral("SmtpPassword"), QString())),
                                      withList ? &attachments : nullptr, false, error);
    if (sent)
        DebugLog(QStringLiteral("Successfully sent notification email to ") + recipients);
    else
        DebugLog(QStringLiteral("Error occurred while sending message. ") + *error);
    return sent;
}
