#include "sqltext.h"
#include "datetimeutil.h"
#include "startupsettings.h"
#include "textutil.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Lines end at CR LF, a lone CR or a lone LF; a final line break does not
// start another line.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString JoinLines(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines)
        out += line + kCrLf;
    return out;
}

// A character that can continue an identifier: a terminator found next to one
// is part of a longer word.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#')
           || c == QLatin1Char('@');
}

qsizetype FindTerminator(const QString &text, const QString &term, bool caseSensitive)
{
    return FindTerminatorWord(text, term, caseSensitive, 0);
}

template <typename Trim>
QString CutAtTerminator(QString &script, bool caseSensitive, Trim trim)
{
    if (script.isEmpty())
        return QString();
    const QString term = GlobalQueryTerminator;
    const qsizetype at = term.isEmpty() ? -1 : FindTerminator(script, term, caseSensitive);
    if (at < 0) {
        QString statement = script;
        script.clear();
        return statement;
    }
    const QString statement = trim(script.left(at));
    script = trim(script.mid(at + term.size()));
    return statement;
}

template <typename Trim>
QString CutAtTerminatorLine(QString &script, bool caseSensitive, Trim trim)
{
    if (script.isEmpty())
        return QString();
    const QString term = GlobalQueryTerminator;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QStringList lines = SplitLines(script);
    QStringList statement;
    QStringList rest;
    bool found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (found) {
            rest << line;
            continue;
        }
        if (QString::compare(trim(line), term, cs) == 0) {
            if (i == 0)
                continue; // ended the previous statement
            found = true;
            rest << line;
            continue;
        }
        statement << line;
    }
    script = found ? JoinLines(rest) : QString();
    return JoinLines(statement);
}

QString TwoDigits(int n) { return PadLeft(QString::number(n), 2, QLatin1Char('0')); }

QString DateText(const QDate &d)
{
    return QString::number(d.year()) + QLatin1Char('-') + TwoDigits(d.month()) + QLatin1Char('-') + TwoDigits(d.day());
}

QString TimeText(const QTime &t)
{
    return TwoDigits(t.hour()) + QLatin1Char(':') + TwoDigits(t.minute()) + QLatin1Char(':') + TwoDigits(t.second());
}

bool HasTimeOfDay(const QDateTime &value)
{
    const QTime t = value.time();
    return t.hour() != 0 || t.minute() != 0 || t.second() != 0;
}

// Text shapes that may stand inside an escape literal as they are.
const QRegularExpression &IsoDateShape()
{
    static const QRegularExpression re(QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}\\z"));
    return re;
}
const QRegularExpression &IsoTimeShape()
{
    static const QRegularExpression re(QStringLiteral("\\A\\d{2}:\\d{2}:\\d{2}\\.\\d{1,9}\\z"));
    return re;
}
const QRegularExpression &IsoTimestampShape()
{
    static const QRegularExpression re(
        QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2} \\d{1,2}:\\d{2}(:\\d{2}(\\.\\d{1,9})?)?\\z"));
    return re;
}

// The first character of a short-format pattern that is neither a letter
// nor a blank: the separator between its fields.
QChar FormatSeparator(const QString &format, QChar fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && c != QLatin1Char(' ') && c != QLatin1Char('\''))
            return c;
    return fallback;
}

int ExpandYear(int year, int digits)
{
    if (digits > 2)
        return year;
    // A two-digit year lies within fifty years of this one.
    const int now = QDate::currentDate().year();
    int full = now - now % 100 + year;
    if (full > now + 49)
        full -= 100;
    else if (full < now - 50)
        full += 100;
    return full;
}
} // namespace

// A side of the terminator that is not itself a word character (";") needs no
// boundary on that side.
qsizetype FindTerminatorWord(const QString &text, const QString &term, bool caseSensitive, qsizetype from)
{
    if (term.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool wordStart = IsWordChar(term.front());
    const bool wordEnd = IsWordChar(term.back());
    if (from < 0)
        from = 0;
    while (true) {
        const qsizetype at = text.indexOf(term, from, cs);
        if (at < 0)
            return -1;
        const qsizetype after = at + term.size();
        const bool startOk = !wordStart || at == 0 || !IsWordChar(text.at(at - 1));
        const bool endOk = !wordEnd || after >= text.size() || !IsWordChar(text.at(after));
        if (startOk && endOk)
            return at;
        from = at + 1;
    }
}

QString BlankBlockComments(const QString &text)
{
    enum State { Normal, Slash, Block, Star };
    QString out = text;
    State state = Normal;
    const QChar blank = QLatin1Char(' ');
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const bool lineChar = c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
        switch (state) {
        case Normal:
            if (c == QLatin1Char('/'))
                state = Slash;
            break;
        case Slash:
            if (c == QLatin1Char('*')) {
                out[i] = blank;
                out[i - 1] = blank;
                state = Block;
            } else if (c != QLatin1Char('/')) {
                state = Normal;
            }
            break;
        case Block:
            if (lineChar)
                break;
            if (c == QLatin1Char('*'))
                state = Star;
            out[i] = blank;
            break;
        case Star:
            if (lineChar) {
                state = Block;
                break;
            }
            if (c == QLatin1Char('/'))
                state = Normal;
            else if (c != QLatin1Char('*'))
                state = Block;
            out[i] = blank;
            break;
        }
    }
    return out;
}

QString BlankLineComments(const QString &text, const QString &marker)
{
    QStringList lines = SplitLines(text);
    if (!marker.isEmpty()) {
        for (QString &line : lines) {
            const qsizetype at = line.indexOf(marker);
            if (at >= 0)
                line.replace(at, line.size() - at, QString(line.size() - at, QLatin1Char(' ')));
        }
    }
    return JoinLines(lines);
}

QString StripSqlComments(const QString &text)
{
    return BlankLineComments(BlankBlockComments(text), QStringLiteral("--"));
}

QString RemoveBlockComments(const QString &text)
{
    QString out = text;
    while (true) {
        const qsizetype open = out.indexOf(QLatin1String("/*"));
        if (open < 0)
            return out;
        const qsizetype close = out.indexOf(QLatin1String("*/"), open + 1);
        if (close < 0)
            return out.left(open);
        out.remove(open, close + 2 - open);
    }
}

QString CutLinesAtMarker(const QString &text, const QString &marker)
{
    QStringList lines = SplitLines(text);
    if (!marker.isEmpty()) {
        for (QString &line : lines) {
            const qsizetype at = line.indexOf(marker);
            if (at >= 0)
                line.truncate(at);
        }
    }
    return JoinLines(lines);
}

QString RemoveSqlComments(const QString &text)
{
    return CutLinesAtMarker(RemoveBlockComments(text), QStringLiteral("--"));
}

QString CutFirstStatement(QString &script, bool caseSensitive)
{
    return CutAtTerminator(script, caseSensitive, TrimControl);
}

QString CutFirstStatementW(QString &script, bool caseSensitive)
{
    return CutAtTerminator(script, caseSensitive, TrimW);
}

QString CutFirstStatementByLine(QString &script, bool caseSensitive)
{
    return CutAtTerminatorLine(script, caseSensitive, TrimControl);
}

QString CutFirstStatementByLineW(QString &script, bool caseSensitive)
{
    return CutAtTerminatorLine(script, caseSensitive, TrimW);
}

QString GetOwnerPrefix(const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

QString StripOwnerPrefix(const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

QString StripOdbcMessagePrefix(const QString &message)
{
    const QString text = TrimControl(message);
    if (text.isEmpty() || text.front() != QLatin1Char('['))
        return text;
    bool inTag = true;
    int tagLength = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inTag) {
            if (c == QLatin1Char('['))
                return text; // "[" inside a tag
            if (c == QLatin1Char(']')) {
                if (tagLength == 0)
                    return text; // empty tag
                inTag = false;
            } else {
                ++tagLength;
            }
        } else if (c == QLatin1Char('[')) {
            inTag = true;
            tagLength = 0;
        } else {
            return text.mid(i);
        }
    }
    return text; // nothing but tags, or an unclosed tag
}

QString DoubleSingleQuotes(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QDateTime ReadRegionalDateTime(const QString &text, const QLocale &locale)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return QDateTime();
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    const QChar dateSep = FormatSeparator(dateFormat, QLatin1Char('/'));
    const QChar timeSep = FormatSeparator(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));

    const QString ds = QRegularExpression::escape(QString(dateSep));
    const QString ts = QRegularExpression::escape(QString(timeSep));
    QString ampm = QStringLiteral("AM|PM");
    for (const QString &word : {locale.amText(), locale.pmText()})
        if (!word.isEmpty())
            ampm += QLatin1Char('|') + QRegularExpression::escape(word);
    const QString datePattern = QStringLiteral("(\\d{1,4})%1(\\d{1,4})%1(\\d{1,4})").arg(ds);
    const QString timePattern = QStringLiteral("(\\d{1,2})%1(\\d{1,2})(?:%1(\\d{1,2}))?(?:\\s*(%2))?").arg(ts, ampm);
    // Either a date, optionally followed by blanks and a time, or a time alone.
    const QRegularExpression dateRe(QStringLiteral("\\A%1(?:\\s+%2)?\\z").arg(datePattern, timePattern),
                                    QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression timeRe(QStringLiteral("\\A()()()%1\\z").arg(timePattern),
                                    QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = dateRe.match(s);
    if (!m.hasMatch())
        m = timeRe.match(s);
    if (!m.hasMatch())
        return QDateTime();
    const bool hasDate = m.capturedLength(1) > 0;
    const bool hasTime = m.capturedLength(4) > 0;

    QDate date = DayZero().date();
    if (hasDate) {
        // The order of day, month and year follows the short date format.
        const qsizetype yPos = dateFormat.indexOf(QLatin1Char('y'));
        const qsizetype mPos = dateFormat.indexOf(QLatin1Char('M'));
        const qsizetype dPos = dateFormat.indexOf(QLatin1Char('d'));
        QList<QPair<qsizetype, int>> order = {{yPos, 0}, {mPos, 1}, {dPos, 2}};
        std::sort(order.begin(), order.end());
        int fields[3] = {};
        int yearDigits = 4;
        for (int i = 0; i < 3; ++i) {
            const QString part = m.captured(1 + i);
            fields[order.at(i).second] = part.toInt();
            if (order.at(i).second == 0)
                yearDigits = int(part.size());
        }
        date = QDate(ExpandYear(fields[0], yearDigits), fields[1], fields[2]);
        if (!date.isValid())
            return QDateTime();
    }
    QTime time(0, 0);
    if (hasTime) {
        int hour = m.captured(4).toInt();
        const int minute = m.captured(5).toInt();
        const int second = m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0;
        const QString marker = m.captured(7);
        if (!marker.isEmpty()) {
            const bool pm = marker.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0
                            || (!locale.pmText().isEmpty() && marker.compare(locale.pmText(), Qt::CaseInsensitive) == 0);
            if (hour < 1 || hour > 12)
                return QDateTime();
            hour = hour % 12 + (pm ? 12 : 0);
        }
        time = QTime(hour, minute, second);
        if (!time.isValid())
            return QDateTime();
    }
    return QDateTime(date, time);
}

QString DateTimeToOdbcEscapeEx(const QDateTime &value, int mode)
{
    if (!HasTimeOfDay(value) || mode == 1)
        return QStringLiteral("{d '") + DateText(value.date()) + QStringLiteral("'}");
    if (mode == 2)
        return QStringLiteral("{t '") + TimeText(value.time()) + QStringLiteral("'}");
    return QStringLiteral("{ts '") + DateText(value.date()) + QLatin1Char(' ') + TimeText(value.time())
           + QStringLiteral("'}");
}

QString DateTimeToOdbcEscape(const QDateTime &value) { return DateTimeToOdbcEscapeEx(value, 0); }

QString DateTimeToIsoText(const QDateTime &value)
{
    if (!HasTimeOfDay(value))
        return DateText(value.date());
    return DateText(value.date()) + QLatin1Char(' ') + TimeText(value.time());
}

QString TextToOdbcEscapeEx(const QString &text, int mode)
{
    const QDateTime value = ReadRegionalDateTime(text);
    // 4 September 1565, midnight, has always stood for "not a date".
    static const QDateTime unreadable(QDate(1565, 9, 4), QTime(0, 0));
    if (value.isValid() && value != unreadable)
        return DateTimeToOdbcEscapeEx(value, mode);
    if (IsoDateShape().match(text).hasMatch())
        return QStringLiteral("{d '") + text + QStringLiteral("'}");
    if (IsoTimeShape().match(text).hasMatch())
        return QStringLiteral("{t '") + text + QStringLiteral("'}");
    if (IsoTimestampShape().match(text).hasMatch())
        return QStringLiteral("{ts '") + text + QStringLiteral("'}");
    return QLatin1Char('\'') + DoubleSingleQuotes(text) + QLatin1Char('\'');
}

QString TextToOdbcEscape(const QString &text) { return TextToOdbcEscapeEx(text, 0); }
