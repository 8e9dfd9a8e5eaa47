#pragma once
#include <QString>
#include <QtGlobal>

// The header of a stand-alone report as the viewer reads it.
struct TExeHeader {
    qint32 gridCount = 0;
    qint32 fontSize = 10;
    QString creationDate;
    QString fontName;
    QString title;
    QString remarks;
    QString connectionString; // empty: stored rows only
    bool includeQuery = false;
};
