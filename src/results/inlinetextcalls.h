#pragma once
#include "results/filecalls.h"

#include <QList>
#include <QString>
#include <functional>

class TDirectDB;

// The inline calls that put a text in place of themselves in the row
// editor's statements and cells: qzsFunc_ReadTextFromFile("file", "line")
// and qzsFunc_RunNQ("named query"). Their expansion belongs to the
// task-script part, which installs it at start-up; without it such calls
// stay as written.
//
// The expander replaces every call of `text` by its value, left to right (a
// value is data and never searched for calls again), and each file-reading
// call (qzsFunc_ReadFromBinaryFile, qzsFunc_ReadFromTextFile) by a "?"
// marker listed in `fileCalls` in order. A file that cannot be read is an
// error. False with the error text when anything failed: nothing may run.
using TInlineTextExpander = std::function<bool(TDirectDB *db, const QString &text, QString *expanded,
                                               QList<TFileCall> *fileCalls, QString *error)>;
void SetInlineTextExpander(TInlineTextExpander expander);
const TInlineTextExpander &InlineTextExpander();

// True when an expander is installed and `text` holds one of its calls,
// spelled exactly.
bool WantsInlineExpansion(const QString &text);
// True when an expander is installed and the value is exactly one
// qzsFunc_ReadTextFromFile call (blanks around it allowed).
bool IsInlineTextCell(const QString &value);
