#pragma once
// Small plug-in files written into private folders, and the debug log of one
// test.
#include "debuglogcapture.h"
#include "testenv.h"

#include <QFile>
#include <QString>

namespace plugintest {

// Writes `text` (UTF-8) as `name` into `folder` and returns the path.
inline QString WriteFile(const QString &folder, const QString &name, const QString &text)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return path;
}

// A query candidate with one parameter per keyword given.
inline QString Query(const QString &sql, const QStringList &keywords = {}, const QString &attrs = QString(),
                     const QString &datatype = QStringLiteral("varchar"))
{
    QString params;
    for (int i = 0; i < keywords.size(); ++i)
        params += QStringLiteral("<param position=\"%1\" datatype=\"%2\" value=\"%3\" tag=\"%1\"/>")
                      .arg(i + 1)
                      .arg(datatype, keywords.at(i));
    return QStringLiteral("<query%1><sqlString><![CDATA[%2]]></sqlString><paramList>%3</paramList></query>")
        .arg(attrs, sql, params);
}

// The smallest valid plug-in, with `extra` added inside the top element.
inline QString MinimalPlugin(const QString &alias, const QString &dbName, const QString &extra = QString())
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<TabrixDatabaseType dbName=\"%1\" dbAlias=\"%2\" version=\"1\">\n"
                          "<view supported=\"yes\"><viewDDL supported=\"yes\">%3</viewDDL></view>\n"
                          "<storedProcedures supported=\"no\"><storedProcDDL supported=\"no\">%3</storedProcDDL></storedProcedures>\n"
                          "<triggers supported=\"yes\"><triggerDDL supported=\"yes\">%3</triggerDDL></triggers>\n"
                          "%4</TabrixDatabaseType>\n")
        .arg(dbName, alias, Query(QStringLiteral("select 1")), extra);
}

// The debug log of one test.
using LogCapture = DebugLogCapture;

} // namespace plugintest
