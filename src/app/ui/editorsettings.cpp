/*
 * Keeps the editor options and colours in one shared object, moves them to and from an INI file,
 * and puts them on QsciScintilla editors. SetUpEditorHighlighting starts from the defaults, lays
 * the file over them, then sets the values fixed at each start and adds highlighting words.
 * ApplyEditorSettings runs that set-up if it has not happened yet, gives the editor its lexer and
 * connects it to Changed. From then on, whoever changes the shared object calls Apply to make the
 * connected editors take the options again, and Save to keep them on disk.
 */
#include "app/ui/editorsettings.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/ui/sqllexer.h"
#include "app/startupsettings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QSettings>
#include <QTextStream>
#include <Qsci/qsciscintilla.h>

namespace {
// Set once by SetUpEditorHighlighting and not cleared here; ApplyEditorSettings reads it to decide
// whether the set-up must still run.
bool gSetUpDone = false;

// Pairs of style name and description. The first half must match a name in ResetToDefaults
// exactly, because FindStyle compares with case; a pair without a matching style is skipped.
const char *const kTokenDescriptions[][2] = {
    {"tstring", "Strings"},       {"tcomment", "Comments"},        {"tident", "Identifiers"},
    {"tinteger", "Integers"},     {"tresword", "Reserve words"},   {"tparam", "Parameters"},
    {"tscalerfunc", "Scalar Functions"}, {"tnone", "Symbols"},
};

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kPurple(0x80, 0x00, 0x80);
const QColor kTeal(0x00, 0x80, 0x80);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kBlack(0x00, 0x00, 0x00);

TEditorStyle makeStyle(const char *name, QColor color, bool bold = false, bool italic = false,
                       QColor background = QColor())
{
    TEditorStyle s;
    s.name = QString::fromLatin1(name);
    s.color = color;
    s.background = background;
    s.bold = bold;
    s.italic = italic;
    return s;
}

// An invalid colour means "not set" and is stored as an empty text, which colorFromText turns back
// into an invalid colour. Navy becomes "#000080"; the form has no room for transparency.
QString colorText(const QColor &c)
{
    return c.isValid() ? c.name(QColor::HexRgb) : QString();
}

// Text that Qt cannot read as a colour also gives an invalid one, so it counts as "not set".
QColor colorFromText(const QString &text)
{
    return text.isEmpty() ? QColor() : QColor::fromString(text);
}

// Keys of a style inside the settings file: "Style<n>/...".
QString styleGroup(int index)
{
    return QStringLiteral("Style%1").arg(index);
}
} // namespace

TEditorSettings *TEditorSettings::Instance()
{
    static TEditorSettings *instance = new TEditorSettings; // lives until the process ends
    return instance;
}

TEditorSettings::TEditorSettings()
{
    ResetToDefaults();
}

// Puts back the built-in styles and options in memory only; no file is touched and Changed is not
// emitted. It replaces the whole style list, so styles that Load had added are gone and pointers
// from FindStyle must not be used afterwards.
void TEditorSettings::ResetToDefaults()
{
    // The selection, disabled and read-only styles copy the palette as it is now; a later change
    // of the desktop colours reaches them only through another reset.
    const QPalette pal = QGuiApplication::palette();
    m_styles = {
        makeStyle("tnone", kBlack),
        makeStyle("tstring", kNavy),
        makeStyle("tcomment", kGreen, false, true),
        makeStyle("tident", kBlack),
        makeStyle("tinteger", kBlack),
        makeStyle("tfloat", kBlack),
        makeStyle("tresword", kBlue, true),
        makeStyle("tpunctuation", QColor()),
        makeStyle("twhitespace", kBlack),
        makeStyle("tdirective", kGreen),
        makeStyle("tparam", kPurple, true),
        makeStyle("tscalerfunc", kTeal),
        makeStyle("Active Selection", pal.color(QPalette::HighlightedText), false, false,
                  pal.color(QPalette::Highlight)),
        makeStyle("Inactive Selection", QColor(), false, false, pal.color(QPalette::Button)),
        makeStyle("Search Match", kLime, false, false, kBlack),
        makeStyle("Disabled Color", pal.color(QPalette::ButtonText)),
        makeStyle("ReadOnly Color", pal.color(QPalette::ButtonText)),
    };
    // The scheme is reset together with the styles, which is why SetUpEditorHighlighting calls
    // AddExtraKeywords after this method and not before.
    m_scheme.Reset();
    allowUndo = true;
    moveDownAtLineEnd = false;
    moveUpAtLineBegin = false;
    beyondEol = true;
    showScrollHint = false;
    highlightBrackets = false;
    lineNumbersVisible = false;
    lineNumbersOnGutter = false;
    lineNumbersStart = 1;
    fontName = QStringLiteral("Courier New");
    fontSize = 10;
    autoIndent = true;
    useTab = false;
    smartTab = false;
    optimalFill = false;
    backUnindents = true;
    cursorThroughTabs = false;
    groupUndo = true;
    beyondEof = false;
    leaveTrailSpaces = true;
    persistentBlocks = false;
    overwriteBlocks = false;
    enableSelection = true;
    enableDragging = true;
    enableSearchHighlight = true;
    dblClickLine = false;
    forceCutCopy = false;
    overwriteCaret = false;
    paintGutter = true;
    tabStops = QStringLiteral("4");
}

// Takes the first entry of the space-separated tabStops and accepts 1 to 64, otherwise 4. So "8
// 16" gives 8, while "", "0" and "100" all give 4.
int TEditorSettings::TabWidth() const
{
    const QStringList parts = tabStops.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int width = parts.isEmpty() ? 4 : ToIntDef(parts.first(), 4);
    return width > 0 && width <= 64 ? width : 4;
}

// Returns null for an unknown name. The pointer leads into m_styles, so appending a style can make
// it invalid; look the style up again after that.
TEditorStyle *TEditorSettings::FindStyle(const QString &name)
{
    for (TEditorStyle &s : m_styles) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

const TEditorStyle *TEditorSettings::FindStyle(const QString &name) const
{
    for (const TEditorStyle &s : m_styles) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// Lays the file over the current values: a key that is absent keeps what the object holds, so call
// ResetToDefaults first for a defined result. Returns false without changing anything if the file
// cannot be used. Does not emit Changed.
bool TEditorSettings::Load()
{
    // QSettings reports no error for a file that does not exist, so a missing file has to be ruled
    // out before it is opened.
    if (m_fileName.isEmpty() || !QFileInfo(m_fileName).isFile() || !QFileInfo(m_fileName).isReadable())
        return false;
    QSettings file(m_fileName, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return false;

    file.beginGroup(QStringLiteral("Options"));
    // Flags are stored as numbers and any non-zero number is true. A text that is no number
    // converts to 0, so a hand-written "true" reads as false.
    auto flag = [&](const char *key, bool def) {
        return file.value(QString::fromLatin1(key), def ? 1 : 0).toInt() != 0;
    };
    allowUndo = flag("AllowUndo", allowUndo);
    moveDownAtLineEnd = flag("MoveDownAtLineEnd", moveDownAtLineEnd);
    moveUpAtLineBegin = flag("MoveUpAtLineBegin", moveUpAtLineBegin);
    beyondEol = flag("BeyondEol", beyondEol);
    showScrollHint = flag("ShowScrollHint", showScrollHint);
    highlightBrackets = flag("HighlightBrackets", highlightBrackets);
    lineNumbersVisible = flag("LineNumbers", lineNumbersVisible);
    lineNumbersOnGutter = flag("LineNumbersOnGutter", lineNumbersOnGutter);
    lineNumbersStart = ToIntDef(file.value(QStringLiteral("LineNumbersStart")).toString(), lineNumbersStart);
    autoIndent = flag("AutoIndent", autoIndent);
    useTab = flag("UseTab", useTab);
    smartTab = flag("SmartTab", smartTab);
    optimalFill = flag("OptimalFill", optimalFill);
    backUnindents = flag("BackUnindents", backUnindents);
    cursorThroughTabs = flag("CursorThroughTabs", cursorThroughTabs);
    groupUndo = flag("GroupUndo", groupUndo);
    beyondEof = flag("BeyondEof", beyondEof);
    leaveTrailSpaces = flag("LeaveTrailSpaces", leaveTrailSpaces);
    persistentBlocks = flag("PersistentBlocks", persistentBlocks);
    overwriteBlocks = flag("OverwriteBlocks", overwriteBlocks);
    enableSelection = flag("EnableSelection", enableSelection);
    enableDragging = flag("EnableDragging", enableDragging);
    enableSearchHighlight = flag("EnableSearchHighlight", enableSearchHighlight);
    dblClickLine = flag("DblClickLine", dblClickLine);
    forceCutCopy = flag("ForceCutCopy", forceCutCopy);
    overwriteCaret = flag("OverwriteCaret", overwriteCaret);
    paintGutter = flag("PaintGutter", paintGutter);
    // Tested with contains, so a present but empty entry is taken over as well; TabWidth then
    // falls back to 4.
    if (file.contains(QStringLiteral("TabStops")))
        tabStops = file.value(QStringLiteral("TabStops")).toString();
    const QString font = file.value(QStringLiteral("FontName")).toString().trimmed();
    if (!font.isEmpty())
        fontName = font;
    // A size outside 1 to 200 is ignored and the current one stays: 0 or 500 in the file leaves
    // the default of 10.
    const int size = ToIntDef(file.value(QStringLiteral("FontSize")).toString(), fontSize);
    if (size > 0 && size <= 200)
        fontSize = size;
    file.endGroup();

    const int count = ToIntDef(file.value(QStringLiteral("Styles/Count")).toString(), 0);
    // The count comes from the file, so the loop is capped: a count of 5000 reads at most 1000
    // groups, and a negative or unreadable one reads none.
    for (int i = 0; i < count && i < 1000; ++i) {
        file.beginGroup(styleGroup(i));
        const QString name = file.value(QStringLiteral("Name")).toString();
        // Styles are matched by name, not by their number in the file, so the built-in list can be
        // reordered without mixing up stored colours. A group without a name is skipped.
        if (!name.isEmpty()) {
            TEditorStyle *target = FindStyle(name);
            // A name that is not built in becomes a new style at the end of the list, and Save
            // writes it out again. The pointer is taken after the append because the append may
            // move the elements.
            if (!target) {
                m_styles.append(TEditorStyle());
                target = &m_styles.last();
                target->name = name;
            }
            target->description = file.value(QStringLiteral("Description"), target->description).toString();
            // Absent and empty differ here: without the key the current colour stays, while an
            // empty entry makes the colour invalid, that is, not set.
            if (file.contains(QStringLiteral("Color")))
                target->color = colorFromText(file.value(QStringLiteral("Color")).toString());
            if (file.contains(QStringLiteral("Background")))
                target->background = colorFromText(file.value(QStringLiteral("Background")).toString());
            target->bold = file.value(QStringLiteral("Bold"), target->bold ? 1 : 0).toInt() != 0;
            target->italic = file.value(QStringLiteral("Italic"), target->italic ? 1 : 0).toInt() != 0;
            target->underline = file.value(QStringLiteral("Underline"), target->underline ? 1 : 0).toInt() != 0;
        }
        file.endGroup();
    }
    return true;
}

// Writes the complete state, with the same keys that Load reads; a new option has to be added in
// both methods and in ResetToDefaults. Returns false if no file name is set or the write fails.
bool TEditorSettings::Save() const
{
    if (m_fileName.isEmpty())
        return false;
    QSettings file(m_fileName, QSettings::IniFormat);
    // Drops the old entries first. Otherwise, going from 20 styles to 17 would leave the groups
    // Style17 to Style19 behind in the file.
    file.clear();
    file.beginGroup(QStringLiteral("Options"));
    file.setValue(QStringLiteral("AllowUndo"), allowUndo ? 1 : 0);
    file.setValue(QStringLiteral("MoveDownAtLineEnd"), moveDownAtLineEnd ? 1 : 0);
    file.setValue(QStringLiteral("MoveUpAtLineBegin"), moveUpAtLineBegin ? 1 : 0);
    file.setValue(QStringLiteral("BeyondEol"), beyondEol ? 1 : 0);
    file.setValue(QStringLiteral("ShowScrollHint"), showScrollHint ? 1 : 0);
    file.setValue(QStringLiteral("HighlightBrackets"), highlightBrackets ? 1 : 0);
    file.setValue(QStringLiteral("LineNumbers"), lineNumbersVisible ? 1 : 0);
    file.setValue(QStringLiteral("LineNumbersOnGutter"), lineNumbersOnGutter ? 1 : 0);
    file.setValue(QStringLiteral("LineNumbersStart"), lineNumbersStart);
    const struct { const char *key; bool value; } flags[] = {
        {"AutoIndent", autoIndent}, {"UseTab", useTab}, {"SmartTab", smartTab}, {"OptimalFill", optimalFill},
        {"BackUnindents", backUnindents}, {"CursorThroughTabs", cursorThroughTabs}, {"GroupUndo", groupUndo},
        {"BeyondEof", beyondEof}, {"LeaveTrailSpaces", leaveTrailSpaces}, {"PersistentBlocks", persistentBlocks},
        {"OverwriteBlocks", overwriteBlocks}, {"EnableSelection", enableSelection},
        {"EnableDragging", enableDragging}, {"EnableSearchHighlight", enableSearchHighlight},
        {"DblClickLine", dblClickLine}, {"ForceCutCopy", forceCutCopy}, {"OverwriteCaret", overwriteCaret},
        {"PaintGutter", paintGutter},
    };
    for (const auto &f : flags)
        file.setValue(QString::fromLatin1(f.key), f.value ? 1 : 0);
    file.setValue(QStringLiteral("TabStops"), tabStops);
    file.setValue(QStringLiteral("FontName"), fontName);
    file.setValue(QStringLiteral("FontSize"), fontSize);
    file.endGroup();
    // Load reads groups 0 to count - 1, so this number must agree with the groups written below.
    file.setValue(QStringLiteral("Styles/Count"), int(m_styles.size()));
    for (int i = 0; i < m_styles.size(); ++i) {
        const TEditorStyle &s = m_styles[i];
        file.beginGroup(styleGroup(i));
        file.setValue(QStringLiteral("Name"), s.name);
        file.setValue(QStringLiteral("Description"), s.description);
        file.setValue(QStringLiteral("Color"), colorText(s.color));
        file.setValue(QStringLiteral("Background"), colorText(s.background));
        file.setValue(QStringLiteral("Bold"), s.bold ? 1 : 0);
        file.setValue(QStringLiteral("Italic"), s.italic ? 1 : 0);
        file.setValue(QStringLiteral("Underline"), s.underline ? 1 : 0);
        file.endGroup();
    }
    // QSettings holds changes back in memory; only after sync does the status tell whether the
    // file was really written.
    file.sync();
    return file.status() == QSettings::NoError;
}

// Setting a field has no effect on open editors until this is called. It does not save.
void TEditorSettings::Apply()
{
    emit Changed();
}

// The list is built on the first call and shared afterwards, so the reference stays valid.
// AddExtraKeywords gives each of these names the tscalerfunc kind.
const QStringList &ScriptFunctionNames()
{
    static const QStringList names = {
        QStringLiteral("qzsFunc_AutoLogin"),          QStringLiteral("qzsFunc_AutoLoginEnc"),
        QStringLiteral("qzsFunc_AutoTerminate"),      QStringLiteral("qzsFunc_ExportData"),
        QStringLiteral("qzsFunc_HtmlExport"),         QStringLiteral("qzsFunc_ImportText"),
        QStringLiteral("qzsFunc_RunScript"),          QStringLiteral("qzsFunc_SchemaDiff"),
        QStringLiteral("qzsFunc_DataDiff"),           QStringLiteral("qzsFunc_SendStatusEmail"),
        QStringLiteral("qzsFunc_ReadTextFromFile"),   QStringLiteral("qzsFunc_ReadFromBinaryFile"),
        QStringLiteral("qzsFunc_ReadFromTextFile"),   QStringLiteral("qzsFunc_ExportDataBag"),
        QStringLiteral("qzsFunc_SwitchDatabase"),     QStringLiteral("qzsFunc_RunNQ"),
    };
    return names;
}

bool EditorHighlightingIsSetUp()
{
    return gSetUpDone;
}

// Returns true on a first run, meaning that no settings file was found. The order matters:
// defaults, file, first-run colours, fixed options, first-run options, keywords, save, and last
// the signal to the editors.
bool SetUpEditorHighlighting()
{
    TEditorSettings *settings = TEditorSettings::Instance();
    settings->ResetToDefaults();

    QString path = ReadSetting(QStringLiteral("EditorSettingsFile45"), QString());
    // A remembered path whose file has gone is treated like no path at all, so the default place
    // is used and remembered instead.
    if (!path.isEmpty() && !QFileInfo(path).isFile())
        path.clear();
    if (path.isEmpty()) {
        DebugLog(QStringLiteral("Setting file name in registry for EditorSettingsFile45 node is null. Will look in ")
                 + GetDataFolder() + QStringLiteral(" folder"));
        // The name is appended directly, so this relies on the data folder's path ending in a
        // separator.
        path = GetDataFolder() + QStringLiteral("EditorSettings45.cfg");
        WriteSetting(QStringLiteral("EditorSettingsFile45"), path);
    }
    // Must be determined before Save creates the file, as the steps below depend on it.
    const bool firstRun = !QFileInfo(path).isFile();
    DebugLog(QStringLiteral("Using Editor Settings file at: ") + path);
    settings->SetFileName(path);
    // If an existing file cannot be read, the program goes on with the defaults. It does not count
    // as a first run, so that file is not overwritten here.
    if (!firstRun && !settings->Load())
        DebugLog(QStringLiteral("WARNING: could not read the editor settings file ") + path);

    if (firstRun) {
        const struct { const char *name; QColor color; int fontStyle; } firstRunColours[] = {
            {"tresword", kBlue, -1}, {"tnone", kRed, -1}, {"tscalerfunc", kTeal, -1},
            {"tcomment", kGreen, 1}, {"tparam", kPurple, 0},
        };
        // In fontStyle, 1 switches italic on, 0 switches bold on and -1 leaves both as they are.
        // Nothing is switched off: tresword has -1 and stays bold from its default.
        for (const auto &c : firstRunColours) {
            if (TEditorStyle *s = settings->FindStyle(QString::fromLatin1(c.name))) {
                s->color = c.color;
                if (c.fontStyle == 1)
                    s->italic = true;
                else if (c.fontStyle == 0)
                    s->bold = true;
            }
        }
        // The scalar-function style is teal and bold; one style of that name.
        if (TEditorStyle *s = settings->FindStyle(QStringLiteral("tscalerfunc"))) {
            s->color = kTeal;
            s->bold = true;
        } else {
            TEditorStyle added = makeStyle("tscalerfunc", kTeal, true);
            added.description = QStringLiteral("Scaler Functions");
            settings->Styles().append(added);
        }
    }

    // Done at every start, after Load, so a description stored in the file for one of these styles
    // is replaced by the one in the table.
    for (const auto &d : kTokenDescriptions) {
        if (TEditorStyle *s = settings->FindStyle(QString::fromLatin1(d[0])))
            s->description = QString::fromLatin1(d[1]);
    }

    // These five are set at every start and win over the file: BeyondEol=1 there still ends as
    // false. The defaults in ResetToDefaults differ for four of them, so changing only those has
    // no effect after set-up.
    settings->allowUndo = true;
    settings->moveDownAtLineEnd = true;
    settings->moveUpAtLineBegin = true;
    settings->beyondEol = false;
    settings->showScrollHint = true;

    // Only on a first run, so that a user's later choice, read by Load, is kept. It must come
    // before Save to get into the new file.
    if (firstRun) {
        settings->lineNumbersVisible = true;
        settings->lineNumbersStart = 1;
        settings->lineNumbersOnGutter = true;
        settings->highlightBrackets = true;
    }

    AddExtraKeywords();

    if (firstRun && !settings->Save())
        DebugLog(QStringLiteral("WARNING: could not write the editor settings file ") + path);

    // Set before the last Changed, so that a slot which calls ApplyEditorSettings at that point
    // does not start the set-up again.
    gSetUpDone = true;
    settings->Apply();
    return firstRun;
}

// Adds the script function names and the words of an optional file to the shared scheme. These
// rules live in memory only, since Save does not write the scheme; they have to be added again
// after each ResetToDefaults.
void AddExtraKeywords()
{
    TSqlHighlightScheme &scheme = TEditorSettings::Instance()->Scheme();
    for (const QString &name : ScriptFunctionNames())
        scheme.AddRule(name, SqlTokenKind::tscalerfunc);

    const QString path = GetDataFolder() + QStringLiteral("SQLKeywords.dat");
    // The file is optional: its absence is passed over silently, but a file that exists and cannot
    // be opened is reported. The function names added above remain in either case.
    if (QFileInfo::exists(path)) {
        DebugLog(QStringLiteral("SQLKeywords.dat file found. Will add additional keywords from this file"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ShowError(DebugLog(QStringLiteral("ERROR: Cannot read the keyword file ") + path + QStringLiteral(": ")
                               + file.errorString()));
        } else {
            QTextStream in(&file);
            in.setEncoding(QStringConverter::Utf8);
            while (!in.atEnd()) {
                // One word per line. Trimming comes first, so an indented "#" line is skipped as a
                // comment too, and a line of blanks counts as empty.
                const QString word = in.readLine().trimmed();
                if (word.isEmpty() || word.startsWith(QLatin1Char('#')))
                    continue;
                scheme.AddRule(word, SqlTokenKind::tresword);
            }
        }
    }
    // Signals by itself, so the new words also reach open editors when this is called outside the
    // set-up.
    TEditorSettings::Instance()->Apply();
}

namespace {
// The digits the line-number margin was last made wide enough for.
const char *const kMarginDigitsProperty = "tabrixMarginDigits";
} // namespace

// Fits margin 0 to the highest line number. Runs on every change of the line count, so it returns
// early while the number of digits stays the same.
void FitLineNumberMargin(QsciScintilla *editor)
{
    if (!editor)
        return;
    const TEditorSettings *settings = TEditorSettings::Instance();
    if (!settings->lineNumbersVisible) {
        editor->setMarginWidth(0, 0);
        return;
    }
    // The highest number shown: 9950 lines starting at 100 end at 10049. That has five digits, so
    // room for six is made; up to 9999 the minimum of five applies.
    const int last = editor->lines() + qMax(0, settings->lineNumbersStart - 1);
    // Room for five digits at least, and one digit's width to spare.
    const int digits = qMax(5, int(QString::number(last).size()) + 1);
    // A property that was never set, or was cleared, reads as 0 and so never equals a count of
    // five or more; the width is then set.
    if (editor->property(kMarginDigitsProperty).toInt() == digits)
        return;
    editor->setProperty(kMarginDigitsProperty, digits);
    editor->setMarginWidth(0, QString(digits, QLatin1Char('0')));
}

namespace {
// The shared options that every SQL editor follows.
void applyGlobalOptions(QsciScintilla *editor)
{
    const TEditorSettings *settings = TEditorSettings::Instance();
    editor->setUtf8(true);
    // When this is off, Scintilla stops recording edits for undo.
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, settings->allowUndo ? 1UL : 0UL);
    // With user-accessible virtual space the caret can be moved past the end of a line.
    editor->SendScintilla(QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS,
                          settings->beyondEol ? static_cast<unsigned long>(QsciScintillaBase::SCVS_USERACCESSIBLE)
                                              : static_cast<unsigned long>(QsciScintillaBase::SCVS_NONE));
    editor->setAutoIndent(settings->autoIndent);
    editor->setIndentationsUseTabs(settings->useTab);
    editor->setTabIndents(settings->smartTab);
    editor->setBackspaceUnindents(settings->backUnindents);
    editor->setTabWidth(settings->TabWidth());
    // The caret of the overwrite mode (Insert key): a block when set, else a line.
    constexpr unsigned long kOverstrikeBlock = 0x10; // CARETSTYLE_OVERSTRIKE_BLOCK
    editor->SendScintilla(QsciScintillaBase::SCI_SETCARETSTYLE,
                          QsciScintillaBase::CARETSTYLE_LINE | (settings->overwriteCaret ? kOverstrikeBlock : 0UL));
    // The flag is inverted: Scintilla's 1 stops scrolling at the last line, and 0 lets the view go
    // on below it.
    editor->SendScintilla(QsciScintillaBase::SCI_SETENDATLASTLINE, settings->beyondEof ? 0UL : 1UL);
    editor->setMarginWidth(1, settings->paintGutter ? 12 : 0);
    editor->setBraceMatching(settings->highlightBrackets ? QsciScintilla::SloppyBraceMatch
                                                         : QsciScintilla::NoBraceMatch);
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginLineNumbers(0, settings->lineNumbersVisible);
    // The font first: the margin's width is measured in it.
    QFont font(settings->fontName, settings->fontSize);
    font.setStyleHint(QFont::TypeWriter);
    editor->setMarginsFont(font);
    // Forgets the fitted digit count. With the count unchanged, FitLineNumberMargin would
    // otherwise return early and keep a width measured in the old font, or the zero width of a
    // hidden margin.
    editor->setProperty(kMarginDigitsProperty, QVariant());
    FitLineNumberMargin(editor);
    // A colour that is not set is skipped, so the editor keeps the selection colour it already
    // has.
    if (const TEditorStyle *sel = settings->FindStyle(QStringLiteral("Active Selection"))) {
        if (sel->color.isValid())
            editor->setSelectionForegroundColor(sel->color);
        if (sel->background.isValid())
            editor->setSelectionBackgroundColor(sel->background);
    }
}
} // namespace

// Prepares one editor. It may be called again for the same editor to take over changed settings;
// null is ignored.
void ApplyEditorSettings(QsciScintilla *editor)
{
    if (!editor)
        return;
    // Lets an editor be created before the start-up code has run the set-up; the styles and
    // keywords must exist before the lexer is used.
    if (!gSetUpDone)
        SetUpEditorHighlighting();

    // The lexer doubles as the mark of an editor that is already connected. Without this test,
    // each further call would add another pair of connections and repeat the work on every signal.
    if (!qobject_cast<TSqlLexer *>(editor->lexer())) {
        auto *lexer = new TSqlLexer(editor);
        editor->setLexer(lexer);
        // The editor is the context object, so Qt drops the connection when the editor is
        // destroyed and the lambda never runs with a dangling pointer.
        QObject::connect(TEditorSettings::Instance(), &TEditorSettings::Changed, editor, [editor] {
            applyGlobalOptions(editor);
            editor->recolor();
        });
        // Typing or loading text can add a digit to the highest line number, for example when
        // going from 9999 to 10000 lines.
        QObject::connect(editor, &QsciScintilla::linesChanged, editor, [editor] { FitLineNumberMargin(editor); });
    }
    applyGlobalOptions(editor);

    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Scintilla starts with an assumed width of 2000 pixels, which would show a scroll bar over
    // short lines. Starting at 1 with tracking on lets the width grow to the widest line
    // displayed.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1UL);
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1UL);
    // QsciScintilla keeps the Tab key: it inserts a tab instead of moving the focus.

    // A value that is not a whole number gives the default instead of failing.
    const int blockIndent = ToIntDef(ReadSetting(QStringLiteral("BlockIndent"), QStringLiteral("4")), 4);
    editor->setIndentationWidth(blockIndent);
    // Block indent and word wrap are read from the program's settings here and not in
    // applyGlobalOptions, so Changed does not refresh them; an open editor needs another call of
    // ApplyEditorSettings.
    editor->setWrapMode(ReadSetting(QStringLiteral("WordWrap"), QStringLiteral("0")) == QLatin1String("1")
                            ? QsciScintilla::WrapWord
                            : QsciScintilla::WrapNone);
}

// Scintilla answers 1 for an empty selection, hence the negation. A null editor counts as having
// no selection.
bool EditorHasSelection(const QsciScintilla *editor)
{
    return editor && !editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY);
}

// For commands that work on the marked part, or on everything if nothing is marked. An empty
// result therefore means an empty editor or a null pointer.
QString EditorSelectionOrText(const QsciScintilla *editor)
{
    if (!editor)
        return QString();
    return EditorHasSelection(editor) ? editor->selectedText() : editor->text();
}
