/*
 * Carries what the comparisons share: two connections with their plug-ins, template loading and
 * saving, and the HTML report. Loading checks the XML root, tries the XML reader, falls back to
 * the binary one, then opens both sides and fits their plug-ins. A run starts with BeginRun,
 * collects pages as hidden part files through SaveRunPage, and ends with FinishRun, which renames
 * them into place or removes them. Messages gather in the run log and the last error, and plug-in
 * notes outlive BeginRun so that each run repeats them.
 */
#include "compare/gendiff.h"

#include "app/binfield.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/scramble.h"
#include "app/sqlscanner.h"
#include "app/textutil.h"
#include "app/xmladapter.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "dbaccess/directdb.h"
#include "dbaccess/connectionkey.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
// The root element's name of an XML file; empty when the file is not XML.
QString XmlRootName(const QString &fileName)
{
    TXMLAdapter xml(nullptr, fileName);
    return xml.IsActive() ? xml.Document().documentElement().tagName() : QString();
}

// A local static is built on first use, so the folder can be set at any point of start-up. One
// value serves all differentiators in the process.
QString &assetFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

TGenericDifferentiator::TGenericDifferentiator() = default;

TGenericDifferentiator::~TGenericDifferentiator() = default;

// Takes ownership, and the connection held until now is destroyed. Pointers got earlier from
// ConnectionA must not be used after this.
void TGenericDifferentiator::SetConnectionA(std::unique_ptr<TDirectDB> connection)
{
    m_connA = std::move(connection);
}

void TGenericDifferentiator::SetConnectionB(std::unique_ptr<TDirectDB> connection)
{
    m_connB = std::move(connection);
}

// The four swaps belong together: a connection paired with the other side's plug-in or schema
// would be read in the wrong place.
void TGenericDifferentiator::SwapSides()
{
    std::swap(m_connA, m_connB);
    std::swap(m_pluginA, m_pluginB);
    std::swap(nickNameA, nickNameB);
    std::swap(schemaA, schemaB);
}

// Level 1 marks a status line and level 2, in ReportDetail, a detail. Without a progress callback
// both do nothing.
void TGenericDifferentiator::ReportStatus(const QString &text) const
{
    if (m_progress)
        m_progress(1, text);
}

void TGenericDifferentiator::ReportDetail(const QString &text) const
{
    if (m_progress)
        m_progress(2, text);
}

void TGenericDifferentiator::Log(const QString &text)
{
    DebugLog(text);
    m_runLog << text;
}

// Each call replaces m_lastError, so after several failures the latest is the one kept there,
// while the run log holds them all.
void TGenericDifferentiator::Fail(const QString &text)
{
    Log(text);
    m_lastError = text;
}

void TGenericDifferentiator::BeginRun()
{
    // Comes first because it needs the page list of the earlier run to remove part files that were
    // never finished.
    DiscardRunPages();
    m_stop = false;
    m_secondPivot = false;
    m_lastError.clear();
    m_runLog = m_pluginNotes; // a plug-in put in the template's place stays told
}

// Kind 2 turns out.html into Aout.html and kind 3 into Bout.html, in the same folder. Any other
// kind gives the name back unchanged, and an empty name stays empty.
QString TGenericDifferentiator::GetPivotFileName(const QString &fileName, int kind)
{
    if (fileName.isEmpty())
        return QString();
    if (kind != 2 && kind != 3)
        return fileName;
    const QString prefix = kind == 2 ? QStringLiteral("A") : QStringLiteral("B");
    return ExtractFolderPart(fileName) + prefix + ExtractNamePart(fileName);
}

void TGenericDifferentiator::SetAssetFolder(const QString &folder)
{
    assetFolderOverride() = folder;
}

QString TGenericDifferentiator::AssetFolder()
{
    // An empty override means that none is set, so passing an empty folder to SetAssetFolder
    // brings the program folder back.
    return assetFolderOverride().isEmpty() ? GetProgramFolder() : assetFolderOverride();
}

const QStringList &TGenericDifferentiator::ReportAssetNames()
{
    static const QStringList names = {
        QStringLiteral("check.gif"),      QStringLiteral("cross.gif"),     QStringLiteral("DataDiffReport.gif"),
        QStringLiteral("DBDiffReport.gif"), QStringLiteral("headerBar.gif"), QStringLiteral("DBDiff.css"),
    };
    return names;
}

void TGenericDifferentiator::CopyReportAssets()
{
    if (outputFileName.isEmpty())
        return;
    const QDir from(AssetFolder());
    const QDir to = QFileInfo(outputFileName).absoluteDir();
    for (const QString &name : ReportAssetNames()) {
        const QString source = from.filePath(name);
        const QString target = to.filePath(name);
        // When the report goes into the asset folder itself, source and target are one file and
        // there is nothing to copy.
        if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            continue;
        // Copied beside the old file and put in its place when whole: a
        // missing or unreadable source leaves the old file as it was.
        CopyFileLogged(source, target);
    }
}

bool TGenericDifferentiator::PrepareOutputFile()
{
    CopyReportAssets();
    const QFileInfo old(outputFileName);
    // A new or empty name passes. An existing one must be a plain file in a writable folder: the
    // part file is created there and the rename changes the folder entry, so the old file's own
    // write permission is not asked for.
    if (outputFileName.isEmpty() || !old.exists() || (old.isFile() && QFileInfo(old.absolutePath()).isWritable()))
        return true;
    Fail(QStringLiteral("Could not overwrite the data file. Make sure it is not opened by any other application: ")
         + outputFileName);
    return false;
}

void TGenericDifferentiator::WriteHtmlHead(QStringList &lines) const
{
    lines << QStringLiteral("<html>") << QStringLiteral("\t<head>")
          << QStringLiteral("\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">")
          << QStringLiteral("\t\t<title>DB Diff report</title>");
    // The link needs both a style sheet name and the built-in choice switched off. In every other
    // case the styles are written into the page, so it does not end up without any.
    if (!cssFileName.isEmpty() && !useBuiltInCSS)
        lines << QStringLiteral("<LINK href=\"") + HtmlText(cssFileName)
                     + QStringLiteral("\" rel=\"stylesheet\" type=\"text/css\">");
    else
        WriteBuiltInCss(lines);
    lines << QStringLiteral("\t</head>") << QString() << QStringLiteral("\t<body>");
}

void TGenericDifferentiator::WriteBuiltInCss(QStringList &lines)
{
    lines << QStringLiteral("<style type=\"text/css\">");
    // Declarations are separated by "|", one output line each: "font-family :
    // sans-serif;|font-size:12px;" gives two lines between the braces. An empty text gives "{}".
    auto rule = [&](const char *selector, const char *declarations) {
        lines << QStringLiteral("\t") + QLatin1String(selector);
        if (*declarations) {
            lines << QStringLiteral("\t{");
            for (const QString &d : QString::fromLatin1(declarations).split(QLatin1Char('|')))
                lines << QStringLiteral("\t\t") + d;
            lines << QStringLiteral("\t}");
        } else {
            lines << QStringLiteral("\t{}");
        }
    };
    rule("P", "font-family : sans-serif;|font-size:12px;");
    for (const char *s : {"H1", "H2", "H3", "A", "A:Visited", "A:Active", "A:Hover"})
        rule(s, "");
    rule("BODY", "font-family : sans-serif;|font-size:12px;|color : Black;");
    lines << QStringLiteral("    table {border: #CCCCCC solid 1px; background:#CCCCCC; color:#ffffff; width:100%}")
          << QStringLiteral("    caption {background:#000000; color:#ffffff; text-align: center; padding-bottom:10px; "
                            "font-weight:bold}")
          << QStringLiteral("    th {background:#000000; border-bottom: #CCCCCC 1px solid; text-align:center; "
                            "color:#CCFFCC; font-family:sans-serif; font-weight:bold; font-size:12px;}")
          << QStringLiteral("    td {background:#FFFFFF; text-align:left; font-family:sans-serif; color:black; "
                            "font-size:12px;}");
    lines << QStringLiteral("</style>");
}

// The first grid row is the header and the rest are data. Caption, attributes and cells are
// inserted as they stand, so plain text has to go through HtmlText before it gets here, while
// ready markup can be passed directly.
void TGenericDifferentiator::WriteHtmlTable(QStringList &lines, const TReportGrid &grid, const QString &tableClass,
                                            const QString &tableAttributes, const QString &caption)
{
    const QString cls = tableClass.trimmed();
    const QString classAttribute = cls.isEmpty() ? QString() : QStringLiteral("class=\"") + cls + QLatin1Char('"');
    // The caption becomes a small table of its own ahead of the data table.
    if (!caption.isEmpty())
        lines << QStringLiteral("<table class=\"fadingBar\" ") + tableAttributes
                     + QStringLiteral("><tr><td class=\"fadingBar\">") + caption + QStringLiteral("</td></tr></table>");
    lines << QStringLiteral("<table ") + classAttribute + QLatin1Char(' ') + tableAttributes + QLatin1Char('>');
    lines << QStringLiteral("\t");
    const QStringList header = grid.isEmpty() ? QStringList() : grid.first();
    for (const QString &cell : header) {
        if (!cell.isEmpty())
            lines << QStringLiteral("<th>") + cell + QStringLiteral("</th>");
    }
    int appended = 0;
    for (qsizetype r = 1; r < grid.size(); ++r) {
        const QStringList &row = grid.at(r);
        // A row whose cells are all empty is left out of the report.
        bool any = false;
        for (const QString &cell : row)
            any = any || !cell.isEmpty();
        if (!any)
            continue;
        // Counts the rows written, not the grid index, so a dropped row does not break the
        // striping. The first written row has count 0 and gets "odd".
        const QString rowClass = appended % 2 == 0 ? QStringLiteral("class=\"odd\"") : QStringLiteral("class=\"even\"");
        QString text = QStringLiteral("\t<tr>\r\n");
        // The header's length sets the number of cells: value() fills a short row with empty
        // cells, and cells beyond the header are dropped.
        for (qsizetype c = 0; c < header.size(); ++c)
            text += QStringLiteral("\t\t<td ") + rowClass + QLatin1Char('>') + row.value(c) + QStringLiteral("</td>\r\n");
        text += QStringLiteral("\t</tr>\r\n");
        lines << text;
        ++appended;
    }
    lines << QStringLiteral("</table>");
}

void TGenericDifferentiator::WriteFrameset(QStringList &lines, const QString &fileA, const QString &fileB)
{
    auto frame = [](const QString &file) {
        // Just the file name goes into the link, so the frame page and its two sides can be moved
        // together. Percent-encoding keeps characters with a meaning in URLs from cutting the
        // name: "a b#1.html" becomes "a%20b%231.html".
        return QStringLiteral("<frame src=\"") + HtmlText(QString::fromLatin1(QUrl::toPercentEncoding(ExtractNamePart(file))))
               + QStringLiteral("\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\" frameborder=\"1\">");
    };
    lines << QStringLiteral("<!-- frames -->") << QStringLiteral("<frameset  cols=\"50%,50%\">") << frame(fileA)
          << frame(fileB) << QStringLiteral("</frameset>");
}

QString TGenericDifferentiator::SqlToHtml(const QString &sql)
{
    static const TSqlHighlightScheme scheme;
    // Every call starts in the normal state, so an open comment or string in one text does not
    // carry over into the next.
    SqlScanState state = SqlScanState::Normal;
    const QList<SqlToken> tokens = ScanSql(sql, state, scheme);
    QString body;
    for (const SqlToken &token : tokens) {
        // Token positions count characters of the raw SQL, so each piece is cut out first and
        // escaped afterwards. Escaping the whole text beforehand would shift every position after
        // a "<" or "&".
        const QString text = HtmlText(sql.mid(token.start, token.length));
        if (token.kind == SqlTokenKind::twhitespace)
            body += text;
        else
            body += QStringLiteral("<span class=\"") + SqlTokenKindName(token.kind) + QStringLiteral("\">") + text
                    + QStringLiteral("</span>");
    }
    return QStringLiteral("<pre>\r\n") + body + QStringLiteral("\r\n</pre>");
}

// Doubles each single quote, as SQL string literals need: O'Brien becomes O''Brien. The
// surrounding quotes are left to the caller.
QString TGenericDifferentiator::EscapeQuotes(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

QString TGenericDifferentiator::HtmlText(const QString &text)
{
    QString out = text.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone. Replacing it afterwards matters, because the "&"
    // of "&#39;" would otherwise be escaped again.
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

bool TGenericDifferentiator::SavePage(const QStringList &lines, const QString &fileName, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure on the
    // way leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The bytes must be UTF-8 because WriteHtmlHead declares that charset in the page.
    const QByteArray bytes = lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    // Commit is reached only after all bytes were written. On a short write the function returns
    // and the temporary file is dropped with the object.
    if (!WriteAllToSaveFile(file, bytes.constData(), bytes.size()) || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Turns /r/out.html into /r/.out.html.part. Staying in the same folder keeps both names on one
// file system, which rename() in FinishRun needs.
QString TGenericDifferentiator::RunPageName(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

bool TGenericDifferentiator::SaveRunPage(const QStringList &lines, const QString &fileName, QString *error)
{
    if (!SavePage(lines, RunPageName(fileName), error))
        return false;
    // The final name is noted once the part file exists, and once per page: saving a page again in
    // the same run replaces its part file, and a second entry would make FinishRun rename a file
    // that is already gone.
    if (!m_runPages.contains(fileName))
        m_runPages << fileName;
    return true;
}

void TGenericDifferentiator::DiscardRunPages()
{
    // The list is emptied before the files are removed, so a second call finds nothing to do.
    // Finished pages are not touched, since the names removed are those of the part files.
    for (const QString &page : std::exchange(m_runPages, {}))
        QFile::remove(RunPageName(page));
}

// Must be called at the end of a run, failed ones included, to settle the part files. A stop is
// not a failure: with ok true it returns true although the old report stays in place.
bool TGenericDifferentiator::FinishRun(bool ok)
{
    if (!ok || StopRequested()) {
        if (StopRequested() && !m_runPages.isEmpty())
            Log(QStringLiteral("The run was stopped: the report was not replaced"));
        DiscardRunPages();
        return ok;
    }
    // rename() replaces each page in one step: a reader sees the old page or
    // the new one, never a part.
    for (const QString &page : m_runPages) {
        // Pages are renamed one by one, so when a later one fails, those before it are already the
        // new ones. The part files still left are then removed and the run counts as failed.
        if (std::rename(QFile::encodeName(RunPageName(page)).constData(), QFile::encodeName(page).constData()) != 0) {
            Fail(QStringLiteral("The report page ") + page + QStringLiteral(" could not be saved: ")
                 + QString::fromLocal8Bit(std::strerror(errno)));
            DiscardRunPages();
            return false;
        }
    }
    m_runPages.clear();
    return true;
}

bool CheckReportOutputName(const QString &output)
{
    if (output.isEmpty()) {
        ShowError(QStringLiteral("Output file name is blank. Cannot continue"));
        return false;
    }
    // A name without a folder is resolved against the current folder, so plain "out.html" passes.
    // The folder must exist already, as it is not created here.
    if (!QFileInfo(QFileInfo(output).absolutePath()).isDir()) {
        ShowError(QStringLiteral("Output file path, ") + output
                  + QStringLiteral(", is invalid. This folder does not exist. Please rectify the problem and try "
                                   "again."));
        return false;
    }
    return true;
}

bool SaveComparisonTemplateAs(QString *name, const QString &extension,
                              const std::function<bool(const QString &file, QString *error)> &save)
{
    if (name->trimmed().isEmpty()) {
        ShowError(QStringLiteral("Please specify the template file name"));
        return false;
    }
    *name = ForceFileExtension(name->trimmed(), extension);
    if (QFileInfo::exists(*name) && !AskYesNo(QStringLiteral("Template file exists. Would you like to overwrite?")))
        return false;
    QString error;
    if (!save(*name, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

bool ConfirmReportOverwrite(const QString &output)
{
    return !QFileInfo::exists(output) || AskYesNo(output + QStringLiteral(" already exist. Do you wish to overwrite it?"));
}

// ---- templates -------------------------------------------------------------------

void TGenericDifferentiator::ReadTemplateSettings(TXMLAdapter &xml)
{
    // Level 2 is where the direct children of the root are looked up, the place WriteTemplateXml
    // puts these values.
    auto text = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), 2); };
    auto flag = [&](const char *name) { return text(name) == QLatin1String("true"); };
    bothDb = flag("bothDb");
    caseSensitive = flag("caseSensitive");
    cssFileName = text("cssFileName");
    matchSchema = flag("matchSchema");
    nickNameA = text("nickNameA");
    nickNameB = text("nickNameB");
    outputFileName = text("outputFileName");
    schemaA = text("schemaA");
    schemaB = text("schemaB");
    useBuiltInCSS = flag("useBuiltInCSS");
    const QString multiple = text("generateReportInMultipleFiles");
    // A template without this element counts as true, while the other flags are false unless they
    // read "true".
    generateReportInMultipleFiles = multiple.isEmpty() || multiple == QLatin1String("true");
}

// Leaves generateReportInMultipleFiles alone, because the settings struct is filled from the
// binary form, which lacks it. The caller sets it.
void TGenericDifferentiator::ApplyTemplateSettings(const TSharedTemplateSettings &settings)
{
    bothDb = settings.bothDb;
    caseSensitive = settings.caseSensitive;
    cssFileName = settings.cssFileName;
    matchSchema = settings.matchSchema;
    nickNameA = settings.nickNameA;
    nickNameB = settings.nickNameB;
    outputFileName = settings.outputFileName;
    schemaA = settings.schemaA;
    schemaB = settings.schemaB;
    useBuiltInCSS = settings.useBuiltInCSS;
}

// The loaded flag tells a caller whether a false result came from loading, connecting included, or
// from the report run. It may be null, but error must point to a string.
bool TGenericDifferentiator::RunTemplate(const QString &templateFile, QString *error, bool *loaded)
{
    QString reason;
    const bool read = LoadTemplate(templateFile, &reason);
    if (loaded)
        *loaded = read;
    if (!read) {
        *error = reason;
        return false;
    }
    if (RunReport())
        return true;
    *error = LastError();
    return false;
}

bool TGenericDifferentiator::LoadTemplateFile(const QString &fileName, const TTemplateKind &kind, QString *error,
                                              const std::function<int(QString *)> &readXml,
                                              const std::function<bool(QString *)> &readBinary)
{
    QString local;
    // Both readers get a pointer that is not null, whatever the caller passed: ReadBinaryTemplate
    // writes to it without a check.
    QString *err = error ? error : &local;
    err->clear();
    // A file that is not XML has an empty root name and goes on to the readers. An XML file of
    // another kind is refused here, before any setting is changed.
    const QString root = XmlRootName(fileName);
    if (!root.isEmpty() && root != kind.rootName) {
        *err = fileName + QStringLiteral(" is not a ") + kind.kindName + QStringLiteral(" template");
        if (root == QLatin1String("TabrixDataDiff") || root == QLatin1String("TabrixSchemaDiff"))
            *err += root == QLatin1String("TabrixDataDiff") ? QStringLiteral(" (it is a data-diff template)")
                                                            : QStringLiteral(" (it is a schema-diff template)");
        Log(*err);
        return false;
    }
    // Code 2 is a loaded template. Code 1 means that the XML was read but a connection failed, so
    // trying the binary reader would hide the real error. Code 0 leads on to the binary form.
    const int xml = readXml(err);
    if (xml == 2)
        return true;
    if (xml == 1)
        return false;
    Log(QStringLiteral("Template does not seem to be in XML format. Will try to read it in binary mode"));
    return readBinary(err);
}

bool TGenericDifferentiator::ReadTemplateSides(QIODevice &device, TTemplateSides &sides)
{
    // Side A's four values come before side B's in the file, so this list must keep its order.
    for (QString *value : {&sides.dsnA, &sides.uidA, &sides.pwdA, &sides.pluginA, &sides.dsnB, &sides.uidB,
                           &sides.pwdB, &sides.pluginB}) {
        if (ReadStringField(device, *value) < 4)
            return false;
    }
    return true;
}

bool TGenericDifferentiator::ReadTemplateSides(TXMLAdapter &xml, TTemplateSides *sides)
{
    // This marker tells a missing dsnA from an empty one. Missing means that the document is no
    // template of this form, while an empty data source is accepted.
    static const QString invalid = QStringLiteral("___InvalidEntry___");
    if (!xml.IsActive())
        return false;
    sides->dsnA = xml.GetValueOr(QStringLiteral("dsnA"), 2, invalid);
    if (sides->dsnA == invalid)
        return false;
    auto text = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), 2); };
    auto password = [&](const char *name) {
        const QString value = text(name);
        // A password without the "encrypted" mark is taken as plain text. The 8 has to be the same
        // number that WriteTemplateSides passes to ScrambleText, or saved passwords come back
        // garbled.
        return xml.GetElementAttribute(QString::fromLatin1(name), 2, QStringLiteral("encrypted")) == QLatin1String("true")
                   ? UnscrambleText(value, 8)
                   : value;
    };
    sides->uidA = text("uidA");
    sides->pwdA = password("pwdA");
    sides->pluginA = text("pluginA");
    sides->dsnB = text("dsnB");
    sides->uidB = text("uidB");
    sides->pwdB = password("pwdB");
    sides->pluginB = text("pluginB");
    return true;
}

void TGenericDifferentiator::WriteTemplateSides(TXMLAdapter &xml, QDomElement &root, const QString &fallbackPluginA,
                                                const QString &fallbackPluginB) const
{
    auto add = [&](const char *name, const QString &value) { return AddTemplateElement(xml, root, name, value); };
    // A side without a connection is written with empty values and the fallback plug-in name, so
    // the plug-in choice is kept even then.
    auto side = [&](TDirectDB *db, const char *dsn, const char *uid, const char *pwd, const char *plugin,
                    const QString &fallbackPlugin) {
        add(dsn, db ? db->DataSource() : QString());
        add(uid, db ? db->User() : QString());
        QDomElement e = add(pwd, ScrambleText(db ? db->Password() : QString(), 8));
        TXMLAdapter::SetAttribute(e, QStringLiteral("encrypted"), QStringLiteral("true"));
        add(plugin, db ? db->options.pluginAlias : fallbackPlugin);
    };
    side(ConnectionA(), "dsnA", "uidA", "pwdA", "pluginA", fallbackPluginA);
    side(ConnectionB(), "dsnB", "uidB", "pwdB", "pluginB", fallbackPluginB);
}

bool TGenericDifferentiator::SaveTemplateDocument(TXMLAdapter &xml, const QString &fileName, QString *error)
{
    // The document holds the connection passwords in scrambled form, so the file can be read and
    // written by its owner alone.
    if (xml.SaveToFile(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    const QString message = QStringLiteral("Error: ") + xml.GetErrorText();
    Log(message);
    if (error)
        *error = message;
    return false;
}

int TGenericDifferentiator::ReadTemplateXmlFile(const QString &fileName, QString *error,
                                                const std::function<void(TXMLAdapter &xml)> &readOwn)
{
    TXMLAdapter xml(nullptr, fileName);
    TTemplateSides sides;
    // The sides are read into a local first, so result 0 leaves this object unchanged for the
    // binary reader. With result 1 the settings from the file are already in place, even though
    // connecting failed.
    if (!ReadTemplateSides(xml, &sides))
        return 0;
    ReadTemplateSettings(xml);
    readOwn(xml);
    return ConnectSides(sides, error) ? 2 : 1;
}

bool TGenericDifferentiator::ReadBinaryTemplate(const QString &fileName, const QString &openError, QString *error,
                                                const std::function<bool(QIODevice &device)> &read)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = openError;
        Log(*error);
        return false;
    }
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader must succeed and also use up every byte. Bytes left over mean that the content
    // was not in this layout, so the file is refused even though all fields seemed to fit.
    if (read(buffer) && buffer.atEnd())
        return true;
    *error = QStringLiteral("The input template file (") + fileName
             + QStringLiteral(") does not seem to be in the expected format. It is corrupted");
    Log(*error);
    return false;
}

QDomElement TGenericDifferentiator::AddTemplateElement(TXMLAdapter &xml, QDomElement &root, const char *name,
                                                       const QString &value)
{
    xml.AddIndent(root, 1);
    return xml.AddTextElement(root, QString::fromLatin1(name), value);
}

bool TGenericDifferentiator::ConnectAndKeepAsXml(const TTemplateSides &sides, const QString &fileName, QString *error,
                                                 const std::function<bool(const QString &, QString *)> &writeXml)
{
    // The XML is written whether or not the sides connect, so a server that is down does not stop
    // the conversion. The result speaks of the connection alone, and a failed save is just logged.
    const bool connected = ConnectSides(sides, error);
    QString saveError;
    if (!writeXml(fileName, &saveError))
        Log(QStringLiteral("The template ") + fileName + QStringLiteral(" could not be saved as XML: ") + saveError);
    return connected;
}

void TGenericDifferentiator::FitPlugin(bool sideA)
{
    TDirectDB *connection = sideA ? ConnectionA() : ConnectionB();
    TDBPluginCollection *plugins = GetPluginCollection();
    // Copied before the alias is overwritten below, because the note needs the old name. When the
    // template names no plug-in, nothing is replaced.
    const QString named = connection ? connection->options.pluginAlias.trimmed() : QString();
    if (!plugins || named.isEmpty())
        return;
    // A plug-in of another database type reads the wrong catalog (Generic
    // ODBC on PostgreSQL lists every function of pg_catalog): the plug-in
    // for the database's own type takes its place, and the report says so.
    const QString dbms = connection->GetDBMSName();
    TDBPlugin *fitting = plugins->FindByDBMSName(dbms);
    TDBPlugin *current = sideA ? PluginA() : PluginB();
    // The plug-in stays when the collection has none for this database type, or when the right one
    // is already in use.
    if (!fitting || fitting == current)
        return;
    const QString alias = fitting->GetAlias();
    // WriteTemplateSides saves this alias, so the replacement also goes into the template the next
    // time it is written.
    connection->options.pluginAlias = alias;
    if (sideA)
        SetPluginA(fitting);
    else
        SetPluginB(fitting);
    const QString note = QStringLiteral("The template names the plug-in \"") + named + QStringLiteral("\" for ")
                         + ConnectionKey(connection) + QStringLiteral(", a ") + dbms
                         + QStringLiteral(" database: the plug-in \"") + alias
                         + QStringLiteral("\" for that database type is used in its place.");
    // Kept apart from the run log, which BeginRun resets to these notes, so that the report can
    // still show them through WritePluginNotes.
    m_pluginNotes << note;
    Log(note);
}

void TGenericDifferentiator::WritePluginNotes(QStringList &lines) const
{
    for (const QString &note : m_pluginNotes)
        lines << QStringLiteral("<p class=\"pluginNote\"><b>Plug-in:</b> ") + HtmlText(note) + QStringLiteral("</p>");
}

bool TGenericDifferentiator::OpenSides(const TTemplateSides &sides, QString *error)
{
    // Releases both old connections before the new ones are opened, so the two sets are not open
    // at the same time.
    SetConnectionA(nullptr);
    SetConnectionB(nullptr);
    auto a = std::make_unique<TDirectDB>(nullptr, sides.uidA, sides.pwdA, sides.dsnA, true, false);
    auto b = std::make_unique<TDirectDB>(nullptr, sides.uidB, sides.pwdB, sides.dsnB, true, false);
    a->options.pluginAlias = sides.pluginA;
    b->options.pluginAlias = sides.pluginB;
    // State and names are taken now, because a and b are empty once they have been moved into the
    // members below.
    const bool okA = a->connected, okB = b->connected;
    const QString keyA = ConnectionKey(a.get()), keyB = ConnectionKey(b.get());
    SetConnectionA(std::move(a));
    SetConnectionB(std::move(b));
    // Notes of the template loaded before must go before FitPlugin adds new ones.
    m_pluginNotes.clear();
    // FitPlugin asks the database for its type, so a side that did not connect is passed over.
    if (okA)
        FitPlugin(true);
    if (okB)
        FitPlugin(false);
    QString message;
    // When both sides fail, the message names side A. The connection objects stay set even then,
    // so a template can still be written with their details.
    if (!okA)
        message = QStringLiteral("Connection to ") + keyA + QStringLiteral(" failed.");
    else if (!okB)
        message = QStringLiteral("Connection to ") + keyB + QStringLiteral(" failed.");
    if (message.isEmpty())
        return true;
    Log(message);
    if (error)
        *error = message;
    return false;
}
