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
