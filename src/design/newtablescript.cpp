/*
 * Turns the rows of a table-design grid into a CREATE TABLE statement. BuildNewTableScript walks
 * the rows, looks up each data type with FindTypeInfo and passes typed defaults through
 * DefaultValueSql, which decides between SQL and plain text. NewTableMissingText makes the same
 * checks in the same order, so its message names the cell that stops the build.
 * SplitTypedTableName works on the typed table name alone and gives the owner and name to look for
 * in the catalog. The functions share no state; results depend on the arguments.
 */
#include "design/newtablescript.h"

#include "app/debuglog.h"

#include <QRegularExpression>

#include <sqlext.h>

namespace {
bool isBlankOrControl(QChar c)
{
    // Takes in the space, tab, CR and LF; a no-break space (160) counts as text.
    return c.unicode() <= 32;
}

// One part of a typed name: a quoted part without its quotes, else folded.
QString namePart(const QString &part, quint16 identifierCase, const QString &quote)
{
    const QString p = part.trimmed();
    // The size test keeps a lone quote character from serving as both the opening and the closing
    // one. With " as the quote, "a""b" gives a"b.
    if (!quote.trimmed().isEmpty() && p.size() >= 2 && p.startsWith(quote) && p.endsWith(quote)) {
        QString inner = p.mid(quote.size(), p.size() - 2 * quote.size());
        return inner.replace(quote + quote, quote);
    }
    // The remaining cases, such as SQL_IC_MIXED and SQL_IC_SENSITIVE, keep the letters as typed.
    switch (identifierCase) {
    case SQL_IC_UPPER: return p.toUpper();
    case SQL_IC_LOWER: return p.toLower();
    default: return p;
    }
}
} // namespace

QString TNewTableScript::Text() const
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

bool IsBlankCell(const QString &text)
{
    // An empty string runs no pass and counts as blank.
    for (const QChar c : text) {
        if (!isBlankOrControl(c))
            return false;
    }
    return true;
}

// The result points into `types`, so it holds as long as that list lives unchanged.
const TSQLTypeInfo *FindTypeInfo(const QList<TSQLTypeInfo> &types, const QString &name)
{
    for (const TSQLTypeInfo &t : types) {
        if (t.typeName == name)
            return &t;
    }
    return nullptr;
}

bool TypeTakesLength(const TSQLTypeInfo &type)
{
    return type.createParams.toLower().contains(QStringLiteral("leng"));
}

bool TypeTakesPrecision(const TSQLTypeInfo &type)
{
    return type.createParams.toLower().contains(QStringLiteral("prec"));
}

bool TableNameTypedQuoted(const QString &typed, const QString &identifierQuote)
{
    const QString q = identifierQuote.trimmed();
    // An empty quote must stop here: startsWith("") is true for any text.
    if (q.isEmpty())
        return false;
    const QString text = typed.trimmed();
    return text.startsWith(q) || text.contains(QLatin1Char('.') + q);
}

namespace {
// True when the parentheses and single quotes of `text` pair up.
bool Balanced(const QString &text)
{
    int depth = 0;
    bool inQuotes = false;
    // A doubled quote inside a literal flips inQuotes twice and so leaves it as it was. The
    // decrement sits in the last condition: every closing parenthesis outside quotes lowers depth,
    // and one without an opening partner ends the test, so ")(" fails although its counts match.
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            inQuotes = !inQuotes;
        else if (!inQuotes && c == QLatin1Char('('))
            ++depth;
        else if (!inQuotes && c == QLatin1Char(')') && --depth < 0)
            return false;
    }
    return depth == 0 && !inQuotes;
}

// A function call ("now()", "datetime('now')"), perhaps cast.
bool IsCall(const QString &text)
{
    static const QRegularExpression call(QStringLiteral("^[A-Za-z_][\\w.]*\\s*\\(.*\\)(\\s*::\\s*\\w[\\w ]*)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // The greedy pattern alone would take "f(a))" as a call; Balanced turns it down, and
    // DefaultValueSql then writes it as a literal.
    return call.match(text).hasMatch() && Balanced(text);
}

bool IsExpression(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    // One leading letter is allowed, as in N'abc', and inner quotes must be doubled: 'it''s'
    // matches, 'it's' does not.
    static const QRegularExpression literal(QStringLiteral("^[A-Za-z]?'([^']|'')*'(\\s*::\\s*\\w[\\w ]*)?$"));
    static const QRegularExpression call(QStringLiteral("^[A-Za-z_][\\w.]*\\s*\\(.*\\)(\\s*::\\s*\\w[\\w ]*)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QStringList keywords{
        QStringLiteral("null"),           QStringLiteral("true"),          QStringLiteral("false"),
        QStringLiteral("current_timestamp"), QStringLiteral("current_date"), QStringLiteral("current_time"),
        QStringLiteral("localtime"),      QStringLiteral("localtimestamp"), QStringLiteral("current_user"),
        QStringLiteral("session_user"),   QStringLiteral("system_user"),   QStringLiteral("current_role"),
        QStringLiteral("user"),           QStringLiteral("sysdate"),       QStringLiteral("systimestamp"),
    };
    if (number.match(text).hasMatch() || literal.match(text).hasMatch())
        return true;
    // The whole text has to be the keyword, in any letter case: "User" is written as typed,
    // "User1" becomes a literal.
    if (keywords.contains(text.toLower()))
        return true;
    if ((call.match(text).hasMatch() || (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))))
        && Balanced(text))
        return true;
    return false;
}
} // namespace

QString DefaultValueSql(const QString &typed, const TSQLTypeInfo &type, bool expressionsInParentheses)
{
    const QString text = typed.trimmed();
    if (IsExpression(text)) {
        // A text already in parentheses is not wrapped twice, because IsCall wants a letter or
        // underscore first.
        if (expressionsInParentheses && IsCall(text))
            return QLatin1Char('(') + text + QLatin1Char(')');
        return text;
    }
    // Both quotes must be there, or both are replaced, so a literal does not open with the type's
    // quote and close with another.
    const bool ownQuotes = !IsBlankCell(type.literalPrefix) && !IsBlankCell(type.literalSuffix);
    const QString prefix = ownQuotes ? type.literalPrefix : QStringLiteral("'");
    const QString suffix = ownQuotes ? type.literalSuffix : QStringLiteral("'");
    // Taken from `typed`, not the trimmed text, so outer blanks stay part of the value. O'Neil
    // becomes 'O''Neil'.
    QString inner = typed;
    inner.replace(suffix, suffix + suffix);
    return prefix + inner + suffix;
}

TNewTableScript BuildNewTableScript(const QString &tableName, const QList<TNewTableRow> &rows,
                                    const QList<TSQLTypeInfo> &types,
                                    const std::function<QString(const QString &)> &quote,
                                    const QString &identifierQuote, bool expressionDefaultsInParentheses)
{
    TNewTableScript script;
    if (IsBlankCell(tableName)) {
        script.outcome = TNewTableScript::Outcome::NameEmpty;
        script.statusText = QStringLiteral("Table Name is empty. Cannot proceed");
        return script;
    }
    const QString name = tableName.trimmed();
    script.lines << QStringLiteral("create table ")
                        + (TableNameTypedQuoted(name, identifierQuote) ? name : quote(name)) + QStringLiteral("(");
    int columns = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const TNewTableRow &row = rows[r];
        // The first blank field name ends the table; filled rows below the gap are left out.
        if (IsBlankCell(row[ntcFieldName]))
            break;
        if (IsBlankCell(row[ntcDataType])) {
            script.outcome = TNewTableScript::Outcome::MissingType;
            // Drops the opening line and the columns written so far, so that no half statement is
            // handed back.
            script.lines.clear();
            return script;
        }
        const TSQLTypeInfo *type = FindTypeInfo(types, row[ntcDataType]);
        if (!type) {
            DebugLog(QStringLiteral("GetDataTypeStruct returned null"));
            script.outcome = TNewTableScript::Outcome::UnknownType;
            script.lines.clear();
            return script;
        }
        QString line = QStringLiteral("\t") + quote(row[ntcFieldName]) + QStringLiteral("\t") + row[ntcDataType];
        // The size wins over precision and scale: size 10 gives "(10)". Without a size, precision
        // 10 and scale 2 give "(10, 2)", but just one of the two gives nothing.
        if (!IsBlankCell(row[ntcSize])) {
            line += QStringLiteral("(") + row[ntcSize] + QStringLiteral(")");
        } else if (!IsBlankCell(row[ntcPrecision]) && !IsBlankCell(row[ntcScale]) && !TypeTakesLength(*type)) {
            line += QStringLiteral("(") + row[ntcPrecision] + QStringLiteral(", ") + row[ntcScale] + QStringLiteral(")");
        }
        if (!IsBlankCell(row[ntcDefault]))
            line += QStringLiteral(" default ")
                    + DefaultValueSql(row[ntcDefault], *type, expressionDefaultsInParentheses);
        // Only the list's two choices are written; other text names no
        // NULL rule.
        const QString nullRule = row[ntcNull].trimmed().toLower();
        if (nullRule == QLatin1String("null") || nullRule == QLatin1String("not null"))
            line += QStringLiteral(" ") + nullRule;
        // The same test that ends the loop on the next row, so the last column gets no comma
        // before the closing parenthesis.
        if (r + 1 < rows.size() && !IsBlankCell(rows[r + 1][ntcFieldName]))
            line += QStringLiteral(",");
        script.lines << line;
        ++columns;
    }
    script.lines << QStringLiteral(")");
    // Without a named row the outcome is still Built and the lines hold just the opening and the
    // closing; this flag tells that apart.
    script.complete = columns > 0;
    return script;
}

QString NewTableMissingText(const QString &tableName, const QList<TNewTableRow> &rows,
                            const QList<TSQLTypeInfo> &types)
{
    if (IsBlankCell(tableName))
        return QStringLiteral("Type the table name in \"Table Name\".");
    int named = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const TNewTableRow &row = rows[r];
        if (IsBlankCell(row[ntcFieldName]))
            break;
        ++named;
        const QString column = row[ntcFieldName].trimmed();
        if (IsBlankCell(row[ntcDataType]))
            return QStringLiteral("Row %1 (%2) has no \"Data Type\".").arg(r + 1).arg(column);
        // The two-argument arg() fills %2 and %3 in one pass, so a "%3" inside a column name is
        // not replaced by the type.
        if (!FindTypeInfo(types, row[ntcDataType]))
            return QStringLiteral("Row %1 (%2): the \"Data Type\" %3 is not one of the types the driver reports.")
                .arg(r + 1)
                .arg(column, row[ntcDataType]);
    }
    if (named == 0)
        return QStringLiteral("Type at least one column in \"Field Name\", from the first row on.");
    return QString();
}

void SplitTypedTableName(const QString &typed, bool hasSchemaTerm, quint16 identifierCase, const QString &quote,
                         QString *owner, QString *name)
{
    // Cleared first, so a name without a dot comes back with an empty owner.
    owner->clear();
    const QString text = typed.trimmed();
    int dot = -1;
    // Without a schema term the dot belongs to the name, and the whole text goes through namePart
    // once.
    if (hasSchemaTerm) {
        bool inQuotes = false;
        const QString q = quote.trimmed();
        for (int i = 0; i < text.size(); ++i) {
            // Dots between quotes do not split. With SQL_IC_UPPER, "my.db".Orders gives the owner
            // my.db, taken literally, and the name ORDERS. The index skips the rest of a longer
            // quote text.
            if (!q.isEmpty() && text.mid(i, q.size()) == q) {
                inQuotes = !inQuotes;
                i += q.size() - 1;
            } else if (!inQuotes && text.at(i) == QLatin1Char('.')) {
                dot = i;
                break;
            }
        }
    }
    if (dot < 0) {
        *name = namePart(text, identifierCase, quote);
        return;
    }
    *owner = namePart(text.left(dot), identifierCase, quote);
    *name = namePart(text.mid(dot + 1), identifierCase, quote);
}
