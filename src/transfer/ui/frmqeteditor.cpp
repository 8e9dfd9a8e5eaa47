/*
 * Edits one export template in a dialog and, in a second dialog, lists the settings of a template
 * as text. Loading parses the file into a TExpFmt, shows the page that fits its exportType and
 * fills that page's fields; saving puts the fields of the same page back into that object and
 * calls its Save. The editor owns the loaded object in fmt, and Save File is enabled by a
 * successful load, so a load has to come before a save. The debug window reads into an object of
 * its own and shares no state with the editor.
 */
#include "transfer/ui/frmqeteditor.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/ui/wizardkeys.h"
#include "transfer/expfmt.h"
#include "transfer/exportplan.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {
// Makes a line edit owned by `parent`, with an object name by which it can be looked up. With
// `password` set the characters are masked on screen, while text() still returns what was typed,
// which the save relies on.
QLineEdit *edit(QWidget *parent, const char *name, bool password = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// Queries get a Scintilla editor rather than a line edit, so they can run over several lines. The
// shared editor settings are applied here, once for each of the three query fields.
QsciScintilla *sqlEditor(QWidget *parent, const char *name)
{
    auto *e = new QsciScintilla(parent);
    e->setObjectName(QLatin1String(name));
    ApplyEditorSettings(e);
    return e;
}

// "DSN:", "User ID:", "Password:" and "SQL String:" of one side.
void loginRows(QGridLayout *g, int row, QLineEdit *dsn, QLineEdit *uid, QLineEdit *pwd, QsciScintilla *sql)
{
    // The layout was built on its page, so parentWidget() is that page and becomes the parent of
    // the labels. The block takes four rows starting at `row`: called with 1 it fills rows 1 to 4,
    // so whatever follows it must start at row 5.
    QWidget *p = g->parentWidget();
    g->addWidget(new QLabel(QStringLiteral("DSN:"), p), row, 0);
    g->addWidget(dsn, row, 1);
    g->addWidget(new QLabel(QStringLiteral("User ID:"), p), row + 1, 0);
    g->addWidget(uid, row + 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Password:"), p), row + 2, 0);
    g->addWidget(pwd, row + 2, 1);
    g->addWidget(new QLabel(QStringLiteral("SQL String:"), p), row + 3, 0);
    g->addWidget(sql, row + 3, 1);
}
} // namespace

TfrmQetEditor::TfrmQetEditor(QWidget *owner)
    : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmQetEditor"));
    setWindowTitle(QStringLiteral("Tabrix Export Template Editor"));
    resize(620, 560);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *important = new QLabel(QStringLiteral("Important:"), this);
    QFont bold = important->font();
    bold.setBold(true);
    important->setFont(bold);
    important->setStyleSheet(QStringLiteral("color: red"));
    top->addWidget(important);
    top->addWidget(new QLabel(QStringLiteral("Incorrect modification to a .QET file may cause unpredictable results"), this), 1);
    v->addLayout(top);

    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    // Page for templates whose exportType is not '1': two logins, each with its query. The titles
    // stand in rows 0 and 5, the login blocks in rows 1 to 4 and 6 to 9.
    tbDB = new QWidget(pgcMain);
    tbDB->setObjectName(QStringLiteral("tbDB"));
    {
        auto *g = new QGridLayout(tbDB);
        txtSDSN = edit(tbDB, "txtSDSN");
        txtSUID = edit(tbDB, "txtSUID");
        txtSPWD = edit(tbDB, "txtSPWD", true);
        txtSSQL = sqlEditor(tbDB, "txtSSQL");
        txtTDSN = edit(tbDB, "txtTDSN");
        txtTUID = edit(tbDB, "txtTUID");
        txtTPWD = edit(tbDB, "txtTPWD", true);
        txtTSQL = sqlEditor(tbDB, "txtTSQL");
        g->addWidget(new QLabel(QStringLiteral("Source DB:"), tbDB), 0, 0, 1, 2);
        loginRows(g, 1, txtSDSN, txtSUID, txtSPWD, txtSSQL);
        g->addWidget(new QLabel(QStringLiteral("Target DB:"), tbDB), 5, 0, 1, 2);
        loginRows(g, 6, txtTDSN, txtTUID, txtTPWD, txtTSQL);
    }
    // Page for exportType '1': one source login and the settings of the output file. The login
    // block ends at row 4, so the file settings take rows 5 to 7 and the check boxes share row 8
    // across both columns.
    tbText = new QWidget(pgcMain);
    tbText->setObjectName(QStringLiteral("tbText"));
    {
        auto *g = new QGridLayout(tbText);
        txtFDSN = edit(tbText, "txtFDSN");
        txtFUID = edit(tbText, "txtFUID");
        txtFPWD = edit(tbText, "txtFPWD", true);
        txtFSQL = sqlEditor(tbText, "txtFSQL");
        g->addWidget(new QLabel(QStringLiteral("Source DB:"), tbText), 0, 0, 1, 2);
        loginRows(g, 1, txtFDSN, txtFUID, txtFPWD, txtFSQL);
        txtFOutputFileName = edit(tbText, "txtFOutputFileName");
        txtFFieldSeperator = edit(tbText, "txtFFieldSeperator");
        txtEnclosure = edit(tbText, "txtEnclosure");
        g->addWidget(new QLabel(QStringLiteral("Output File:"), tbText), 5, 0);
        g->addWidget(txtFOutputFileName, 5, 1);
        g->addWidget(new QLabel(QStringLiteral("Field Seperator:"), tbText), 6, 0);
        g->addWidget(txtFFieldSeperator, 6, 1);
        g->addWidget(new QLabel(QStringLiteral("Enclosure Text:"), tbText), 7, 0);
        g->addWidget(txtEnclosure, 7, 1);
        chkFixedLength = new QCheckBox(QStringLiteral("Fixed Length"), tbText);
        chkFixedLength->setObjectName(QStringLiteral("chkFixedLength"));
        chkIncTitle = new QCheckBox(QStringLiteral("Include Title"), tbText);
        chkIncTitle->setObjectName(QStringLiteral("chkIncTitle"));
        chkWriteNulls = new QCheckBox(QStringLiteral("Write nulls as NULL"), tbText);
        chkWriteNulls->setObjectName(QStringLiteral("chkWriteNulls"));
        auto *checks = new QHBoxLayout;
        checks->addWidget(chkFixedLength);
        checks->addWidget(chkIncTitle);
        checks->addWidget(chkWriteNulls);
        g->addLayout(checks, 8, 0, 1, 2);
    }
    pgcMain->addWidget(tbDB);
    pgcMain->addWidget(tbText);
    v->addWidget(pgcMain, 1);

    auto *bottom = new QHBoxLayout;
    chkVersion39 = new QCheckBox(QStringLiteral("Load version 3.x compatible file"), this);
    chkVersion39->setObjectName(QStringLiteral("chkVersion39"));
    btnLoadFile = new QPushButton(QStringLiteral("&Load File"), this);
    btnLoadFile->setObjectName(QStringLiteral("btnLoadFile"));
    btnSaveFile = new QPushButton(QStringLiteral("&Save File"), this);
    btnSaveFile->setObjectName(QStringLiteral("btnSaveFile"));
    // Stays off until LoadFile has a template to write back.
    btnSaveFile->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a line edit
    // would then press one of them.
    for (QPushButton *b : {btnLoadFile, btnSaveFile, btnClose})
        b->setAutoDefault(false);
    bottom->addWidget(chkVersion39, 1);
    bottom->addWidget(btnLoadFile);
    bottom->addWidget(btnSaveFile);
    bottom->addWidget(btnClose);
    v->addLayout(bottom);
    connect(btnLoadFile, &QPushButton::clicked, this, &TfrmQetEditor::btnLoadFileClick);
    connect(btnSaveFile, &QPushButton::clicked, this, &TfrmQetEditor::btnSaveFileClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here and not in the header because fmt is a unique_ptr to a type the header only
// declares; deleting it needs the full TExpFmt, which expfmt.h supplies in this file.
TfrmQetEditor::~TfrmQetEditor() = default;

void TfrmQetEditor::btnLoadFileClick()
{
    btnSaveFile->setEnabled(false);
    QFileDialog dlgOpen(this, QStringLiteral("Open"));
    dlgOpen.setObjectName(QStringLiteral("dlgOpen"));
    // Uses Qt's own dialog in place of the platform's, so the chooser is an ordinary widget that
    // carries the object name set above.
    dlgOpen.setOption(QFileDialog::DontUseNativeDialog, true);
    dlgOpen.setFileMode(QFileDialog::ExistingFile);
    dlgOpen.setNameFilter(QStringLiteral("Tabrix Export Template (*.qet)"));
    dlgOpen.setDefaultSuffix(QStringLiteral("qet"));
    if (dlgOpen.exec() != QDialog::Accepted || dlgOpen.selectedFiles().isEmpty())
        return;
    LoadFile(dlgOpen.selectedFiles().constFirst());
}

// Parses the file, then fills the page of its kind from the parsed object. Save File is off during
// the load and comes back on in the last step, so it stays off after a failed read.
bool TfrmQetEditor::LoadFile(const QString &file)
{
    btnSaveFile->setEnabled(false);
    // The file is read into a new object and not into fmt, so a half-read template never becomes
    // the current one. On failure this object is also what still holds the error text after fmt
    // has been reset.
    auto loaded = std::make_unique<TExpFmt>(file, '0');
    // The check box picks the reader for the 3.x layout; the file itself is not probed for its
    // version, so the box has to be set before loading.
    const bool ok = chkVersion39->isChecked() ? loaded->ReadFromFile3x() : loaded->ReadFromFile();
    if (!ok) {
        // The template loaded before is gone: nothing may be saved over it.
        fmt.reset();
        ShowInfo(QStringLiteral("Unable to read template file: ") + loaded->ReadError());
        return false;
    }
    fmt = std::move(loaded);
    const TExpConnectionInfo info = fmt->GetConnectionInfo();
    // exportType '1' is the text export and any other value goes to the database page.
    // btnSaveFileClick makes the same test, so both places must change together.
    if (fmt->exportType == '1') {
        pgcMain->setCurrentWidget(tbText);
        txtFUID->setText(info.sourceUser);
        txtFPWD->setText(info.sourcePassword);
        txtFDSN->setText(info.sourceDsn);
        txtFOutputFileName->setText(fmt->GetStoredOutputFileName());
        txtFFieldSeperator->setText(fmt->GetSeparator());
        chkFixedLength->setChecked(fmt->GetFixedLength());
        chkIncTitle->setChecked(fmt->GetIncludeTitles());
        chkWriteNulls->setChecked(fmt->GetWriteNulls());
        txtFSQL->setText(fmt->GetSourceSQL());
        txtEnclosure->setText(fmt->GetEncloseByString());
    } else {
        pgcMain->setCurrentWidget(tbDB);
        txtSUID->setText(info.sourceUser);
        txtSPWD->setText(info.sourcePassword);
        txtSDSN->setText(info.sourceDsn);
        txtSSQL->setText(info.sourceSQL);
        txtTUID->setText(info.targetUser);
        txtTPWD->setText(info.targetPassword);
        txtTDSN->setText(info.targetDsn);
        txtTSQL->setText(info.targetSQL);
        // The page has no fields for these two. They are kept here because SetOdbcExport takes
        // them as arguments, and the save would otherwise have nothing to pass for them.
        outputTable = info.outputTable;
        outputOwner = info.outputOwner;
    }
    btnSaveFile->setEnabled(true);
    return true;
}

void TfrmQetEditor::btnSaveFileClick()
{
    // Guards a call made while no template is loaded, since this is a public slot and can be
    // reached without the button.
    if (!fmt)
        return;
    if (fmt->exportType == '1') {
        // The arguments go by position and most are strings, so a swapped pair would still
        // compile. The order is user, password, DSN, file, separator, enclosure; the null option
        // goes last, as 1 or 0.
        fmt->SetTextExport(txtFUID->text(), txtFPWD->text(), txtFDSN->text(), txtFOutputFileName->text(),
                           txtFFieldSeperator->text(), txtEnclosure->text(), chkFixedLength->isChecked(),
                           chkIncTitle->isChecked(), txtFSQL->text(), chkWriteNulls->isChecked() ? 1 : 0);
    } else {
        // Source login first, then target login, then the table and owner kept from the load, then
        // the two queries.
        fmt->SetOdbcExport(txtSUID->text(), txtSPWD->text(), txtSDSN->text(), txtTUID->text(), txtTPWD->text(),
                           txtTDSN->text(), outputTable, outputOwner, txtSSQL->text(), txtTSQL->text());
    }
    if (fmt->Save()) {
        BoxRequest box;
        box.kind = BoxKind::Plain;
        box.text = QStringLiteral("File successfully saved");
        box.buttons = {QStringLiteral("OK")};
        ShowBox(box);
    }
}

// ---- contents window ------------------------------------------------------------------

TfrmDebug::TfrmDebug(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral("Debug Window"));
    resize(520, 420);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("View Contents of a QET file"), this));
    auto *row = new QHBoxLayout;
    txtQetFile = new QLineEdit(this);
    txtQetFile->setObjectName(QStringLiteral("txtQetFile"));
    Button3 = new QPushButton(QStringLiteral("&Show"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    row->addWidget(txtQetFile, 1);
    row->addWidget(Button3);
    v->addLayout(row);
    txtAnswer = new QPlainTextEdit(this);
    txtAnswer->setObjectName(QStringLiteral("txtAnswer"));
    // Without wrapping, each setting stays on one line of the view, however long its query or path
    // is.
    txtAnswer->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(txtAnswer, 1);
    Button2 = new QPushButton(QStringLiteral("&Close"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    v->addWidget(Button2, 0, Qt::AlignRight);
    for (QPushButton *b : {Button3, Button2})
        b->setAutoDefault(false);
    connect(Button3, &QPushButton::clicked, this, &TfrmDebug::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the named file afresh on each click, so the text shown follows the file on disk and not
// what an open editor window holds.
void TfrmDebug::Button3Click()
{
    const QString file = txtQetFile->text();
    // isFile() is also false for a folder and for an empty name, so these get the same message as
    // a missing file.
    if (!QFileInfo(file).isFile()) {
        ShowInfo(QStringLiteral("File does not exist"));
        return;
    }
    // A local object is enough: its contents are turned into text before it goes out of scope at
    // the end of the click.
    TExpFmt fmt(file, '0');
    if (!fmt.ReadFromFile()) {
        ShowInfo(QStringLiteral("Error reading the QET file"));
        return;
    }
    // setPlainText replaces the former contents. After either error above the text of the last
    // good file stays in the view.
    txtAnswer->setPlainText(TemplateContentsLines(fmt).join(QLatin1Char('\n')));
}
