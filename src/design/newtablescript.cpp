#include "design/newtablescript.h"

#include "app/debuglog.h"

#include <sqlext.h>

namespace {
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

// One part of a typed name: a quoted part without its quotes, else folded.
QString namePart(const QString &part, quint16 identifierCase, const QString &quote)
{
    const QString p = part.trimmed();
    if (!quote.trimmed().isEmpty() && p.size() >= 2 && p.startsWith(quote) && p.endsWith(quote)) {
        QString inner = p.mid(quote.size(), p.size() - 2 * quote.size());
        return inner.replace(quote + quote, quote);
    }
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
    for (const QChar c : text) {
        if (!isBlankOrControl(c))
            return false;
    }
    return true;
}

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

TNewTableScript BuildNewTableScript(const QString &tableName, const QList<TNewTableRow> &rows,
                                    const QList<TSQLTypeInfo> &types,
                                    const std::function<QString(const QString &)> &quote)
{
    TNewTableScript script;
    if (IsBlankCell(tableName)) {
        script.outcome = TNewTableScript::Outcome::NameEmpty;
        script.statusText = QStringLiteral("Table Name is empty. Cannot proceed");
        return script;
    }
    script.lines << QStringLiteral("create table ") + tableName + QStringLiteral("(");
    int columns = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const TNewTableRow &row = rows[r];
        if (IsBlankCell(row[ntcFieldName]))
            break;
        if (IsBlankCell(row[ntcDataType])) {
            script.outcome = TNewTableScript::Outcome::MissingType;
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
        if (!IsBlankCell(row[ntcSize])) {
            line += QStringLiteral("(") + row[ntcSize] + QStringLiteral(")");
        } else if (!IsBlankCell(row[ntcPrecision]) && !IsBlankCell(row[ntcScale]) && !TypeTakesLength(*type)) {
            line += QStringLiteral("(") + row[ntcPrecision] + QStringLiteral(", ") + row[ntcScale] + QStringLiteral(")");
        }
        if (!IsBlankCell(row[ntcDefault])) {
            QString value = row[ntcDefault];
            if (!IsBlankCell(type->literalPrefix) && !value.contains(type->literalPrefix))
                value = type->literalPrefix + value + type->literalSuffix;
            line += QStringLiteral(" default ") + value;
        }
        if (!IsBlankCell(row[ntcNull]))
            line += QStringLiteral(" ") + row[ntcNull];
        if (r + 1 < rows.size() && !IsBlankCell(rows[r + 1][ntcFieldName]))
            line += QStringLiteral(",");
        script.lines << line;
        ++columns;
    }
    script.lines << QStringLiteral(")");
    script.complete = columns > 0;
    return script;
}

void SplitTypedTableName(const QString &typed, bool hasSchemaTerm, quint16 identifierCase, const QString &quote,
                         QString *owner, QString *name)
{
    owner->clear();
    const QString text = typed.trimmed();
    int dot = -1;
    if (hasSchemaTerm) {
        bool inQuotes = false;
        const QString q = quote.trimmed();
        for (int i = 0; i < text.size(); ++i) {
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
