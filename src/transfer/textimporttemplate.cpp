// Text import templates: writing the import's settings to a template file,
// reading them back (with the connection they name), and an import run from a
// template.
#include "transfer/textimport.h"
#include "transfer/textimport_p.h"

#include "app/dsnconfig.h"
#include "app/scramble.h"
#include "app/xmladapter.h"
#include "query/connectionkey.h"
#include "dbaccess/directdb.h"

#include <algorithm>
#include <memory>

namespace {
const QString kTemplateRoot = QStringLiteral("TextImportTemplate");
// Handed to GetValueOr as the default for the dsn element, so a template without that element
// gives a value ReadTemplate can recognise and refuse.
const QString kInvalid = QStringLiteral("___InvalidEntry___");
} // namespace

// The connection supplies uid, dsn and pwd, so a request without one is refused before anything is
// written. Failures here set lastError only; unlike ReadTemplate, nothing goes to the message log.
bool WriteTemplate(TTextImporter &request, const QString &fileName)
{
    if (!request.connection) {
        request.lastError = QStringLiteral("There is no connection to take the data source from.");
        return false;
    }
    TDirectDB *db = request.connection;
    TXMLAdapter xml(nullptr);
    const QDomElement root = xml.CreateRoot(kTemplateRoot, QStringLiteral("utf-8"));
    // Returns the new element so that the caller can still set attributes on it, as is done for
    // pwd below.
    const auto add = [&](const QString &name, const QString &value) {
        xml.AddIndent(root, 1);
        return xml.AddTextElement(root, name, value);
    };
    add(QStringLiteral("sourceFileName"), request.sourceFileName);
    add(QStringLiteral("delimiter"), request.delimiter);
    add(QStringLiteral("textQualifier"), request.textQualifier);
    add(QStringLiteral("isDelimited"), request.isDelimited ? QStringLiteral("yes") : QStringLiteral("no"));
    add(QStringLiteral("fieldStartPos"), request.fieldStartPos);
    add(QStringLiteral("fieldName"), request.fieldName);
    add(QStringLiteral("fieldCount"), QString::number(request.fieldCount));
    add(QStringLiteral("linesToSkip"), QString::number(request.linesToSkip));
    add(QStringLiteral("firstRowToImport"), QString::number(request.firstRowToImport));
    add(QStringLiteral("targetTableName"), request.targetTableName);
    add(QStringLiteral("targetDBName"), request.targetDBName);
    add(QStringLiteral("uid"), ConnectionUser(db));
    add(QStringLiteral("dsn"), ConnectionKey(db));
    // The password is kept only where the login remembers it.
    QString password;
    // The comma expression loads the stored settings before the flag is read; without Load() the
    // flag would not reflect what is stored for this connection key.
    if (TTabrixDSNConfig config(ConnectionKey(db), false); (config.Load(), config.GetRememberPassword()))
        password = db->Password();
    // The element is written even when there is no password. The attribute marks only text that
    // went through ScrambleText, and ReadTemplate unscrambles only when it finds that mark.
    QDomElement pwd = add(QStringLiteral("pwd"), password.isEmpty() ? QString() : ScrambleText(password));
    if (!password.isEmpty())
        TXMLAdapter::SetAttribute(pwd, QStringLiteral("encrypted"), QStringLiteral("true"));
    xml.AddIndent(root, 0);
    // The file may carry a password, so the permissions asked for are read and write for the owner
    // alone.
    if (!xml.SaveToFile(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        request.lastError = xml.GetErrorText();
        return false;
    }
    return true;
}

// A file that does not parse or has no usable dsn fails before any setting is touched. A failed
// connection comes later: by then the settings are replaced and the request's connection is null.
bool ReadTemplate(TTextImporter &request, const QString &fileName, bool connect, QObject *owner)
{
    TXMLAdapter xml(nullptr, fileName);
    const QString notTemplate = fileName + QStringLiteral(" is not in an expected export template format. ");
    if (!xml.IsActive()) {
        request.lastError = notTemplate + xml.GetErrorText();
        LogError(request.lastError);
        return false;
    }
    const QString dsn = xml.GetValueOr(QStringLiteral("dsn"), 2, kInvalid);
    if (dsn == kInvalid || dsn.trimmed().isEmpty()) {
        request.lastError = notTemplate;
        LogError(request.lastError);
        return false;
    }
    const auto text = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), 2); };
    // Missing or non-numeric text gives the default instead of an error: " 12 " reads as 12, while
    // "abc" or an absent linesToSkip reads as 0.
    const auto number = [&](const char *name, int def) {
        bool ok = false;
        const int n = text(name).trimmed().toInt(&ok);
        return ok ? n : def;
    };
    request.sourceFileName = text("sourceFileName");
    request.delimiter = text("delimiter");
    request.textQualifier = text("textQualifier");
    request.isDelimited = text("isDelimited") == QLatin1String("yes");
    request.fieldStartPos = text("fieldStartPos");
    request.fieldName = text("fieldName");
    request.fieldCount = number("fieldCount", 0);
    request.linesToSkip = number("linesToSkip", 0);
    request.firstRowToImport = number("firstRowToImport", 1);
    request.targetTableName = text("targetTableName");
    request.targetDBName = text("targetDBName");
    if (!connect)
        return true;
    QString password = text("pwd");
    if (xml.GetElementAttribute(QStringLiteral("pwd"), 2, QStringLiteral("encrypted")) == QLatin1String("true"))
        password = UnscrambleText(password);
    // A key holding "=" is a connection string without its password.
    TDirectDB *db = nullptr;
    if (dsn.contains(QLatin1Char('='))) {
        QString full = dsn.trimmed();
        // Braces let the password hold characters such as ";", and a closing brace inside it is
        // doubled. With key "DSN=x" and password "a}b" the result is "DSN=x;PWD={a}}b};". A key
        // already ending in ";" gets no second one.
        if (!password.isEmpty())
            full += (full.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + QStringLiteral("PWD={")
                    + QString(password).replace(QLatin1Char('}'), QStringLiteral("}}")) + QStringLiteral("};");
        db = new TDirectDB(owner, QStringLiteral("-1"), QStringLiteral("-1"), full, true, false);
    } else {
        db = new TDirectDB(owner, text("uid"), password, dsn, true, false);
    }
    if (!db->connected) {
        // The error text has to be taken from db before it is deleted.
        request.lastError = QStringLiteral("Unable to establish connection to the target database. ")
                            + db->GetErrorListText(true);
        LogError(request.lastError);
        delete db;
        request.connection = nullptr;
        return false;
    }
    request.connection = db;
    return true;
}

// A request that already has a connection runs with the settings it holds, and the template is not
// read. Otherwise the connection opened here lives only for this call.
qint64 ImportWithTemplate(TTextImporter &request, QObject *owner, const QString &fileName,
                          const TImportProgress &progress)
{
    std::unique_ptr<TDirectDB> opened;
    if (!request.connection) {
        if (!ReadTemplate(request, fileName, true, owner))
            return 0;
        // From here the connection is deleted on return, so each later exit must also clear
        // request.connection or the request would keep a dangling pointer.
        opened.reset(request.connection);
        const QString target = request.targetDBName.trimmed();
        // The switch is skipped when no database is named or the connection is already on it.
        // SetCurrentCatalog reports failure through a non-empty text.
        if (!target.isEmpty() && target != request.connection->GetDatabaseName()) {
            const QString error = request.connection->SetCurrentCatalog(target);
            if (!error.isEmpty()) {
                request.lastError = QStringLiteral("Unable to switch to desired database. ") + error;
                LogError(request.lastError);
                request.connection = nullptr;
                return 0;
            }
        }
    }
    const qint64 n = ImportTextFile(request, progress);
    if (opened)
        request.connection = nullptr;
    // A run that could not start gives -1, which becomes 0 here; 25 stays 25.
    return std::max<qint64>(n, 0);
}
