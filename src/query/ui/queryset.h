#pragma once
#include "query/scriptfile.h"

#include <QList>
#include <QString>
#include <QStringList>

class TVirtualStringGrid;

// One query page of a query window: what the editor and the result display
// of the page hold while another page is shown. The page owns its stored
// result grids.
class TQuerySet
{
public:
    explicit TQuerySet(const QString &fileName);
    ~TQuerySet();
    TQuerySet(const TQuerySet &) = delete;
    TQuerySet &operator=(const TQuerySet &) = delete;

    QString GetFileName() const { return fileName; }
    void SetFileName(const QString &name) { fileName = name; }
    int GetCaretPos() const { return caretPos; }
    void SetCaretPos(int pos) { caretPos = pos; }
    // Frees the stored grids and empties their list.
    void FreeStoredGrids();

    QString fileName;              // the script file the page is bound to; "" when none
    QStringList scriptLines;       // the editor text while another page is shown
    QStringList outputLines;       // the text result or the Messages text
    QStringList resultCaptions;    // captions of the result pages, Messages last
    QList<TVirtualStringGrid *> storedGrids; // owned
    int pageNumber = 0;
    int caretPos = 0;
    int anchorPos = -1;            // the selection's other end; -1: no selection kept
    int firstVisibleLine = 0;      // the editor's scroll position
    int activeResultTab = 0;
    bool modified = false;         // the editor's modified flag of the page
    TScriptEncoding encoding = TScriptEncoding::Utf8; // the form of its file
    TLineEnd lineEnd = TScriptFile::PlatformLineEnd(); // the line end the editor adds
};
