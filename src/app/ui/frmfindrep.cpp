/*
 * Searches and replaces in the bound editor, with the byte range of the last match as the state
 * that ties the steps together. DoFind sets that range or clears it, ReplaceOne replaces it and
 * calls DoFind for the next one, and ReplaceAll hands ReplaceOne to RunReplaceAll as a step to
 * repeat. An editor has to be bound first, through ShowForEditor or FindNext; without one nothing
 * is searched or replaced. The button handlers add the messages and questions around these calls.
 */
#include "app/ui/frmfindrep.h"
#include "app/debuglog.h"
#include "app/findreplace.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/ui/widgetboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

// A QPointer, so it turns null by itself when the dialog is destroyed.
QPointer<TfrmFindRep> frmFindRep;

TfrmFindRep::TfrmFindRep(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFindRep"));
    setWindowTitle(QStringLiteral("Find/Replace"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);

    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        // Enter must not add items by itself: DoFind and eventFilter keep the history.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(260);
        // The line edit inside the combo box gets the key presses, so the filter has to sit there
        // and not on the combo box.
        c->lineEdit()->installEventFilter(this);
        return c;
    };
    cmbFind = combo("cmbFind");
    cmbReplace = combo("cmbReplace");
    lblReplace = new QLabel(QStringLiteral("Replace with:"), this);
    lblReplace->setObjectName(QStringLiteral("lblReplace"));
    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    chkCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), options);
    chkCaseSensitive->setObjectName(QStringLiteral("chkCaseSensitive"));
    chkWholeWord = new QCheckBox(QStringLiteral("Whole words"), options);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    chkRegExpression = new QCheckBox(QStringLiteral("Regular expressions"), options);
    chkRegExpression->setObjectName(QStringLiteral("chkRegExpression"));
    auto *ol = new QVBoxLayout(options);
    ol->addWidget(chkCaseSensitive);
    ol->addWidget(chkWholeWord);
    ol->addWidget(chkRegExpression);
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    rdbForward = new QRadioButton(QStringLiteral("Forward"), direction);
    rdbForward->setObjectName(QStringLiteral("rdbForward"));
    rdbForward->setChecked(true);
    rdbBack = new QRadioButton(QStringLiteral("Back"), direction);
    rdbBack->setObjectName(QStringLiteral("rdbBack"));
    auto *dl = new QVBoxLayout(direction);
    dl->addWidget(rdbForward);
    dl->addWidget(rdbBack);
    chkPrompt = new QCheckBox(QStringLiteral("Prompt before replace when performing Replace All"), this);
    chkPrompt->setObjectName(QStringLiteral("chkPrompt"));
    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // An auto-default button would react to Enter anywhere in the dialog; here Enter has its
        // own meaning in the two text boxes, given by eventFilter.
        b->setAutoDefault(false);
        return b;
    };
    btnFind = button("btnFind", "&Find");
    btnReplace = button("btnReplace", "&Replace");
    btnReplaceAll = button("btnReplaceAll", "Replace &All");
    btnClose = button("btnClose", "&Close");

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Text to find:"), this), 0, 0);
    grid->addWidget(cmbFind, 0, 1, 1, 2);
    grid->addWidget(lblReplace, 1, 0);
    grid->addWidget(cmbReplace, 1, 1, 1, 2);
    grid->addWidget(options, 2, 0, 1, 2);
    grid->addWidget(direction, 2, 2);
    grid->addWidget(chkPrompt, 3, 0, 1, 3);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnFind);
    buttons->addWidget(btnReplace);
    buttons->addWidget(btnReplaceAll);
    buttons->addWidget(btnClose);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 4, 1);

    connect(btnFind, &QPushButton::clicked, this, &TfrmFindRep::btnFindClick);
    connect(btnReplace, &QPushButton::clicked, this, &TfrmFindRep::btnReplaceClick);
    connect(btnReplaceAll, &QPushButton::clicked, this, &TfrmFindRep::btnReplaceAllClick);
    // Close only hides the window, so the texts, options, bound editor and last match are still
    // there when it is shown again.
    connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
    setReplaceMode(false);
}

void TfrmFindRep::setReplaceMode(bool on)
{
    m_replaceMode = on;
    for (QWidget *w : {static_cast<QWidget *>(lblReplace), static_cast<QWidget *>(cmbReplace),
                       static_cast<QWidget *>(chkPrompt), static_cast<QWidget *>(btnReplace),
                       static_cast<QWidget *>(btnReplaceAll)})
        w->setVisible(on);
    // Shrinks or grows the window to the controls that are left visible.
    adjustSize();
}

void TfrmFindRep::clearMatch()
{
    m_matchStart = 0;
    m_matchEnd = 0;
}

// After clearMatch this is also true for a caret at position 0, so callers first test that the
// range is not 0, 0.
bool TfrmFindRep::matchIsSelected() const
{
    return m_editor && int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)) == m_matchStart
           && int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)) == m_matchEnd;
}

// Binding the same editor again keeps the last match, so Replace can follow a FindNext. Another
// editor starts without a match, since positions from one text mean nothing in the other, and the
// old editor is disconnected so that typing there cannot clear the new range.
void TfrmFindRep::bind(QsciScintilla *editor)
{
    if (m_editor == editor)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    clearMatch();
    if (editor) {
        // A change made by hand makes the kept range meaningless.
        connect(editor, &QsciScintilla::textChanged, this, [this] {
            // textChanged also fires inside replaceSelectedText. m_changing is set around that
            // call, so our own edit is not taken for one made by hand; the DoFind that follows
            // sets the new range.
            if (!m_changing)
                clearMatch();
        });
    }
}

void TfrmFindRep::ShowForEditor(QsciScintilla *editor, bool replaceMode)
{
    bind(editor);
    setReplaceMode(replaceMode);
    show();
    raise();
    activateWindow();
    cmbFind->setFocus();
}

bool TfrmFindRep::FindNext(QsciScintilla *editor)
{
    bind(editor);
    return DoFind();
}

// Returns true when a match was found and selected. False can mean an empty text, no editor or no
// further match, and only the empty text is reported here; the callers tell the others apart.
bool TfrmFindRep::DoFind()
{
    const QString text = cmbFind->currentText();
    if (text.isEmpty()) {
        ShowError(QStringLiteral("Nothing to find"));
        return false;
    }
    QStringList history;
    for (int i = 0; i < cmbFind->count(); ++i)
        history << cmbFind->itemText(i);
    // The comparison ignores case: with "Abc" in the list, a search for "abc" adds no item, though
    // the search still uses the text as typed.
    if (!history.contains(text, Qt::CaseInsensitive)) {
        cmbFind->insertItem(0, text);
        cmbFind->setCurrentIndex(0);
    }
    if (!m_editor)
        return false;
    const bool forward = !rdbBack->isChecked();
    const bool regex = chkRegExpression->isChecked();
    // Negative values make findFirst start at the caret. Going forward this is enough, because the
    // caret stands at the end of the match found last.
    int line = -1;
    int index = -1;
    if (!forward && EditorHasSelection(m_editor)) {
        // Backward from the start of the selection, so the match found last is passed.
        int l2 = 0, i2 = 0;
        // With bytes 10 to 14 selected and the caret at 14, a backward search from the caret would
        // find the same match again; from 10 it goes on to the one before.
        m_editor->getSelection(&line, &index, &l2, &i2);
    }
    // Wrapping is off, so the search fails at the end of the text. The question in btnFindClick
    // depends on that failure. The last argument picks the C++11 engine when regular expressions
    // are on.
    const bool found = m_editor->findFirst(text, regex, chkCaseSensitive->isChecked(), chkWholeWord->isChecked(),
                                           false, forward, line, index, true, false, regex);
    if (found) {
        // Read back as byte positions, the unit that SCI_SETSEL takes in ReplaceOne.
        m_matchStart = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
        m_matchEnd = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    } else {
        clearMatch();
    }
    return found;
}

// Replaces the kept match, if there is one, and searches on. The result tells whether another
// match was found, not whether something was replaced: a first call with no match and no selection
// only searches.
bool TfrmFindRep::ReplaceOne()
{
    if (m_editor && (m_matchStart != 0 || m_matchEnd != 0) && !matchIsSelected()) {
        // The caret went elsewhere since the search: the old match is not replaced.
        const int start = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
        const int end = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
        // For a match at 10 to 14 and a caret since put at 20, start and end are both 20: the
        // match is dropped, nothing is replaced and the search goes on from 20. If other text is
        // selected instead, the match is kept and selected again below.
        if (start == end)
            clearMatch();
    }
    if (m_editor && (m_matchStart != 0 || m_matchEnd != 0)) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(m_matchStart),
                                static_cast<long>(m_matchEnd));
    }
    if (m_editor && EditorHasSelection(m_editor)) {
        m_changing = true;
        m_editor->replaceSelectedText(cmbReplace->currentText());
        m_changing = false;
    }
    return DoFind();
}

int TfrmFindRep::ReplaceAll()
{
    if (!m_editor)
        return 0;
    const QString findText = cmbFind->currentText();
    const QString replaceText = cmbReplace->currentText();
    TReplaceAllSteps steps;
    steps.replaceOne = [this](bool *replaced) {
        // Must be worked out before ReplaceOne, which moves on to the next match. It follows the
        // same cases: an empty match, say 5 to 5, selects nothing and so does not count as
        // replaced.
        const bool hasMatch = (m_matchStart != 0 || m_matchEnd != 0)
                              && (matchIsSelected() || EditorHasSelection(m_editor));
        *replaced = hasMatch ? m_matchEnd > m_matchStart : EditorHasSelection(m_editor);
        return ReplaceOne();
    };
    steps.confirm = [findText, replaceText] {
        return AskYesNo(QStringLiteral("Would you like to replace this occurrence of ") + findText + QStringLiteral(" to ")
                        + replaceText);
    };
    steps.skip = [this] {
        // The declined occurrence is left behind and never replaced.
        const int start = m_matchStart;
        const int end = m_matchEnd;
        // With no match and no selection left, the next ReplaceOne has nothing to replace and just
        // searches from the new caret.
        clearMatch();
        // For a declined match at 10 to 12 the caret goes to 11 in both directions: forward cannot
        // start at 10 again, and backward cannot end at 12 again. qMax keeps the caret from
        // passing the start of an empty match.
        const int caret = rdbBack->isChecked() ? qMax(start, end - 1) : start + 1;
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
    };
    // Groups the replacements, so a single undo takes them all back.
    m_editor->beginUndoAction();
    const int count = RunReplaceAll(steps, chkPrompt->isChecked());
    m_editor->endUndoAction();
    if (count < 0)
        DebugLog(QStringLiteral("Narrowly avoided an infinite loop. Trying to find '") + findText
                 + QStringLiteral("' and replace with '") + replaceText + QStringLiteral("'. Actual data is:\r\n")
                 + m_editor->text());
    return count;
}

void TfrmFindRep::btnFindClick()
{
    const TBoxOwner boxOwner(this); // the boxes its buttons ask for open above the dialog
    // Each failed search leads to the question; Yes moves the caret to the far end and searches
    // again, so a text that occurs nowhere brings the question back until the answer is No.
    while (!DoFind()) {
        // An empty text was already reported by DoFind.
        if (cmbFind->currentText().isEmpty() || !m_editor)
            return;
        if (!AskYesNo(QStringLiteral("No more occurrences of '") + cmbFind->currentText()
                      + QStringLiteral("' were found. Would you like to search the entire document again?")))
            return;
        if (rdbBack->isChecked()) {
            const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            // The jump also drops the selection, so DoFind starts from the caret. qMax matters for
            // tiny texts: length 1 would give -1, which becomes a huge position as an unsigned
            // value.
            m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(qMax(0L, length - 2)));
        } else {
            m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
        }
    }
}

void TfrmFindRep::btnReplaceClick()
{
    const TBoxOwner boxOwner(this); // the boxes its buttons ask for open above the dialog
    // Tested before ReplaceOne, which would otherwise replace the current match first and only
    // then complain about the empty text.
    if (cmbFind->currentText().isEmpty()) {
        ShowError(QStringLiteral("Nothing to find"));
        return;
    }
    if (!ReplaceOne())
        ShowInfo(QStringLiteral("No more occurrences of ") + cmbFind->currentText() + QStringLiteral(" were found"));
}

void TfrmFindRep::btnReplaceAllClick()
{
    const TBoxOwner boxOwner(this); // the boxes its buttons ask for open above the dialog
    if (cmbFind->currentText().isEmpty()) {
        ShowError(QStringLiteral("Nothing to find"));
        return;
    }
    const int count = ReplaceAll();
    // The count may be -1 when the run was stopped; it is passed on as it is for the report.
    ShowInfo(ReplaceAllReport(count, cmbFind->currentText(), cmbReplace->currentText()));
}

bool TfrmFindRep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == cmbFind->lineEdit()) {
                QStringList history;
                for (int i = 0; i < cmbFind->count(); ++i)
                    history << cmbFind->itemText(i);
                const QString text = cmbFind->currentText();
                AddToHistory(history, text, kFindHistoryLimit);
                // clear() also empties the edit field and addItems() can put the first item into
                // it, so the text is saved before and set again after. The search below reads it
                // from there.
                cmbFind->clear();
                cmbFind->addItems(history);
                cmbFind->setCurrentText(text);
                btnFindClick();
                return true;
            }
            if (watched == cmbReplace->lineEdit()) {
                QStringList history;
                for (int i = 0; i < cmbReplace->count(); ++i)
                    history << cmbReplace->itemText(i);
                const QString text = cmbReplace->currentText();
                AddToHistory(history, text, kFindHistoryLimit);
                cmbReplace->clear();
                cmbReplace->addItems(history);
                cmbReplace->setCurrentText(text);
                btnReplaceClick();
                // The key is used up here; passed on, it would reach the dialog's own handling of
                // Enter.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
