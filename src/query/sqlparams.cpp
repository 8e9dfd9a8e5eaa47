#include "query/sqlparams.h"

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

bool IsQuoteChar(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`');
}

// Ends a value: after one of these the prefix is a cast ("3.5::float8",
// "'x'::text", "name::int", "(a + b)::numeric"), not a marker.
bool EndsValue(QChar c, bool closingQuote)
{
    if (c.isLetterOrNumber() || c == QLatin1Char('_'))
        return true;
    if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
        return true;
    return closingQuote;
}

// One walk over a script calling `onMarker(at, nameStart, nameEnd)` for each
// parameter marker, in order. A marker stands where a value starts: the prefix
// right after a letter, digit, "_", closing bracket or closing quote is a cast
// and stays in the text. Quotes are followed to tell a closing quote from an
// opening one; quote characters inside comments do not count (comments as
// StripSqlComments sees them: "/* ... */" first, then "--" to the line end).
// Markers inside comments and quoted texts are reported like any other.
template <typename F>
void ForEachMarker(QStringView text, QStringView prefix, F onMarker)
{
    if (prefix.isEmpty())
        return;
    const qsizetype n = text.size();
    QChar openQuote;           // the quote of the quoted text being read, null outside one
    qsizetype commentEnd = -1; // the first position after the comment being read
    qsizetype nameEnd = -1;    // the first position after the last marker's name
    bool lastWasClosingQuote = false;
    qsizetype i = 0;
    while (i < n) {
        if (i >= commentEnd) {
            const QStringView rest = text.mid(i);
            if (rest.startsWith(u"/*")) {
                const qsizetype close = text.indexOf(u"*/", i + 2);
                commentEnd = close < 0 ? n : close + 2;
            } else if (rest.startsWith(u"--")) {
                // A "/*" on the rest of the line opens a block comment that may
                // run over later lines.
                qsizetype lineEnd = i + 2;
                while (lineEnd < n && text.at(lineEnd) != QLatin1Char('\n') && text.at(lineEnd) != QLatin1Char('\r'))
                    ++lineEnd;
                const qsizetype block = text.mid(i + 2, lineEnd - i - 2).indexOf(u"/*");
                commentEnd = block < 0 ? lineEnd : i + 2 + block;
            }
        }
        if (text.mid(i).startsWith(prefix)) {
            const bool cast = i > 0 && EndsValue(text.at(i - 1), lastWasClosingQuote);
            const qsizetype start = i + prefix.size();
            if (cast) {
                // The cast's own prefix is stepped over, so ":::" reads as one prefix.
                lastWasClosingQuote = false;
                i = start;
                continue;
            }
            qsizetype end = start;
            while (end < n && TSQLParamList::IsNameChar(text.at(end)))
                ++end;
            onMarker(i, start, end);
            // Scanning goes on right after the prefix (a prefix of name
            // characters may stand inside a name); the name's own characters
            // are no quotes.
            nameEnd = end;
            lastWasClosingQuote = false;
            i = start;
            continue;
        }
        const QChar c = text.at(i);
        lastWasClosingQuote = false;
        if (i >= commentEnd && i >= nameEnd && IsQuoteChar(c)) {
            if (openQuote.isNull()) {
                openQuote = c;
            } else if (c == openQuote) {
                openQuote = QChar();
                lastWasClosingQuote = true;
            }
        }
        ++i;
    }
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
    // Names seen so far, to their records: one look-up per marker however many
    // markers and names the script holds.
    QHash<QString, qsizetype> byName;
    byName.reserve(m_params.size());
    for (qsizetype i = 0; i < m_params.size(); ++i)
        byName.insert(m_params.at(i).name, i); // names are unique in the list
    int count = 0;
    ForEachMarker(text, prefix, [&](qsizetype, qsizetype start, qsizetype end) {
        const QString name = text.mid(start, end - start);
        const auto it = byName.constFind(name);
        if (it != byName.constEnd()) {
            m_params[it.value()].used = true;
        } else {
            byName.insert(name, m_params.size());
            m_params.append(TSQLParam{name, QString(), -1, true});
        }
        ++count;
    });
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
    // searched for markers again. Casts stay as they are.
    const QString &source = *text;
    QString result;
    result.reserve(source.size());
    qsizetype from = 0;
    ForEachMarker(source, prefix, [&](qsizetype at, qsizetype start, qsizetype end) {
        if (at < from)
            return; // inside the name of a marker already replaced
        const auto it = replacements.constFind(source.mid(start, end - start));
        if (it == replacements.constEnd())
            return;
        result += QStringView(source).mid(from, at - from);
        result += it.value();
        from = end;
    });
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
