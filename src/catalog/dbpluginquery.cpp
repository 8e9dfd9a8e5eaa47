// The plug-in's queries: choosing the candidate for the DBMS version, binding
// the object names into its markers, running it, reshaping the answer, and
// the settings, table types and EXPLAIN texts.
#include "catalog/dbplugin.h"
#include "catalog/extendednode.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/scramble.h"
#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "app/textutil.h"
#include "dbaccess/directdb.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// These keywords are compared letter for letter with the "value" attribute of each parameter in a
// plug-in's paramList. All but the last one below are also the keys under which the values to bind
// are kept.
const QString kSchema = QStringLiteral("Tabrix_SCHEMA");
const QString kObjName = QStringLiteral("Tabrix_OBJNAME");
const QString kFullObjName = QStringLiteral("Tabrix_FULLOBJNAME");
const QString kIndexName = QStringLiteral("Tabrix_INDEXNAME");
const QString kParentValue = QStringLiteral("Tabrix_PARENTVALUE");
// Never a key of the bound values: a parameter with this keyword gets the name of its own data
// type, as the driver spells it.
const QString kOutputParam = QStringLiteral("Tabrix_OutputParam");
// The value of a second-level extension node's parent marker, which the
// catalog browser fills in when it runs the query.
const QString kDataMarker = QStringLiteral("::DATA::");
// The limit for one statement. Exactly 1001 result sets are still accepted; the statement is given
// up only once the driver has moved on to a 1002nd.
constexpr int kMaxResultSets = 1001;
// A plug-in query's cells are read whole (below 0 cuts nothing).
constexpr int kMaxValueLength = -1;

// Holds the one replacer shared by all plug-ins. As a function-local static it is built at the
// first call, so installing a replacer does not depend on the order in which global objects are
// initialised. Until then it is an empty function, which tests as false.
TDBPlugin::VariableReplacer &Replacer()
{
    static TDBPlugin::VariableReplacer replacer;
    return replacer;
}

// A text that reads as a number (what a literal without quotes may hold).
bool IsNumberText(const QString &text)
{
    // The conversion uses the C locale whatever the user's settings: "-2.5" and " 1e3 " pass,
    // while "2,5", "12a" and an empty text do not.
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok && !text.trimmed().isEmpty();
}

// Gathers the four object names under their keywords for BindParameters. An empty `fullName` is
// built from the parts: "sales" and "orders" give "sales.orders", and without a schema it is just
// "orders". Most getters below rely on this and pass an empty full name.
TBindValues ObjectNames(const QString &schema, const QString &objectName, const QString &fullName,
                        const QString &indexName)
{
    TBindValues values;
    values.insert(kSchema, schema);
    values.insert(kObjName, objectName);
    values.insert(kFullObjName, !fullName.isEmpty() ? fullName
                                : !schema.isEmpty() ? schema + QLatin1Char('.') + objectName
                                                    : objectName);
    values.insert(kIndexName, indexName);
    return values;
}
} // namespace

void TDBPlugin::SetVariableReplacer(VariableReplacer replacer)
{
    // Takes the place of any earlier replacer. Installing an empty function switches the
    // replacement off again.
    Replacer() = std::move(replacer);
}

QString TDBPlugin::ReplaceVariables(TDirectDB *connection, TDBPlugin *plugin, const QString &text)
{
    return Replacer() ? Replacer()(connection, plugin, text) : text;
}

TBindTarget TBindTarget::Of(TDirectDB *connection)
{
    // Only a pointer to the connection's type list is kept, so a target must not be used after its
    // connection is gone.
    TBindTarget target;
    // Without a connection there is no type list. A query that has parameters then fails to bind
    // at its first data type, while one with an empty paramList still comes through.
    if (!connection)
        return target;
    target.types = &connection->TypeInfoList();
    const QString dbms = connection->GetDBMSName().toLower();
    // The name is searched in lower case and as a part, so a longer product name that contains
    // either word counts too.
    target.backslashEscapes = dbms.contains(QLatin1String("mysql")) || dbms.contains(QLatin1String("mariadb"));
    return target;
}

// ---- choosing the candidate -------------------------------------------------------

double TDBPlugin::VersionNumber(const QString &major, const QString &minor)
{
    // The -1 for an unreadable number lies below every real version, so a candidate with a
    // malformed maximum is passed over unless it is the last one.
    bool ok = false;
    const double number = (major + QLatin1Char('.') + minor).toDouble(&ok); // the C locale: "." is the point
    return ok ? number : -1;
}

TDOMElement *TDBPlugin::SelectQueryForVersion(const TDOMElement *section, double dbmsVersion)
{
    if (!section)
        return nullptr;
    // Both sides are narrowed to float before they are compared, so a version that differs from
    // the maximum only in the last bits of a double still counts as equal to it.
    const float version = float(dbmsVersion);
    TDOMElement *last = nullptr;
    for (int i = 0; i < section->childNodes.Count(); ++i) {
        TDOMNode *child = section->childNodes.Item(i);
        if (!child->IsElement())
            continue;
        last = static_cast<TDOMElement *>(child);
        const TDOMAttr *major = FindAttribute(child, QStringLiteral("maxMajorVer"));
        const TDOMAttr *minor = FindAttribute(child, QStringLiteral("maxMinorVer"));
        // A candidate that lacks either attribute has no upper limit and ends the search. Any
        // sibling after it is never reached, so such a candidate belongs at the end of the
        // section.
        if (!major || !minor)
            return last;
        if (float(VersionNumber(major->nodeValue, minor->nodeValue)) >= version)
            return last;
    }
    return last;
}

TDOMElement *TDBPlugin::SelectQueryForVersion(const TDOMElement *section, TDirectDB *connection)
{
    // Without a connection the version is 0.0, which selects the first candidate with a readable
    // maximum of zero or more, or one without a maximum if that comes earlier.
    const double version = connection ? VersionNumber(QString::number(connection->GetDBMSMajorVersion()),
                                                      QString::number(connection->GetDBMSMinorVersion()))
                                      : 0.0;
    return SelectQueryForVersion(section, version);
}

// ---- building and binding -----------------------------------------------------------

QString TDBPlugin::GetQuery(const TDOMElement *section, const QString &schema, const QString &objectName,
                            const QString &fullName, const QString &indexName, TDirectDB *connection, int *column,
                            QString *postProcessor)
{
    // A null section also ends here, because it has no candidate. Getters that do not test their
    // section first therefore still return an empty query, with a line in the debug log.
    const TDOMElement *candidate = SelectQueryForVersion(section, connection);
    if (!candidate) {
        DebugLog(QStringLiteral("Query node not found in the plugin. This typically refers to a problem in plugin"));
        return QString();
    }
    // The sqlString may lie at any depth below the candidate, but its paramList must be a direct
    // child of the same parent, since BindParameters looks for it there.
    const TDOMElement *sqlString = FindElement(candidate, QStringLiteral("sqlString"), true);
    if (!sqlString)
        return QString();
    // The result column counts from 1, and 1 is also the fallback when colnum is absent or not a
    // whole number. On the early returns above, `column` keeps the caller's value.
    if (column) {
        bool ok = false;
        const int number = GetAttributeText(sqlString, QStringLiteral("colnum")).trimmed().toInt(&ok);
        *column = ok ? number : 1;
    }
    // Written only when the attribute exists, so the caller has to pass in a string that is
    // already empty to recognise a query without post-processing.
    if (postProcessor && FindAttribute(sqlString, QStringLiteral("postProcessor")))
        *postProcessor = GetAttributeText(sqlString, QStringLiteral("postProcessor"));
    return BindParameters(sqlString, ObjectNames(schema, objectName, fullName, indexName), connection);
}

QString TDBPlugin::BindParameters(const TDOMElement *sqlString, const TBindValues &values, TDirectDB *connection)
{
    return BindParameters(sqlString, values, TBindTarget::Of(connection));
}

// Fills the "?" markers from left to right while walking the paramList in document order, so the
// order of the parameters must follow that of the markers. For each one it finds the driver's
// type, fetches the value by keyword, checks or escapes it, and writes it between the type's
// literal prefix and suffix. A missing paramList, an unknown type or a text where a number is
// needed makes the whole query empty, never partly bound.
QString TDBPlugin::BindParameters(const TDOMElement *sqlString, const TBindValues &values, const TBindTarget &target)
{
    if (!sqlString)
        return QString();
    const TDOMNode *first = sqlString->GetFirstChild();
    if (!first || (first->nodeType != DOM_TEXT_NODE && first->nodeType != DOM_CDATA_SECTION_NODE))
        return QString();
    QString sql = static_cast<const TDOMCharacterData *>(first)->data;
    // The stored text is trimmed first, so that white space around it in the XML does not take
    // part in the transformation. The reversal comes last, and only the resulting text is searched
    // for markers.
    if (GetAttributeText(sqlString, QStringLiteral("encrypted")) == QLatin1String("true")) {
        sql = ApplyPairScramble(sql.trimmed());
        std::reverse(sql.begin(), sql.end());
    }
    // The paramList is required even for a query without parameters; an empty element is enough.
    // Without it the query is refused instead of being run with its markers unfilled.
    const TDOMElement *paramList = FindElement(sqlString->parentNode, QStringLiteral("paramList"), false);
    if (!paramList) {
        ShowInfo(QStringLiteral("XML file is not in the expected format  - paramList not found for the query"));
        return QString();
    }
    qsizetype searchFrom = 0;
    for (int i = 0; i < paramList->childNodes.Count(); ++i) {
        const TDOMNode *param = paramList->childNodes.Item(i);
        if (!param->IsElement())
            continue;
        const QString datatype = GetAttributeText(param, QStringLiteral("datatype"));
        const TSQLTypeInfo *type = nullptr;
        // A datatype may name alternatives separated by "|", and the first one the driver knows is
        // used. This lets one plug-in serve drivers that name the same type differently, with the
        // preferred name written first.
        for (const QString &part : datatype.split(QLatin1Char('|'))) {
            if (target.types && (type = FindTypeByNameIn(*target.types, part)))
                break;
        }
        // The type decides on quoting and escaping, so without it no value can be written and the
        // query is given up.
        if (!type) {
            DebugLog(QStringLiteral("Invalid datatype '") + datatype + QStringLiteral("' in ") + sqlString->nodeName);
            ShowInfo(QStringLiteral("XML file is not in the expected format  - Invalid datatype '") + datatype
                     + QStringLiteral("' specified in the XML file"));
            return QString();
        }
        const QString keyword = GetAttributeText(param, QStringLiteral("value"));
        QString text;
        bool raw = false; // a marker or a type name: bound as it is
        if (keyword == kOutputParam) {
            text = type->typeName;
            raw = true;
        } else if (keyword == kSchema || keyword == kObjName || keyword == kFullObjName || keyword == kIndexName
                   || keyword == kParentValue) {
            const QString value = values.value(keyword);
            // Only a hint in debug mode; the binding goes on in the same way whether or not it is
            // shown.
            if (GlobalDebugMode && value.trimmed().isEmpty())
                ShowInfo(QStringLiteral("Parameter ") + keyword + QStringLiteral(" has a NULL Value"));
            text = value;
            if (keyword == kParentValue) {
                // The tag is padded to three digits, so tag "1" gives "::DATA::001" and "12" gives
                // "::DATA::012". With a fixed width no marker is the beginning of another, as
                // "::DATA::1" would be of "::DATA::12", and FillDataMarker can find it by a plain
                // search.
                const QString tag = GetAttributeText(param, QStringLiteral("tag")).trimmed();
                text += tag.size() == 1 ? QStringLiteral("00") + tag : tag.size() == 2 ? QStringLiteral("0") + tag : tag;
                // Only the placeholder itself skips the check and the escaping. The row's value
                // that replaces it later goes through both in FillDataMarker.
                raw = value == kDataMarker;
            }
        }
        // Another keyword binds nothing: its marker stays for the next parameter.
        if (text.isEmpty())
            continue;
        const QString &prefix = type->literalPrefix;
        const QString &suffix = type->literalSuffix;
        if (!raw) {
            // An empty suffix marks a type written without quotes, such as a number type of most
            // drivers. The suffix alone decides this; the prefix is not looked at.
            if (suffix.isEmpty()) {
                // No closing quote: only a number is safe in the statement.
                if (!IsNumberText(text)) {
                    DebugLog(QStringLiteral("The value '") + text + QStringLiteral("' of parameter ") + keyword
                             + QStringLiteral(" is no number, which type ") + type->typeName
                             + QStringLiteral(" needs. The query is not run."));
                    return QString();
                }
            } else {
                text = EscapeLiteralText(text, suffix, target);
            }
        }
        // This is a plain character search, so a "?" inside a quoted text or an SQL comment of the
        // query counts as a marker too. When there are more parameters than markers, the surplus
        // ones are ignored.
        const qsizetype marker = sql.indexOf(QLatin1Char('?'), searchFrom);
        if (marker < 0)
            break;
        // The type's prefix and suffix go around raw texts as well; for a parent marker these are
        // the quotes that FillDataMarker later recognises.
        const QString literal = prefix + text + suffix;
        sql.replace(marker, 1, literal);
        // The search resumes behind the inserted literal, so a "?" in a value is not taken for a
        // marker. In "a = ? AND b = ?" the first marker is at 4; the value x?y in single quotes is
        // 5 characters long, so the next search starts at 9, past the inserted question mark.
        searchFrom = marker + literal.size();
    }
    return sql;
}

QString TDBPlugin::EscapeLiteralText(const QString &value, const QString &suffix, const TBindTarget &target)
{
    QString text = value;
    // Where a backslash escapes, a value that ends in one would otherwise swallow the closing
    // quote and let the literal run on into the statement.
    if (target.backslashEscapes)
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // With a single quote as suffix, O'Neil becomes O''Neil, which the server reads back as one
    // quote. Without a suffix there is no delimiter to double.
    if (!suffix.isEmpty())
        text.replace(suffix, suffix + suffix);
    return text;
}

// The second half of the binding that ProcessChildExtensions begins: the query already holds its
// quotes, and only the value is still to be put in. It must be called once for each marker, as it
// replaces the first occurrence only.
QString TDBPlugin::FillDataMarker(const QString &sql, const QString &tag, const QString &value,
                                  const TBindTarget &target)
{
    // The tag has to arrive already padded, exactly as BindParameters wrote it; "1" would also
    // match the start of "::DATA::100".
    const QString marker = kDataMarker + tag;
    const qsizetype at = sql.indexOf(marker);
    // A query without this marker does not depend on the row, so it is returned unchanged and the
    // value is not checked.
    if (at < 0)
        return sql;
    const qsizetype after = at + marker.size();
    // The literal's delimiters were written around the marker when it was bound.
    const QChar open = at > 0 ? sql.at(at - 1) : QChar();
    const QChar close = after < sql.size() ? sql.at(after) : QChar();
    QString text;
    // Only the two characters that touch the marker are compared, so a literal with a longer
    // prefix, such as N'...', is recognised too. '::DATA::001' with the value O'Neil becomes
    // 'O''Neil'. An empty value is accepted here and gives an empty literal, whereas outside
    // quotes it is refused as no number.
    if (!open.isNull() && open == close && (open == QLatin1Char('\'') || open == QLatin1Char('"'))) {
        text = EscapeLiteralText(value, QString(close), target);
    } else if (IsNumberText(value)) {
        text = value.trimmed();
    } else {
        DebugLog(QStringLiteral("The value '") + value + QStringLiteral("' is no number, which the query needs in place of ")
                 + marker + QStringLiteral(". The query is not run."));
        return QString();
    }
    QString result = sql;
    result.replace(at, marker.size(), text);
    return result;
}

// ---- extended catalog nodes -------------------------------------------------------------

void TDBPlugin::processExtensions(TDirectDB *connection, const QString &schema, const QString &objectName)
{
    const TDOMElement *extendedNodes = FindElement(m_document.get(), QStringLiteral("extendedNodes"), true);
    if (!extendedNodes) {
        DebugLog(QStringLiteral("No extended nodes found"));
        return;
    }
    // The nodes on the list are bound to the schema and object of the call that built them. To
    // bind others, the list must first be emptied with ClearExtendedNodes or TakeExtendedNodes;
    // otherwise this call changes nothing.
    if (!m_extendedNodes.isEmpty()) {
        DebugLog(QStringLiteral("Inside TDBPlugin::processExtenstions. Extended node list is already filled. Will exit "
                                "the function"));
        return;
    }
    TBindValues values;
    values.insert(kParentValue, QString());
    values.insert(kSchema, schema);
    values.insert(kObjName, objectName);
    for (int i = 0; i < extendedNodes->childNodes.Count(); ++i) {
        const TDOMNode *child = extendedNodes->childNodes.Item(i);
        if (!child->IsElement())
            continue;
        const auto *element = static_cast<const TDOMElement *>(child);
        auto *node = new TExtendedNode;
        node->name = GetAttributeText(element, QStringLiteral("name"));
        node->level = GetAttributeText(element, QStringLiteral("level")).trimmed().toInt();
        node->displayType = TExtendedNode::DisplayTypeCode(GetAttributeText(element, QStringLiteral("displayType")));
        node->hasChildren = GetAttributeText(element, QStringLiteral("hasChildren")) == QLatin1String("yes");
        node->useInDBDiff = GetAttributeText(element, QStringLiteral("useInDBDiff")) == QLatin1String("yes");
        // Points into this plug-in's document tree, and ProcessChildExtensions searches from it
        // later. A node handed out by TakeExtendedNodes can therefore be expanded only while the
        // plug-in still exists.
        node->element = element;
        // The search is depth first and takes the first match, so an extension's own sqlString has
        // to stand before its nested extension. Otherwise the nested query would be taken for this
        // node.
        const TDOMElement *sqlString = FindElement(element, QStringLiteral("sqlString"), true);
        if (GetAttributeText(sqlString, QStringLiteral("queryType")) == QLatin1String("storedProc"))
            node->queryKind = TExtendedNode::StoredProcCall;
        // A query that could not be bound is left empty, but its node still joins the list.
        node->sql = BindParameters(sqlString, values, connection);
        m_extendedNodes.append(node);
    }
}

// Called for a first-level node, whose `element` leads back to its definition in the plug-in. The
// child gets no element of its own here, so the tree built this way is two levels deep.
void TDBPlugin::ProcessChildExtensions(TDirectDB *connection, TExtendedNode *node)
{
    if (!node) {
        DebugLog(QStringLiteral("ERROR: Inside TDBPlugin::processExtensions. parameter node is NULL"));
        return;
    }
    // Keeps a repeated expansion of the same node from adding a second child.
    if (!node->children.isEmpty()) {
        DebugLog(QStringLiteral("Inside TDBPlugin::processExtensions. Level 2 extensions are already processed. No "
                                "need to add more."));
        return;
    }
    const TDOMElement *nested = FindElement(node->element, QStringLiteral("extension"), true);
    if (!nested)
        return;
    auto *child = new TExtendedNode;
    child->name = GetAttributeText(nested, QStringLiteral("name"));
    child->level = GetAttributeText(nested, QStringLiteral("level")).trimmed().toInt();
    child->displayType = TExtendedNode::DisplayTypeCode(GetAttributeText(nested, QStringLiteral("displayType")));
    child->hasChildren = GetAttributeText(nested, QStringLiteral("hasChildren")) == QLatin1String("yes");
    child->useInDBDiff = GetAttributeText(nested, QStringLiteral("useInDBDiff")) == QLatin1String("yes");
    child->parent = node;
    // The chosen row is not known yet, so the placeholder is bound in place of its value. With tag
    // "1" and a type quoted by single quotes the query then holds '::DATA::001'. No other keyword
    // is given a value here, so a second-level query can depend only on its parent's.
    TBindValues values;
    values.insert(kParentValue, kDataMarker);
    child->sql = BindParameters(FindElement(nested, QStringLiteral("sqlString"), true), values, connection);
    node->children.append(child);
}

void TDBPlugin::ClearExtendedNodes()
{
    // Each pointer leaves the list before its node is deleted. Nodes handed over by
    // TakeExtendedNodes are no longer on the list and stay untouched.
    while (!m_extendedNodes.isEmpty())
        delete m_extendedNodes.takeLast();
}

QList<TExtendedNode *> TDBPlugin::TakeExtendedNodes()
{
    QList<TExtendedNode *> taken;
    // The swap moves the pointers without copying a node and leaves the member empty, so
    // processExtensions can build a fresh set afterwards.
    taken.swap(m_extendedNodes);
    return taken;
}

// ---- query getters ----------------------------------------------------------------------

bool TDBPlugin::SectionSupported(const QString &section, const QString &onValue)
{
    // The comparison is exact, so "Yes" or "true" does not switch on a section that expects "yes".
    return GetAttributeText(FindElement(m_document.get(), section, true), QStringLiteral("supported")) == onValue;
}

// Asks the "view" section, while GetViewQuery checks "viewDDL"; triggers are split in the same way
// between "triggers" and "triggerDDL". A plug-in can thus declare the objects supported without
// offering the query for their text.
bool TDBPlugin::SupportsViews() { return SectionSupported(QStringLiteral("view"), QStringLiteral("yes")); }
bool TDBPlugin::SupportsStoredProcedures() { return SectionSupported(QStringLiteral("storedProcDDL"), QStringLiteral("yes")); }
bool TDBPlugin::SupportsTriggers() { return SectionSupported(QStringLiteral("triggers"), QStringLiteral("yes")); }
bool TDBPlugin::SupportsCreateTable() { return SectionSupported(QStringLiteral("createTableDDL"), QStringLiteral("yes")); }
bool TDBPlugin::SupportsCreateIndex() { return SectionSupported(QStringLiteral("createIndexDDL"), QStringLiteral("yes")); }
bool TDBPlugin::SupportsDropIndex() { return SectionSupported(QStringLiteral("dropIndexDDL"), QStringLiteral("yes")); }
// The explain section is switched on by "true", unlike the others, which use "yes".
bool TDBPlugin::SupportsExplain() { return SectionSupported(QStringLiteral("explain"), QStringLiteral("true")); }

QString TDBPlugin::GetProcedureQuery(const QString &schema, const QString &name, TDirectDB *connection, int *column,
                                     QString *postProcessor)
{
    if (!SupportsStoredProcedures())
        return QString();
    // The name is passed as the index name too, so the query may use either keyword for it. The
    // other getters for a single object do the same.
    return GetQuery(FindElement(m_document.get(), QStringLiteral("storedProcDDL"), true), schema, name, QString(), name,
                    connection, column, postProcessor);
}

QString TDBPlugin::GetViewQuery(const QString &schema, const QString &name, TDirectDB *connection, int *column,
                                QString *postProcessor)
{
    const TDOMElement *section = FindElement(m_document.get(), QStringLiteral("viewDDL"), true);
    if (GetAttributeText(section, QStringLiteral("supported")) != QLatin1String("yes"))
        return QString();
    return GetQuery(section, schema, name, QString(), name, connection, column, postProcessor);
}

QString TDBPlugin::GetTriggerQuery(const QString &schema, const QString &tableName, TDirectDB *connection,
                                   QString *postProcessor)
{
    const TDOMElement *section = FindElement(m_document.get(), QStringLiteral("triggerDDL"), true);
    if (GetAttributeText(section, QStringLiteral("supported")) != QLatin1String("yes"))
        return QString();
    return GetQuery(section, schema, tableName, QString(), tableName, connection, nullptr, postProcessor);
}

QString TDBPlugin::GetRecordCountQuery(const QString &schema, const QString &tableName, TDirectDB *connection,
                                       QString *postProcessor)
{
    // This section has no "supported" flag to check; its presence is enough.
    const TDOMElement *section = FindElement(m_document.get(), QStringLiteral("tableRecordCount"), true);
    if (!section)
        return QString();
    return GetQuery(section, schema, tableName, QString(), tableName, connection, nullptr, postProcessor);
}

QString TDBPlugin::GetCreateTableQuery(const QString &schema, const QString &tableName, TDirectDB *connection,
                                       int *column, QString *postProcessor)
{
    if (!SupportsCreateTable())
        return QString();
    return GetQuery(FindElement(m_document.get(), QStringLiteral("createTableDDL"), true), schema, tableName, QString(),
                    tableName, connection, column, postProcessor);
}

QString TDBPlugin::GetIndexDetailsQuery(const QString &schema, const QString &tableName, const QString &indexName,
                                        TDirectDB *connection, QString *postProcessor)
{
    const TDOMElement *section = FindElement(m_document.get(), QStringLiteral("indexDetails"), true);
    if (GetAttributeText(section, QStringLiteral("supported")) != QLatin1String("yes"))
        return QString();
    // Here the table is the object name and the index has its own keyword, so one query can bind
    // both. The drop and create getters for indexes follow the same pattern.
    return GetQuery(section, schema, tableName, QString(), indexName, connection, nullptr, postProcessor);
}

QString TDBPlugin::GetDropIndexScript(const QString &schema, const QString &tableName, const QString &indexName,
                                      TDirectDB *connection, int *column, QString *postProcessor)
{
    if (!SupportsDropIndex())
        return QString();
    return GetQuery(FindElement(m_document.get(), QStringLiteral("dropIndexDDL"), true), schema, tableName, QString(),
                    indexName, connection, column, postProcessor);
}

QString TDBPlugin::GetCreateIndexQuery(const QString &schema, const QString &tableName, const QString &indexName,
                                       TDirectDB *connection, bool run, QString *postProcessor)
{
    if (!SupportsCreateIndex())
        return QString();
    // No column is asked for, so a colnum in the plug-in has no effect on this query: when it is
    // run, the first column is read.
    const QString sql = GetQuery(FindElement(m_document.get(), QStringLiteral("createIndexDDL"), true), schema,
                                 tableName, QString(), indexName, connection, nullptr, postProcessor);
    if (!run)
        return sql;
    QStringList lines;
    RunQueryForColumn(connection, sql, &lines, 1, false);
    QString text;
    // Every value gets a line end, the last one included. When no value was read the text is
    // empty.
    for (const QString &line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    return text;
}

// For the built-in kinds the first entry of that type is returned and `name` is ignored. Only
// "WT_CUSTOM" entries are told apart by name, as a plug-in may have several of them. An entry
// without a type is never returned.
TDOMElement *TDBPlugin::FindSearchEntry(const QString &kind, const QString &name)
{
    const TDOMElement *search = FindElement(m_document.get(), QStringLiteral("dbSearch"), true);
    if (!search)
        return nullptr;
    for (int i = 0; i < search->childNodes.Count(); ++i) {
        TDOMNode *entry = search->childNodes.Item(i);
        if (!entry->IsElement())
            continue;
        const QString type = GetAttributeText(entry, QStringLiteral("type"));
        if (type.isEmpty() || type != kind)
            continue;
        if (kind == QLatin1String("WT_CUSTOM") && GetAttributeText(entry, QStringLiteral("name")) != name)
            continue;
        return static_cast<TDOMElement *>(entry);
    }
    return nullptr;
}

QString TDBPlugin::GetSearchQuery(TDirectDB *connection, const QString &kind, const QString &namePattern,
                                  const QString &schemaPattern)
{
    // The name is left empty because the built-in kinds do not need it. For "WT_CUSTOM" only an
    // entry whose name reads as empty would match.
    const TDOMElement *entry = FindSearchEntry(kind, QString());
    const TDOMElement *section = FindElement(entry, QStringLiteral("searchQuery"), false);
    if (!section)
        return QString();
    // The patterns are bound like object names, quoted and escaped. The name pattern also serves
    // as the index name, so a search for indexes may use either keyword.
    return GetQuery(section, schemaPattern, namePattern, QString(), namePattern, connection, nullptr, nullptr);
}

QString TDBPlugin::GetUserCommentQuery(TDirectDB *connection)
{
    const TDOMElement *section = FindElement(m_document.get(), QStringLiteral("CTSForUserComment"), true);
    if (!section)
        return QString();
    // No object names are supplied, so this query has to work without them.
    return GetQuery(section, QString(), QString(), QString(), QString(), connection, nullptr, nullptr);
}

// ---- texts that are run -----------------------------------------------------------------

namespace {
// Returned in place of an object's source when there is no query to run. It starts with "--", so
// it stays an SQL comment if it ends up in a script.
const QString kNotSupported = QStringLiteral("-- Either this feature is not supported by the backend database or an "
                                             "error occurred in parsing the XML plugin file.");
} // namespace

QString TDBPlugin::GetProcedureText(const QString &name, TDirectDB *connection)
{
    // Without owners, or without a connection, a dot is part of the name and the text is passed on
    // whole.
    const bool schemaTerm = connection && connection->hasSchemaTerm;
    return GetProcedureText(schemaTerm ? GetOwnerPrefix(name) : QString(), schemaTerm ? StripOwnerPrefix(name) : name,
                            connection);
}

QString TDBPlugin::GetProcedureText(const QString &schema, const QString &name, TDirectDB *connection)
{
    QString object = name;
    // Some drivers list procedures with a group number, as in "get_orders;1", which is not part of
    // the name the query must match. Only these two endings are removed; a name ending in ";2"
    // stays as it is.
    if (object.endsWith(QLatin1String(";1")) || object.endsWith(QLatin1String(";0")))
        object.chop(2);
    int column = 1;
    QString postProcessor;
    const QString sql = GetProcedureQuery(schema, object, connection, &column, &postProcessor);
    // An empty query means not supported or not bindable and gives the notice. A query that ran
    // but returned no line gives an empty text below, so the caller can tell the two apart.
    if (sql.trimmed().isEmpty())
        return kNotSupported;
    QStringList lines;
    // Post-processor "3" is handled here and not in PostProcess: the source comes in pieces that
    // may break in mid-line, so the values are joined without line ends. For the other kinds each
    // value is a line of its own.
    RunQueryForColumn(connection, sql, &lines, column, postProcessor == QLatin1String("3"));
    if (lines.isEmpty())
        return QString();
    return PostProcess(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), postProcessor);
}

QString TDBPlugin::GetViewText(const QString &name, TDirectDB *connection)
{
    const bool schemaTerm = connection && connection->hasSchemaTerm;
    return GetViewText(schemaTerm ? GetOwnerPrefix(name) : QString(), schemaTerm ? StripOwnerPrefix(name) : name,
                       connection);
}

QString TDBPlugin::GetViewText(const QString &schema, const QString &object, TDirectDB *connection)
{
    int column = 1;
    QString postProcessor;
    const QString sql = GetViewQuery(schema, object, connection, &column, &postProcessor);
    if (sql.trimmed().isEmpty())
        return kNotSupported;
    QStringList lines;
    RunQueryForColumn(connection, sql, &lines, column, postProcessor == QLatin1String("3"));
    if (lines.isEmpty())
        return QString();
    return PostProcess(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), postProcessor);
}

// Runs the statements one after another on the connection and reads every row of every result set.
// A statement that fails is logged and makes the result false, but the following ones still run,
// so the list may hold values even then. A false result from the first check leaves the list
// untouched.
bool TDBPlugin::RunQueryForColumn(TDirectDB *connection, const QString &sql, QStringList *list, int column,
                                  bool concatenate)
{
    if (!connection || !connection->connected || !list)
        return false;
    // Variables are replaced in the whole text before it is cut, so a replacement may itself
    // contain several statements.
    TStatementCutter cutter(Replacer() ? Replacer()(connection, this, sql) : sql, true, true, false);
    QString running;
    bool allRan = true;
    QString statement;
    while (cutter.NextNonBlank(&statement)) {
        if (!connection->ExecDirect(statement)) {
            DebugLog(QStringLiteral("Error: Unable to run SQL query. ") + connection->GetErrorListText(false)
                     + QStringLiteral("\r\nSQL String is\r\n") + statement);
            allRan = false;
            continue;
        }
        // The values of one statement count only when every one could be read.
        QStringList values;
        // Turned off by the first unreadable value, which ends the row loop and the result-set
        // loop together. The values read so far from this statement are then dropped.
        bool readAll = true;
        bool tooMany = false;
        for (int set = 0; readAll; ++set) {
            // Result sets with too few columns are passed over, not treated as errors; a statement
            // that returns no rows at all is the usual case.
            if (connection->GetResultColumnCount() >= column) {
                while (connection->Fetch()) {
                    bool ok = true;
                    const QString value = connection->GetDataAsWideText(column, kMaxValueLength, QString(), &ok);
                    if (!ok) {
                        readAll = false;
                        break;
                    }
                    values << value;
                }
            }
            int status = 0;
            // The driver may move to the next result set only after the rows of this one are read.
            // After a read error it is not asked at all.
            if (!readAll || !connection->MoreResults(&status))
                break;
            // Checked only after the driver has reported a further set, so a statement with
            // exactly the permitted number ends at the break above and keeps its values.
            if (set + 1 == kMaxResultSets) {
                tooMany = true;
                break;
            }
        }
        // Every way out of the loop leads here, so the statement is closed before the next one
        // runs on the same connection.
        connection->CloseStatement();
        if (tooMany) {
            // A part of the values would pass for all of them.
            DebugLog(QStringLiteral("Error: The SQL query returns more than %1 result sets, more than are read; none "
                                    "of its values is taken.\r\nSQL String is\r\n")
                         .arg(kMaxResultSets)
                     + statement);
            allRan = false;
            continue;
        }
        if (!readAll) {
            DebugLog(QStringLiteral("Error: Unable to read a value of the SQL query. ")
                     + connection->GetErrorListText(false) + QStringLiteral("\r\nSQL String is\r\n") + statement);
            allRan = false;
            continue;
        }
        if (concatenate)
            running += values.join(QString());
        else
            *list << values;
    }
    // When concatenating, the list is replaced by exactly one entry, which is empty if nothing was
    // read. Otherwise new values are added behind what the list already held.
    if (concatenate) {
        list->clear();
        list->append(running);
    }
    return allRan;
}

// Tidies a generated script: "1" puts the lines together with line ends, "2" without them, and
// other kinds return the text as it came. Commas at the start of a line move to the end of the
// line before it.
QString TDBPlugin::PostProcess(const QString &text, const QString &postProcessor)
{
    const QString kind = postProcessor.trimmed();
    if (kind.isEmpty() || (postProcessor != QLatin1String("1") && postProcessor != QLatin1String("2")))
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // A text that ends with a line break has no line after it.
    if (!lines.isEmpty() && lines.last().isEmpty() && text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    // Under kind "2" the rows are joined directly, so a break is found only where the text asks
    // for one with the NL marker replaced below.
    const QString separator = postProcessor == QLatin1String("1") ? QStringLiteral("\r\n") : QString();
    QString result;
    bool commaPending = false;
    // Runs from the last line up, because a leading comma belongs to a line that comes earlier. "a
    // int" and ", b int" are read in reverse: the second becomes "  b int" and leaves a comma
    // pending, which turns the first into "a int,".
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QString line = lines.at(i);
        const QString trimmed = line.trimmed();
        // Blank lines are dropped while a comma is waiting, so it lands behind real text and not
        // on a line by itself.
        if (commaPending) {
            if (trimmed.isEmpty())
                continue;
            line += QLatin1Char(',');
            commaPending = false;
        }
        // Tested after the pending comma was placed, so a line can take one and pass on its own:
        // "a", ",b", ",c" become "a,", " b,", " c". The comma is overwritten by a blank, which
        // keeps the columns aligned.
        if (!trimmed.isEmpty() && trimmed.startsWith(QLatin1Char(','))) {
            line[line.indexOf(QLatin1Char(','))] = QLatin1Char(' ');
            commaPending = true;
        }
        result = line + separator + result;
    }
    // Done after the joining, so the line breaks the plug-in asks for survive under kind "2" and
    // are not seen by the comma handling.
    result = ReplaceAllW(result, QStringLiteral("%TabrixVar_NL%"), QStringLiteral("\r\n"), 2000);
    return ReplaceAllW(result, QStringLiteral("%TabrixVar_TAB%"), QStringLiteral("    "), 2000);
}

// ---- settings and table types ---------------------------------------------------------------

bool TDBPlugin::IsSystemSchema(const QString &owner)
{
    if (owner.isEmpty())
        return false;
    // The list is cut at every comma before escapes are read, so a pattern cannot contain a comma,
    // not even behind a backslash.
    const QStringList patterns = GetParameter(QStringLiteral("SystemSchemas")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &like : patterns) {
        QString expression;
        const QString pattern = like.trimmed();
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            // A backslash takes the next character literally: "info\_x" matches only "info_x",
            // while "info_x" also matches "infoAx". A backslash at the very end has nothing to
            // escape and stands for itself.
            if (c == QLatin1Char('\\') && i + 1 < pattern.size())
                expression += QRegularExpression::escape(QString(pattern.at(++i)));
            else if (c == QLatin1Char('%'))
                expression += QStringLiteral(".*");
            else if (c == QLatin1Char('_'))
                expression += QLatin1Char('.');
            else
                expression += QRegularExpression::escape(QString(c));
        }
        // Anchored at both ends, as LIKE is: "sys" matches "SYS" but not "sysadmin", for which the
        // list needs "sys%".
        const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                    QRegularExpression::CaseInsensitiveOption);
        if (!pattern.isEmpty() && re.match(owner).hasMatch())
            return true;
    }
    return false;
}

QString TDBPlugin::GetParameter(const QString &name)
{
    const TDOMElement *parameters = FindElement(m_document.get(), QStringLiteral("parameters"), true);
    if (!parameters)
        return QString();
    for (int i = 0; i < parameters->childNodes.Count(); ++i) {
        const TDOMNode *entry = parameters->childNodes.Item(i);
        if (!entry->IsElement() || GetAttributeText(entry, QStringLiteral("name")) != name)
            continue;
        // The first entry that has a value wins. One without a value is reported, and the search
        // goes on to later entries of the same name. An absent parameter and one set to an empty
        // value both return "".
        if (const TDOMAttr *value = FindAttribute(entry, QStringLiteral("value")))
            return value->nodeValue;
        ShowError(QStringLiteral("The value attribute of the parameter node is missing in the XML file"));
    }
    return QString();
}

// An empty result means that the type is not listed, so the caller has to supply a name to display
// itself.
QString TDBPlugin::GetFriendlyTableTypeName(const QString &realName)
{
    const TDOMElement *types = FindElement(m_document.get(), QStringLiteral("extendedTableTypes"), true);
    if (realName.isEmpty() || !types)
        return QString();
    for (int i = 0; i < types->childNodes.Count(); ++i) {
        const TDOMNode *entry = types->childNodes.Item(i);
        if (!entry->IsElement() || GetAttributeText(entry, QStringLiteral("realName")) != realName)
            continue;
        if (const TDOMAttr *friendly = FindAttribute(entry, QStringLiteral("friendlyName")))
            return friendly->nodeValue;
        ShowError(QStringLiteral("Friendly name value for ") + realName + QStringLiteral(" is missing in the XML plugin"));
    }
    return QString();
}

// The reverse lookup of GetFriendlyTableTypeName. If two types share a friendly name, the first in
// document order is returned, so these names should be unique within a plug-in.
QString TDBPlugin::GetRealTableTypeName(const QString &friendlyName)
{
    const TDOMElement *types = FindElement(m_document.get(), QStringLiteral("extendedTableTypes"), true);
    if (friendlyName.isEmpty() || !types)
        return QString();
    for (int i = 0; i < types->childNodes.Count(); ++i) {
        const TDOMNode *entry = types->childNodes.Item(i);
        if (!entry->IsElement() || GetAttributeText(entry, QStringLiteral("friendlyName")) != friendlyName)
            continue;
        if (const TDOMAttr *real = FindAttribute(entry, QStringLiteral("realName")))
            return real->nodeValue;
        ShowError(QStringLiteral("Real name value for ") + friendlyName + QStringLiteral(" is missing in the XML plugin"));
    }
    return QString();
}

// Types are visible by default: one that is not listed, an empty name and a plug-in without the
// section all give true. A listed type is hidden by any "visible" value other than exactly "true".
bool TDBPlugin::IsTableTypeVisible(const QString &realName)
{
    const TDOMElement *types = FindElement(m_document.get(), QStringLiteral("extendedTableTypes"), true);
    if (realName.isEmpty() || !types)
        return true;
    for (int i = 0; i < types->childNodes.Count(); ++i) {
        const TDOMNode *entry = types->childNodes.Item(i);
        if (!entry->IsElement() || GetAttributeText(entry, QStringLiteral("realName")) != realName)
            continue;
        if (const TDOMAttr *visible = FindAttribute(entry, QStringLiteral("visible")))
            return visible->nodeValue == QLatin1String("true");
        ShowError(QStringLiteral("Visible value for ") + realName + QStringLiteral(" is missing in the XML plugin"));
    }
    return true;
}

// ---- EXPLAIN ----------------------------------------------------------------------------------

QString TDBPlugin::ReplaceExplainMarkers(const QString &text, const QString &statement) const
{
    // The terminator is filled in before the statement, so a user's statement that happens to
    // contain the terminator's marker is left as written.
    QString result = ReplaceAllW(text, QStringLiteral("%TabrixVar_QueryTerminator%"), GlobalQueryTerminator, 1000);
    return ReplaceAllW(result, QStringLiteral("$TABRIX_QUERY_STRING"), statement, 1000);
}

// True means that the plug-in has such a section and supports EXPLAIN, even if no table was named.
// Names are added to the list without clearing it first.
bool TDBPlugin::GetExplainPrerequisiteTables(QStringList *list)
{
    const TDOMElement *tables = FindElement(m_document.get(), QStringLiteral("prereqTables4Explain"), true);
    if (!SupportsExplain() || !tables || !list)
        return false;
    for (int i = 0; i < tables->childNodes.Count(); ++i) {
        const QString name = GetElementText(tables->childNodes.Item(i));
        if (!name.isEmpty())
            list->append(name);
    }
    return true;
}

QString TDBPlugin::GetExplainPrerequisiteDDL()
{
    // The text is returned as the plug-in has it, with no markers replaced.
    return SupportsExplain() ? GetNodeText(m_document.get(), QStringLiteral("prereqDDL4Explain")) : QString();
}

QString TDBPlugin::GetExplainDeleteQuery(const QString &statement)
{
    if (!SupportsExplain())
        return QString();
    const QString text = GetNodeText(m_document.get(), QStringLiteral("explainQueryDelete"));
    // A text without the statement's marker is acceptable here, since clearing old plan rows need
    // not mention the statement.
    return text.contains(QLatin1String("$TABRIX_QUERY_STRING")) ? ReplaceExplainMarkers(text, statement) : text;
}

QString TDBPlugin::GetExplainInsertQuery(const QString &statement)
{
    if (!SupportsExplain())
        return QString();
    const QString text = GetNodeText(m_document.get(), QStringLiteral("explainQueryInsert"));
    // Unlike the delete text, this one has to carry the user's statement; without the marker there
    // would be nothing to explain, so an empty text is returned.
    if (!text.contains(QLatin1String("$TABRIX_QUERY_STRING"))) {
        DebugLog(QStringLiteral("Variable $TABRIX_QUERY_STRING not found in explainQueryInsert node. There is a "
                                "problem with the Plugin."));
        return QString();
    }
    return ReplaceExplainMarkers(text, statement);
}

QString TDBPlugin::GetExplainSelectQuery(const QString &statement, int *displayKind)
{
    const TDOMElement *element = FindElement(m_document.get(), QStringLiteral("explainQuerySelect"), true);
    if (!element)
        return QString();
    const QString display = GetAttributeText(element, QStringLiteral("displayType"));
    // For any other display type `displayKind` is not written, so the caller must set its default
    // beforehand.
    if (displayKind && display == QLatin1String("grid"))
        *displayKind = 1;
    else if (displayKind && display == QLatin1String("text"))
        *displayKind = 2;
    const QString text = GetElementText(element);
    return text.contains(QLatin1String("$TABRIX_QUERY_STRING")) ? ReplaceExplainMarkers(text, statement) : text;
}
