/*
 * Keeps short pieces of code under shortcuts, one XML file each in a folder, and turns a typed
 * shortcut into its code with the $ variables filled in. LoadTemplates fills the list in memory
 * from the folder, and lookups read only that list, so nothing is found before a load or a save.
 * Save and Remove change the file first and the list only after that succeeded. Expansion takes
 * the time from one process-wide clock that can be replaced, and the user name from the connection
 * passed in.
 */
#include "assist/codetemplates.h"

#include "app/datafolder.h"
#include "app/sqltext.h"
#include "app/xmladapter.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Counted per variable name, not per template; matches after the 1000th stay in the text as they
// are.
constexpr int kMaxReplacements = 1000;
const QString kExtension = QStringLiteral(".template");

// Built on first use, so it exists even when a static initializer elsewhere sets or reads the
// clock.
TemplateClock &clockStore()
{
    static TemplateClock clock;
    return clock;
}

// Searches `text` and never the result, so a value that itself contains `name` is not replaced
// again: "$UID" with the value "x$UID" gives "x$UID".
QString replaceLimited(const QString &text, const QString &name, const QString &value)
{
    QString out;
    qsizetype from = 0;
    int count = 0;
    while (count < kMaxReplacements) {
        const qsizetype at = text.indexOf(name, from);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += value;
        from = at + name.size();
        ++count;
    }
    if (count == 0)
        return text;
    // The rest after the last replaced match, which still holds unreplaced names when the limit
    // ended the loop.
    out += QStringView(text).mid(from);
    return out;
}

// The formatter takes a date with a time, so a plain date goes in as midnight.
QString dateText(const QDate &date)
{
    return DateTimeToIsoText(QDateTime(date, QTime(0, 0)));
}

} // namespace

const QList<TTemplateVariable> &TemplateVariables()
{
    static const QList<TTemplateVariable> variables = {
        {QStringLiteral("$BOM"), QStringLiteral("Beginning of current month")},
        {QStringLiteral("$BOY"), QStringLiteral("Beginning of current year")},
        {QStringLiteral("$EOM"), QStringLiteral("End of current month")},
        {QStringLiteral("$EOY"), QStringLiteral("End of current year")},
        {QStringLiteral("$NOW"), QStringLiteral("Current time")},
        {QStringLiteral("$TODAY"), QStringLiteral("Today's date")},
        {QStringLiteral("$TOMORROW"), QStringLiteral("Tomorrow's date")},
        {QStringLiteral("$UID"), QStringLiteral("Current user name")},
        {QStringLiteral("$YESTERDAY"), QStringLiteral("Yesterday's date")},
    };
    return variables;
}

const QList<TCodeTemplateHolder> &DefaultCodeTemplates()
{
    // The quotes belong to the code, so an expanded date arrives in the editor as a quoted
    // literal.
    static const QList<TCodeTemplateHolder> templates = {
        {QStringLiteral("bom"), QStringLiteral("Beginning of current month"), QStringLiteral("'$BOM'")},
        {QStringLiteral("boy"), QStringLiteral("Beginning of current year"), QStringLiteral("'$BOY'")},
        {QStringLiteral("eom"), QStringLiteral("End of current month"), QStringLiteral("'$EOM'")},
        {QStringLiteral("eoy"), QStringLiteral("End of current year"), QStringLiteral("'$EOY'")},
        {QStringLiteral("now"), QStringLiteral("Current time"), QStringLiteral("'$NOW'")},
        {QStringLiteral("today"), QStringLiteral("Today's date"), QStringLiteral("'$TODAY'")},
        {QStringLiteral("tomorrow"), QStringLiteral("Tomorrows's date"), QStringLiteral("'$TOMORROW'")},
        {QStringLiteral("yester"), QStringLiteral("Yesterday's date"), QStringLiteral("'$YESTERDAY'")},
    };
    return templates;
}

void SetTemplateClock(TemplateClock clock)
{
    clockStore() = std::move(clock);
}

QDateTime TemplateNow()
{
    // The first pair of parentheses fetches the stored function, the second calls it; an empty
    // function tests false.
    return clockStore() ? clockStore()() : QDateTime::currentDateTime();
}

QString TemplateUserName(const TDirectDB *connection)
{
    if (!connection)
        return QString();
    const QString user = ConnectionUser(connection);
    // A data source whose user comes from its own settings: the session's.
    return user.isEmpty() ? connection->userName : user;
}

// Each pass works on the result of the one before. No variable name is the beginning of another,
// so the order among the dates is free, but the user name comes last so that a name like "a$NOW"
// is inserted unchanged. Matching knows no word ends: "$TODAYS" becomes the date followed by "S".
QString ExpandVariables(const QString &code, const QDateTime &now, const QString *user)
{
    const QDate today = now.date();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    QString out = code;
    out = replaceLimited(out, QStringLiteral("$BOM"), dateText(firstOfMonth));
    out = replaceLimited(out, QStringLiteral("$BOY"), dateText(QDate(today.year(), 1, 1)));
    // Going through the first of the next month handles every month length: 10 February 2024 gives
    // 1 February, then 1 March, then 29 February. December passes through 1 January and ends on
    // the 31st.
    out = replaceLimited(out, QStringLiteral("$EOM"), dateText(firstOfMonth.addMonths(1).addDays(-1)));
    out = replaceLimited(out, QStringLiteral("$EOY"), dateText(QDate(today.year(), 12, 31)));
    out = replaceLimited(out, QStringLiteral("$NOW"), DateTimeToIsoText(now));
    out = replaceLimited(out, QStringLiteral("$TODAY"), dateText(today));
    out = replaceLimited(out, QStringLiteral("$TOMORROW"), dateText(today.addDays(1)));
    out = replaceLimited(out, QStringLiteral("$YESTERDAY"), dateText(today.addDays(-1)));
    // Null and empty differ: null keeps "$UID" in the text, an empty name removes it.
    if (user)
        out = replaceLimited(out, QStringLiteral("$UID"), *user);
    return out;
}

QString ExpandVariables(const QString &code, const TDirectDB *connection)
{
    if (!connection)
        return ExpandVariables(code, TemplateNow(), nullptr);
    // Even an empty user name is passed by address, so with a connection "$UID" is always
    // replaced.
    const QString user = TemplateUserName(connection);
    return ExpandVariables(code, TemplateNow(), &user);
}

// ---- the list and its files ------------------------------------------------------------

TCodeTemplateList::TCodeTemplateList(const QString &folder)
    : m_folder(folder.isEmpty() ? GetDataFolder() + QStringLiteral("CodeTemplates/") : folder)
{
    // m_folder always ends in a slash from here on; the file paths are made by plain concatenation
    // and rely on it.
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

QString TCodeTemplateList::GetTemplateFileName(const QString &shortcut) const
{
    // Runs on each call, also for an empty shortcut, so asking for a path is enough to create the
    // folder. The outcome is not checked here.
    QDir().mkpath(m_folder);
    if (shortcut.isEmpty())
        return m_folder;
    return m_folder + shortcut + kExtension;
}

bool TCodeTemplateList::IsRefusedShortcutChar(QChar c)
{
    static const QString refused = QStringLiteral("\\/><*?:|\" ");
    // Covers the control characters 0 to 31 and 127 by code; a tab (9) is refused, a letter such
    // as "é" passes.
    return c.unicode() < 32 || c.unicode() == 127 || refused.contains(c);
}

bool TCodeTemplateList::IsValidShortcut(const QString &shortcut)
{
    if (shortcut.isEmpty() || shortcut == QLatin1String(".") || shortcut == QLatin1String(".."))
        return false;
    for (QChar c : shortcut) {
        if (IsRefusedShortcutChar(c))
            return false;
    }
    return true;
}

std::optional<TCodeTemplateHolder> TCodeTemplateList::ReadTemplateFile(const QString &folder,
                                                                      const QString &fileName, QString *error)
{
    // The shortcut comes from the file name and not from the XML, so renaming a file renames its
    // template. Reading fails only when the adapter is not active.
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += fileName;
    TXMLAdapter xml(nullptr, path);
    if (!xml.IsActive()) {
        if (error)
            *error = path + QStringLiteral(": ") + xml.GetErrorText();
        return std::nullopt;
    }
    TCodeTemplateHolder holder;
    // Cuts by length without looking at the ending, so callers must pass a name that ends in
    // ".template": "bom.template" has 12 characters, less 9 leaves "bom".
    holder.shortcut = fileName.left(fileName.size() - kExtension.size());
    holder.description = xml.GetValueOr(QStringLiteral("description"), 2, QString());
    holder.code = xml.GetValueOr(QStringLiteral("code"), 2, QString());
    return holder;
}

bool TCodeTemplateList::WriteTemplateFile(const TCodeTemplateHolder &holder, QString *error) const
{
    const QString path = GetTemplateFileName(holder.shortcut);
    // Checked before anything is written: a shortcut with a slash, such as "../x", would otherwise
    // name a file outside the folder. The path is made first because the message shows it.
    if (!IsValidShortcut(holder.shortcut)) {
        if (error)
            *error = QStringLiteral("Unable to save the template file %1: \"%2\" is no valid shortcut")
                         .arg(path, holder.shortcut);
        return false;
    }
    TXMLAdapter xml(nullptr);
    const QDomElement root = xml.CreateRoot(QStringLiteral("CodeTemplate"), QStringLiteral("utf-8"));
    xml.AddIndent(root, 1);
    xml.AddCDataElement(root, QStringLiteral("description"), holder.description);
    xml.AddIndent(root, 1);
    xml.AddCDataElement(root, QStringLiteral("code"), holder.code);
    xml.AddIndent(root, 0);
    if (!xml.SaveToFile(path)) {
        if (error)
            *error = QStringLiteral("Unable to save the template file %1: %2").arg(path, xml.GetErrorText());
        return false;
    }
    return true;
}

// Appends without clearing, so it expects an empty list. A default whose file could not be written
// is listed all the same and can be used until the next load.
void TCodeTemplateList::CreateDefaultTemplates(QStringList *errors)
{
    for (const TCodeTemplateHolder &holder : DefaultCodeTemplates()) {
        QString error;
        if (!WriteTemplateFile(holder, &error) && errors)
            *errors << error;
        m_templates << holder;
    }
}

void TCodeTemplateList::LoadTemplates(QStringList *skipped)
{
    m_templates.clear();
    // Hidden and system files are asked for too, so a folder holding only such templates does not
    // count as empty.
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*") + kExtension},
                                                       QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &file : files) {
        QString error;
        if (const auto holder = ReadTemplateFile(m_folder, file, &error))
            m_templates << *holder;
        else if (skipped)
            *skipped << error;
    }
    // Decided by the files found, not by the templates read: a folder with only unreadable files
    // gets no defaults, while one whose templates were all deleted gets them back on the next
    // load.
    if (files.isEmpty())
        CreateDefaultTemplates(skipped);
}

bool TCodeTemplateList::Save(const TCodeTemplateHolder &holder, QString *error)
{
    if (!WriteTemplateFile(holder, error))
        return false;
    const int index = IndexOf(holder.shortcut);
    if (index >= 0)
        m_templates[index] = holder;
    else
        m_templates << holder;
    return true;
}

bool TCodeTemplateList::Remove(int index, QString *error)
{
    // A wrong index returns false and leaves `error` untouched.
    if (index < 0 || index >= m_templates.size())
        return false;
    // Put together here because GetTemplateFileName would create a missing folder just to delete
    // from it.
    const QString path = m_folder + m_templates.at(index).shortcut + kExtension;
    QFile file(path);
    // A file that is already gone counts as deleted, so an entry that never reached the disk can
    // still be removed.
    if (file.exists() && !file.remove()) {
        if (error)
            *error = QStringLiteral("Unable to delete the template file %1: %2").arg(path, file.errorString());
        return false;
    }
    m_templates.removeAt(index);
    return true;
}

int TCodeTemplateList::IndexOf(const QString &shortcut) const
{
    for (int i = 0; i < m_templates.size(); ++i) {
        if (m_templates.at(i).shortcut == shortcut)
            return i;
    }
    return -1;
}

QString TCodeTemplateList::ExpandTemplate(const QString &word, const TDirectDB *connection) const
{
    // A file named just ".template" loads with an empty shortcut; the test keeps an empty word
    // from matching it.
    const int index = word.isEmpty() ? -1 : IndexOf(word);
    if (index < 0)
        return QString();
    return ExpandVariables(m_templates.at(index).code, connection);
}
