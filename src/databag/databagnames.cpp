#include "databag/databagnames.h"

#include "app/cachefilename.h"

#include <QHash>

QStringList DataBagFileNames(const QList<QPair<QString, QString>> &tables)
{
    QHash<QString, int> uses;
    for (const auto &t : tables)
        ++uses[t.second.toLower()];
    QStringList names;
    names.reserve(tables.size());
    for (const auto &t : tables) {
        const bool shared = uses.value(t.second.toLower()) > 1 && !t.first.trimmed().isEmpty();
        names.append(SafeFileName(shared ? t.first + QLatin1Char('.') + t.second : t.second, QStringLiteral(".dbag")));
    }
    return names;
}

namespace {
bool NeedsQuotes(const QString &part)
{
    return part.isEmpty() || part.contains(QLatin1Char('.')) || part.contains(QLatin1Char('"'))
           || part.front().isSpace() || part.back().isSpace();
}

QString QuotedPart(const QString &part)
{
    if (!NeedsQuotes(part))
        return part;
    return QLatin1Char('"') + QString(part).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The quoted forms a CREATE script may use for one part.
QStringList QuotedForms(const QString &part)
{
    QStringList forms{QLatin1Char('"') + QString(part).replace(QStringLiteral("\""), QStringLiteral("\"\""))
                          + QLatin1Char('"'),
                      QLatin1Char('[') + part + QLatin1Char(']'), QLatin1Char('`') + part + QLatin1Char('`')};
    if (!NeedsQuotes(part) && !part.contains(QLatin1Char(' ')))
        forms << part;
    return forms;
}
} // namespace

TTableName SplitBagTableName(const QString &qualified, const QString &createScript)
{
    const qsizetype first = qualified.indexOf(QLatin1Char('.'));
    if (first < 0)
        return {QString(), qualified};
    // The text joins owner and name with a dot, and a name of a source
    // without owners may hold dots itself: the CREATE script tells which
    // dot (if any) parts them. A name the script quotes whole is one name.
    for (const QString &whole : QuotedForms(qualified))
        if (whole != qualified && createScript.contains(whole))
            return {QString(), qualified};
    for (qsizetype dot = first; dot >= 0; dot = qualified.indexOf(QLatin1Char('.'), dot + 1)) {
        const QString owner = qualified.left(dot);
        const QString name = qualified.mid(dot + 1);
        for (const QString &o : QuotedForms(owner))
            for (const QString &n : QuotedForms(name))
                if (createScript.contains(o + QLatin1Char('.') + n))
                    return {owner, name};
    }
    return {qualified.left(first), qualified.mid(first + 1)};
}

QString TableNameText(const TTableName &table)
{
    if (table.owner.isEmpty())
        return table.name.contains(QLatin1Char('.')) || table.name.startsWith(QLatin1Char('"'))
                       || table.name.isEmpty() || table.name.front().isSpace() || table.name.back().isSpace()
                   ? QuotedPart(table.name)
                   : table.name;
    return QuotedPart(table.owner) + QLatin1Char('.') + QuotedPart(table.name);
}

TTableName ParseTableNameText(const QString &text, bool schemas)
{
    if (!text.startsWith(QLatin1Char('"'))
        && !(schemas && text.contains(QStringLiteral(".\"")))) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (!schemas || dot < 0)
            return {QString(), text};
        return {text.left(dot), text.mid(dot + 1)};
    }
    // Quoted parts (an unquoted owner may stand before a quoted name).
    QStringList parts;
    qsizetype i = 0;
    while (i <= text.size()) {
        QString part;
        if (i < text.size() && text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < text.size()) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                        part += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text.at(i++);
            }
            // Anything between the closing quote and the next dot belongs to
            // the part as written.
            while (i < text.size() && text.at(i) != QLatin1Char('.'))
                part += text.at(i++);
        } else {
            while (i < text.size() && text.at(i) != QLatin1Char('.'))
                part += text.at(i++);
        }
        parts << part;
        if (i >= text.size())
            break;
        ++i; // the dot
        if (parts.size() == 2) {
            // A third part: the rest is the name as written.
            parts[1] += QLatin1Char('.') + text.mid(i);
            break;
        }
    }
    if (parts.size() == 1 || !schemas)
        return {QString(), parts.size() == 1 ? parts.first() : parts.join(QLatin1Char('.'))};
    return {parts.at(0), parts.at(1)};
}
