#include "sqlparams.h"

#include "app/sqltext.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {
// Blanks between an entry's visible text and its literal prefix, so that the
// prefix lies beyond the visible width of the list.
constexpr int kEntryPadding = 68;
constexpr int kQuoteLength = 8;
// Short texts are only tested for numbers; from this length on a date is tried first.
constexpr int kDateGuessLength = 7;

int FirstEntryWith(const QStringList &entries, const QString &start)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).startsWith(start, Qt::CaseSensitive))
            return int(i);
    }
    return -1;
}

// A whole number exactly as its decimal form would be written.
bool ReadsAsWholeNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    int value = trimmed.toInt(&ok);
    if (!ok)
        value = -9999;
    return trimmed == QString::number(value);
}

QString ParamQuestion(const char *what, const QString &name)
{
    return QStringLiteral("You did not specify ") + QLatin1String(what) + QStringLiteral(" for parameter: '") + name
           + QStringLiteral("'. Do you wish to continue?");
}
} // namespace

bool TSQLParamList::IsNameChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 45 && u <= 57) || (u >= 65 && u <= 90) || (u >= 95 && u <= 122);
}

void TSQLParamList::ClearUsed()
{
    for (TSQLParam &p : m_params)
        p.used = false;
}

TSQLParam *TSQLParamList::Find(const QString &name)
{
    for (TSQLParam &p : m_params) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

int TSQLParamList::FindParameters(const QString &text, const QString &prefix)
{
    if (prefix.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 0;
    const qsizetype n = text.size();
    while (true) {
        const qsizetype at = text.indexOf(prefix, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype start = at + prefix.size();
        qsizetype end = start;
        while (end < n && IsNameChar(text.at(end)))
            ++end;
        const QString name = text.mid(start, end - start);
        if (TSQLParam *p = Find(name))
            p->used = true;
        else
            m_params.append(TSQLParam{name, QString(), -1, true});
        ++count;
        from = start;
    }
    return count;
}

QStringList TSQLParamList::UsedNames() const
{
    QStringList names;
    for (const TSQLParam &p : m_params) {
        if (p.used)
            names << p.name;
    }
    return names;
}

void TSQLParamList::SortDescending()
{
    std::stable_sort(m_params.begin(), m_params.end(), [](const TSQLParam &a, const TSQLParam &b) {
        return a.name.toUtf8() > b.name.toUtf8();
    });
}

bool TSQLParamList::ApplyValues(QString *text, const QString &prefix, const QStringList &dataTypes,
                                const TParamQuestions &questions)
{
    SortDescending();
    QHash<QString, QString> replacements;
    for (const TSQLParam &p : std::as_const(m_params)) {
        if (!p.used)
            continue;
        const bool noValue = p.value.trimmed().isEmpty();
        if (noValue && !questions.ask(ParamQuestion("a value", p.name)))
            return false;
        QString quote = QStringLiteral("'");
        if (p.typeIndex < 0 || p.typeIndex >= dataTypes.size()) {
            if (!questions.ask(ParamQuestion("the data type", p.name)))
                return false;
        } else {
            const QString &entry = dataTypes.at(p.typeIndex);
            quote = ParamQuoteOfEntry(entry);
            // A numeric value goes in without quotes: only a number may stand there.
            if (IsNumericParamEntry(entry) && !noValue && !IsParamNumber(p.value)) {
                questions.refuse(QStringLiteral("The value of parameter: '") + p.name
                                 + QStringLiteral("' is not a number. Enter a number or choose another data type "
                                                  "family."));
                return false;
            }
        }
        replacements.insert(p.name, QuoteParamValue(p.value, quote));
    }

    // One pass over the text: each marker is replaced by the value of its own
    // name (the longest run of name characters), and a value put in is never
    // searched for markers again.
    const QString &source = *text;
    QString result;
    result.reserve(source.size());
    const qsizetype n = source.size();
    qsizetype from = 0;
    while (!prefix.isEmpty()) {
        const qsizetype at = source.indexOf(prefix, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype start = at + prefix.size();
        qsizetype end = start;
        while (end < n && IsNameChar(source.at(end)))
            ++end;
        const auto it = replacements.constFind(source.mid(start, end - start));
        if (it == replacements.constEnd()) {
            result += QStringView(source).mid(from, start - from);
            from = start;
            continue;
        }
        result += QStringView(source).mid(from, at - from);
        result += it.value();
        from = end;
    }
    result += QStringView(source).mid(from);
    *text = result;
    return true;
}

QStringList ParamDataTypeEntries(const QList<TSQLTypeInfo> &types)
{
    const QString pad(kEntryPadding, QLatin1Char(' '));
    QStringList entries;
    auto addOnce = [&entries](const QString &entry) {
        if (!entries.contains(entry))
            entries << entry;
    };
    for (const TSQLTypeInfo &t : types) {
        if (t.searchable == 0)
            continue;
        switch (t.sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            addOnce(QStringLiteral("Character") + pad + t.literalPrefix);
            break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_BIGINT:
            addOnce(QStringLiteral("Numeric") + pad);
            break;
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
            addOnce(QStringLiteral("Date time") + pad + t.literalPrefix);
            break;
        default:
            entries << t.typeName + pad + t.literalPrefix;
            break;
        }
    }
    return entries;
}

QString ParamQuoteOfEntry(const QString &entry)
{
    return entry.right(kQuoteLength).trimmed();
}

bool IsNumericParamEntry(const QString &entry)
{
    return entry.startsWith(QLatin1String("Numeric"), Qt::CaseSensitive);
}

int GuessParamDataType(const QStringList &entries, const QString &text, int current)
{
    int pick = -1;
    if (text.size() >= kDateGuessLength && ReadRegionalDateTime(text).isValid())
        pick = FirstEntryWith(entries, QStringLiteral("Date"));
    else
        pick = FirstEntryWith(entries, ReadsAsWholeNumber(text) ? QStringLiteral("Num") : QStringLiteral("Char"));
    return pick >= 0 ? pick : current;
}

bool IsParamNumber(const QString &value)
{
    static const QRegularExpression number(
        QStringLiteral("\\A\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*\\z"));
    return number.match(value).hasMatch();
}

QString QuoteParamValue(const QString &value, const QString &quote)
{
    QString inner = value;
    for (const QChar q : {QLatin1Char('\''), QLatin1Char('"')}) {
        if (quote.contains(q))
            inner.replace(q, QString(2, q));
    }
    return quote + inner + quote;
}
