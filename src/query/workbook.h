#pragma once
#include "query/scriptfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One page of a workbook: its bound script file ("" when none) and its
// script. The encoding is the form of the bound file (UTF-8 when unbound).
struct TWorkbookPage {
    QString fileName;
    QString script;
    TScriptEncoding encoding = TScriptEncoding::Utf8;
};

// Parses and writes workbook files (".qwb"): per page a start line, a
// file-name line, then the page's script lines, or for a page bound to a
// file one line naming the file. Lines end with CR LF; the file is UTF-8.
class TWorkbook
{
public:
    static const QString StartLine;   // "-- TABRIX_QUERYSET_START"
    static const QString FileNameKey; // "-- TABRIX_QUERYSET_FILENAME="
    static const QString BoundLine;   // "Data will be read from "

    // The pages of a workbook's text; bound pages come without their script.
    // False when the text holds no start line. Lines before the first start
    // line are skipped, each counted in `skipped`.
    static bool Parse(const QString &text, QList<TWorkbookPage> *pages, int *skipped = nullptr);

    // Reads a workbook whole: the file, then (after `confirmBound` agreed to
    // the list of bound files, asked only when there are any) every bound
    // file. False with `error` naming the file that failed, or with an empty
    // `error` when `confirmBound` declined; `pages` is then untouched.
    static bool Load(const QString &fileName, const std::function<bool(const QStringList &)> &confirmBound,
                     QList<TWorkbookPage> *pages, QString *error, int *skipped = nullptr);

    // The workbook text of `pages` (lines joined by CR LF).
    static QString Compose(const QList<TWorkbookPage> &pages);
    // Bound files outside `workbookFileName`'s folder, in page order.
    static QStringList BoundFilesOutside(const QList<TWorkbookPage> &pages, const QString &workbookFileName);
    // Writes every bound page's script to its file (in the page's encoding),
    // then the workbook; stops at the first failure with `error` naming it.
    static bool Save(const QString &fileName, const QList<TWorkbookPage> &pages, QString *error);
};
