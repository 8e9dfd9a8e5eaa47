#pragma once
#include "app/sqlscanner.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

class QsciScintilla;

// One entry of the editors' style list: a token class ("tresword") or one of
// the editor's own colour pairs ("Active Selection", "Search Match", ...).
struct TEditorStyle {
    QString name;
    QString description;
    QColor color;      // font colour; invalid: the editor's default text colour
    QColor background; // invalid: no background colour of its own
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// The editors' global settings: the style list, the editing options and the
// highlighting scheme ("parMain") that every SQL editor of the program shares.
// Kept in "EditorSettings45.cfg" in the data folder. One instance lives for
// the whole run; every SQL editor follows it through Changed().
class TEditorSettings : public QObject
{
    Q_OBJECT
public:
    static TEditorSettings *Instance();

    // The built-in state: the styles of the highlighting scheme as designed,
    // the default options and the fixed words of the scheme only.
    void ResetToDefaults();

    QList<TEditorStyle> &Styles() { return m_styles; }
    const QList<TEditorStyle> &Styles() const { return m_styles; }
    // The first style of that name, or null.
    TEditorStyle *FindStyle(const QString &name);
    const TEditorStyle *FindStyle(const QString &name) const;

    // The highlighting rules shared by every SQL editor.
    TSqlHighlightScheme &Scheme() { return m_scheme; }
    const TSqlHighlightScheme &Scheme() const { return m_scheme; }

    // Editing options.
    bool allowUndo = true;
    bool moveDownAtLineEnd = false;
    bool moveUpAtLineBegin = false;
    bool beyondEol = true;
    bool showScrollHint = false;
    bool highlightBrackets = false;
    bool lineNumbersVisible = false;
    bool lineNumbersOnGutter = false;
    int lineNumbersStart = 1;
    QString fontName = QStringLiteral("Courier New");
    int fontSize = 10;
    // Editing options of the Options dialog. Those QScintilla has are applied
    // to every editor (auto indent, tabs, backspace unindent, the overwrite caret,
    // scrolling beyond the last line, gutter, tab width); the others are kept
    // with the settings.
    bool autoIndent = true;
    bool useTab = false;
    bool smartTab = false;
    bool optimalFill = false;
    bool backUnindents = true;
    bool cursorThroughTabs = false;
    bool groupUndo = true;
    bool beyondEof = false;
    bool leaveTrailSpaces = true;
    bool persistentBlocks = false;
    bool overwriteBlocks = false;
    bool enableSelection = true;
    bool enableDragging = true;
    bool enableSearchHighlight = true;
    bool dblClickLine = false;
    bool forceCutCopy = false;
    bool overwriteCaret = false;
    bool paintGutter = true;
    QString tabStops = QStringLiteral("4");
    // The first number of tabStops (4 when there is none).
    int TabWidth() const;

    // The settings file; empty until the set-up chose one.
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &path) { m_fileName = path; }
    // Reads the file over the current values; false when it is missing or
    // unreadable (the current values then stay).
    bool Load();
    // Writes the file; false when it could not be written.
    bool Save() const;

    // Brings every SQL editor up to date with the current values.
    void Apply();

signals:
    void Changed();

private:
    TEditorSettings();
    QList<TEditorStyle> m_styles;
    TSqlHighlightScheme m_scheme;
    QString m_fileName;
};

// The set-up of the shared highlighting and settings, run once at start by the
// About window (and again by tests): settings file from "EditorSettingsFile45"
// or the data folder's "EditorSettings45.cfg", first-run colours and line
// numbers, style descriptions, options, extra keywords. Returns true when
// this run counted as a first run.
bool SetUpEditorHighlighting();
// True once SetUpEditorHighlighting has run in this process.
bool EditorHighlightingIsSetUp();

// Appends the script-function names and the words of "SQLKeywords.dat" (data
// folder) to the shared scheme. Each run appends again.
void AddExtraKeywords();

// The names of the script functions that highlight as scalar functions.
const QStringList &ScriptFunctionNames();

// The common set-up of one SQL editor: shared settings and highlighting, both
// scroll bars as needed, Tab inserts a tab, the block indent of "BlockIndent"
// (4 when it is not a whole number) and word wrap when "WordWrap" is "1".
// Calling it again on the same editor re-reads the two settings.
void ApplyEditorSettings(QsciScintilla *editor);
// Makes the line-number margin wide enough for the editor's last line number
// (five digits at least); ApplyEditorSettings keeps it so as lines come and
// go. No margin when line numbers are off.
void FitLineNumberMargin(QsciScintilla *editor);

// Whether the editor holds a selection now. QScintilla's own flag
// (hasSelectedText) follows only selections that are set, not typing that
// replaces one, so after Select All and typing it still says yes.
bool EditorHasSelection(const QsciScintilla *editor);
// What a command that works on "the query in the editor" takes: the
// selection when there is one, else the whole text.
QString EditorSelectionOrText(const QsciScintilla *editor);
