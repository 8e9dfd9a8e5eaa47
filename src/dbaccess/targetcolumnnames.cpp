/*
 * Derives column names a target can take by folding their case, cutting them to a length limit and
 * numbering cut names that collide. A first pass reserves the names that fit, and a second builds
 * the result and records the changes, from which the notice text is made.
 */
#include "dbaccess/targetcolumnnames.h"

#include <QSet>

namespace {
QString Folded(const QString &name, const TTargetColumnRules &rules)
{
    if (rules.quoted)
        return name;
    if (rules.identifierCase == 1)
        return name.toUpper();
    if (rules.identifierCase == 2)
        return name.toLower();
    return name;
}
} // namespace

QStringList TargetColumnNames(const QStringList &names, const TTargetColumnRules &rules, QStringList *changes)
{
    const int m = rules.maxLength;
    QStringList result;
    result.reserve(names.size());
    // Names that fit are kept whatever comes after them; a cut name takes
    // what is left.
    QSet<QString> taken;
    for (const QString &name : names) {
        const QString folded = Folded(name, rules);
        // Names are compared in lower case, so two that differ only in case count as the same even
        // when quoted.
        if (m <= 0 || folded.size() <= m)
            taken.insert(folded.toLower());
    }
    for (int i = 0; i < names.size(); ++i) {
        QString name = Folded(names.at(i), rules);
        if (m > 0 && name.size() > m) {
            name = name.left(m);
            // Stepping by the column count keeps the numbers tried for different columns apart.
            // With a limit of 8, customer_a and customer_b become customer and custome1; were
            // custome1 taken too, the second of these two columns would try 3 next, giving
            // custome3.
            for (int n = i; taken.contains(name.toLower()); n += int(names.size())) {
                const QString digits = QString::number(n);
                name = name.left(std::max<qsizetype>(0, m - digits.size())) + digits;
            }
            taken.insert(name.toLower());
        }
        if (changes && name != names.at(i))
            changes->append(QLatin1Char('"') + names.at(i) + QStringLiteral("\" -> \"") + name + QLatin1Char('"'));
        result.append(name);
    }
    return result;
}

QString TargetColumnNamesNotice(const QStringList &changes, int maxLength)
{
    if (changes.isEmpty())
        return QString();
    QString text = QStringLiteral("The target does not take these column names");
    if (maxLength > 0)
        text += QStringLiteral(" (at most %1 characters)").arg(maxLength);
    return text + QStringLiteral("; they were changed: ") + changes.join(QStringLiteral(", "));
}
