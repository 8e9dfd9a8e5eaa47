#include "assist/wordbreaker.h"

#include "app/textutil.h"
#include "app/tokenizer.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &joinPattern()
{
    static const QRegularExpression re(QStringLiteral("(INNER[\\s]*JOIN)|(OUTER[\\s]*JOIN)|(LEFT[\\s]*JOIN)|(RIGHT[\\s]*JOIN)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString wordAt(const QStringList &words, qsizetype i)
{
    return i >= 0 && i < words.size() ? words.at(i) : QString();
}

// A CR LF pair counts as one blank in a FROM clause.
QString joinLines(const QString &clause)
{
    return ReplaceAllW(clause, QStringLiteral("\r\n"), QStringLiteral(" "), 1000);
}

// The first table of a JOIN clause, from the words around its first JOIN.
QString firstJoinTable(const QStringList &words, qsizetype j)
{
    const QString alias = wordAt(words, j - 2);
    QString table = wordAt(words, j - 3);
    if (table.toLower() == QLatin1String("as"))
        table = wordAt(words, j - 4);
    if (table.isEmpty() || table == QLatin1String("("))
        table = alias;
    return TWordBreaker::RemoveQuotes(table).trimmed();
}

QList<qsizetype> joinIndexes(const QStringList &words)
{
    QList<qsizetype> joins;
    for (qsizetype i = 0; i < words.size() && joins.size() < 32; ++i)
        if (words.at(i).toLower() == QLatin1String("join"))
            joins.append(i);
    return joins;
}

// Index of the first occurrence of `word` followed by one of `ends`, or -1.
qsizetype findWordThen(QStringView lower, QLatin1StringView word, QLatin1StringView ends)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf(word, from);
        if (at < 0)
            return -1;
        const qsizetype next = at + word.size();
        if (next < lower.size() && ends.contains(lower.at(next)))
            return at;
        from = at + 1;
    }
}

} // namespace

bool TWordBreaker::IsWordChar(QChar c)
{
    if (c.isLetterOrNumber())
        return true;
    switch (c.unicode()) {
    case '\'': case '"': case '_': case '$': case '%': case '?':
        return true;
    default:
        return false;
    }
}

QString TWordBreaker::RemoveQuotes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char('"') && c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('[')
            && c != QLatin1Char(']'))
            out.append(c);
    return out;
}

TWordBreaker::TWordBreaker(const QString &text, int caret)
{
    caret = qBound(0, caret, int(text.size()));
    m_textAfter = text.mid(caret, kAfterCaretLimit);
    ScanForward(text, caret);
    ScanBackward(text, caret);
    const QStringView before = QStringView(text).left(caret);
    if (m_fromPos >= 0)
        FindFromClause(before);
    if (m_selectPos >= 0)
        FindSelectList(before);
    if (m_insertPos >= 0 || m_updatePos >= 0)
        FindTargetTable(before);
    if (m_wherePos >= 0)
        m_whereText = before.mid(qMin<qsizetype>(m_wherePos + 6, before.size())).toString();
    FindCompareColumn();
}

void TWordBreaker::ScanForward(const QString &text, int caret)
{
    const qsizetype n = text.size();
    QString word;
    qsizetype i = caret;
    // The character at the caret starts a word only as a letter or a digit.
    if (i < n) {
        if (text.at(i).isLetterOrNumber())
            word.append(text.at(i));
        ++i;
    }
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (IsWordChar(c)) {
            word.append(c);
            continue;
        }
        if (!word.isEmpty()) {
            m_wordsAfter.append(word);
            word.clear();
            if (m_wordsAfter.size() > kWordLimit)
                return;
        }
    }
    if (!word.isEmpty())
        m_wordsAfter.append(word);
}

void TWordBreaker::NoteKeyword(const QString &word, int start)
{
    const QString w = word.toLower();
    int *slot = nullptr;
    if (w == QLatin1String("select"))
        slot = &m_selectPos;
    else if (w == QLatin1String("from"))
        slot = &m_fromPos;
    else if (w == QLatin1String("update"))
        slot = &m_updatePos;
    else if (w == QLatin1String("insert"))
        slot = &m_insertPos;
    else if (w == QLatin1String("where"))
        slot = &m_wherePos;
    else if (w == QLatin1String("delete"))
        slot = &m_deletePos;
    if (slot && *slot < 0)
        *slot = start;
}

void TWordBreaker::ScanBackward(const QString &text, int caret)
{
    qsizetype end = -1; // one past the open word's last character
    for (qsizetype i = caret - 1; i >= -1; --i) {
        const bool wordChar = i >= 0 && IsWordChar(text.at(i));
        if (wordChar) {
            if (end < 0)
                end = i + 1;
            continue;
        }
        if (end >= 0) {
            const qsizetype start = i + 1;
            const QString word = text.mid(start, end - start);
            m_wordsBefore.append(word);
            NoteKeyword(word, int(start));
            end = -1;
            if (m_wordsBefore.size() > kWordLimit)
                return;
        }
    }
}

void TWordBreaker::FindFromClause(QStringView before)
{
    const QStringView from = before.mid(m_fromPos);
    const QString lower = from.toString().toLower();
    qsizetype end = findWordThen(lower, QLatin1StringView("where"), QLatin1StringView(" \r\t"));
    if (end < 0)
        end = lower.indexOf(QLatin1String("group by"));
    if (end < 0)
        end = findWordThen(lower, QLatin1StringView("having"), QLatin1StringView(" \r\t"));
    if (end < 0)
        end = lower.indexOf(QLatin1String("order by "));
    if (end >= 0)
        m_fromClause = end - 5 > 0 ? from.mid(4, end - 5).trimmed().toString() : QString();
    else
        m_fromClause = from.mid(qMin<qsizetype>(4, from.size())).toString();
}

void TWordBreaker::FindSelectList(QStringView before)
{
    const QStringView select = before.mid(m_selectPos);
    const QString lower = select.toString().toLower();
    const qsizetype fromAt = findWordThen(lower, QLatin1StringView("from"), QLatin1StringView(" \t\r"));
    const qsizetype intoAt = findWordThen(lower, QLatin1StringView("into"), QLatin1StringView(" \t\r"));
    qsizetype end = fromAt;
    if (intoAt >= 0 && (end < 0 || intoAt < end))
        end = intoAt;
    if (end >= 0)
        m_selectList = end - 7 > 0 ? select.mid(6, end - 7).trimmed().toString() : QString();
    else
        m_selectList = select.mid(qMin<qsizetype>(6, select.size())).toString();
    const QString trimmed = m_selectList.trimmed();
    const qsizetype distinct = trimmed.indexOf(QLatin1String("distinct "), 0, Qt::CaseInsensitive);
    if (distinct >= 0)
        m_selectList = trimmed.mid(distinct + 9);
}

void TWordBreaker::FindTargetTable(QStringView before)
{
    auto lastWord = [&](int pos, const QString &pattern) -> QString {
        static const QRegularExpression::PatternOption ci = QRegularExpression::CaseInsensitiveOption;
        const QRegularExpression re(pattern, ci);
        const QRegularExpressionMatch m = re.match(before.mid(pos));
        if (!m.hasMatch())
            return QString();
        const TStringTokenizer words(m.captured(0));
        return words.Count() > 1 ? words.Item(words.Count() - 1) : QString(QChar(0));
    };
    // A null character marks "no target" apart from an empty last word.
    if (m_insertPos >= 0) {
        const QString t = lastWord(m_insertPos, QStringLiteral("insert[\\s]*(into[\\s]*)?[\\w$.]*"));
        if (t != QString(QChar(0))) {
            m_targetTable = t;
            return;
        }
    }
    if (m_updatePos >= 0) {
        const QString t = lastWord(m_updatePos, QStringLiteral("update[\\s]*[\\w$.]*"));
        if (t != QString(QChar(0)))
            m_targetTable = t;
    }
}

void TWordBreaker::FindCompareColumn()
{
    QString where = m_whereText;
    for (const char *stop : {"group by", "order by", "having "}) {
        const qsizetype at = where.toLower().indexOf(QLatin1String(stop));
        if (at >= 0)
            where = where.left(at).trimmed();
    }
    static const QStringList operators = {QStringLiteral("="),  QStringLiteral("<>"),      QStringLiteral("<="),
                                          QStringLiteral(">="), QStringLiteral("<"),       QStringLiteral(">"),
                                          QString(),            QStringLiteral("in"),      QStringLiteral("between"),
                                          QStringLiteral("like"), QStringLiteral("matches")};
    const TStringTokenizer tokens(where);
    const QStringList &words = tokens.Tokens();
    QString word;
    QString lastOperator;
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        word = words.at(i).toLower();
        if (operators.contains(word)) {
            lastOperator = word;
            continue;
        }
        if (word == QLatin1String("not") && !lastOperator.isEmpty())
            continue;
        break;
    }
    const qsizetype dot = word.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        m_compareColumn = word.mid(dot + 1);
        m_compareTable = GetTableForAlias(word.left(dot));
    } else {
        m_compareColumn = word;
        m_compareTable = QStringLiteral("*FPR*") + m_fromClause;
    }
}

int TWordBreaker::GetClause(const QStringList &words, bool backward)
{
    auto followedByBy = [&](qsizetype i) {
        const qsizetype next = backward ? i - 1 : i + 1;
        return next >= 0 && next < words.size() && words.at(next).trimmed().toLower() == QLatin1String("by");
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString w = words.at(i).trimmed().toLower();
        if (w == QLatin1String("select"))
            return 0;
        if (w == QLatin1String("from"))
            return 1;
        if (w == QLatin1String("where"))
            return 2;
        if (w == QLatin1String("order") && followedByBy(i))
            return 3;
        if (w == QLatin1String("having"))
            return 4;
        if (w == QLatin1String("delete"))
            return 6;
        if (w == QLatin1String("update"))
            return 7;
        if (w == QLatin1String("alter"))
            return 8;
        if (w == QLatin1String("create"))
            return 9;
        if (w == QLatin1String("union"))
            return 10;
        if (w == QLatin1String("group") && followedByBy(i))
            return 11;
        if (w == QLatin1String("set"))
            return 12;
    }
    return 16;
}

int TWordBreaker::GetStatementKind(int n) const
{
    static const char *const kinds[] = {"select", "insert", "update", "delete", "create", "alter", "drop"};
    for (qsizetype i = 0; i <= n && i < m_wordsBefore.size(); ++i) {
        const QString w = m_wordsBefore.at(i).trimmed().toLower();
        for (int k = 0; k < 7; ++k)
            if (w == QLatin1String(kinds[k]))
                return k;
    }
    return 7;
}

QString TWordBreaker::GetFromClauseAfterCaret() const
{
    if (m_textAfter.trimmed().isEmpty())
        return QString();
    return TWordBreaker(m_textAfter, int(m_textAfter.size())).GetFromClause();
}

int TWordBreaker::GetTablesFromClause(const QString &clause, QStringList *list, QChar quote)
{
    if (!list)
        return -1;
    list->clear();
    const QString text = joinLines(clause);
    if (!joinPattern().match(text).hasMatch()) {
        const TStringTokenizer items(text, QStringLiteral(","), quote, true, false);
        for (const QString &item : items.Tokens()) {
            QString table, alias;
            SplitTableAndAlias(item.trimmed(), &table, &alias, quote);
            list->append(RemoveQuotes(table));
        }
        return int(list->size());
    }
    const QStringList words = TStringTokenizer(text).Tokens();
    const QList<qsizetype> joins = joinIndexes(words);
    if (!joins.isEmpty()) {
        list->append(firstJoinTable(words, joins.first()));
        for (qsizetype j : joins)
            list->append(wordAt(words, j + 1).trimmed());
    }
    return int(list->size());
}

void TWordBreaker::SplitTableAndAlias(const QString &item, QString *table, QString *alias, QChar quote)
{
    const TStringTokenizer words(item, QStringLiteral(" "), quote, false, false);
    const int n = words.Count();
    QString t = words.Item(0);
    QString a = t;
    if (n == 2)
        a = words.Item(1);
    else if (n == 3)
        a = words.Item(2);
    if (table)
        *table = t;
    if (alias)
        *alias = a;
}

QString TWordBreaker::GetTableForAlias(const QString &name) const
{
    const QString wanted = RemoveQuotes(name).toLower();
    const QString text = joinLines(m_fromClause);
    auto same = [&](const QString &word) { return RemoveQuotes(word).toLower() == wanted; };
    if (!joinPattern().match(text).hasMatch()) {
        const TStringTokenizer items(text, QStringLiteral(","), m_quote, true, false);
        for (const QString &item : items.Tokens()) {
            QString table, alias;
            SplitTableAndAlias(item.trimmed(), &table, &alias, m_quote);
            if (same(alias))
                return RemoveQuotes(table);
        }
        return QString();
    }
    const QStringList words = TStringTokenizer(text).Tokens();
    const QList<qsizetype> joins = joinIndexes(words);
    if (joins.isEmpty())
        return QString();
    if (same(wordAt(words, joins.first() - 2)))
        return firstJoinTable(words, joins.first());
    for (qsizetype j : joins) {
        QString alias = wordAt(words, j + 2);
        if (alias.toLower() == QLatin1String("as"))
            alias = wordAt(words, j + 3);
        if (alias.toLower() == QLatin1String("on"))
            alias = wordAt(words, j + 1);
        if (same(alias))
            return wordAt(words, j + 1).trimmed();
    }
    return QString();
}
