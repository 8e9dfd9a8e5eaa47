/*
 * Lets the user tick catalog objects and writes their DDL into one script file. Open creates the
 * script writer and FillObjectList turns what it lists into rows, each row holding an index into
 * m_entries, so the rows and the entries have to be rebuilt and dropped together. generateScript
 * gathers the ticked rows, checks the output path and runs the writer on the GUI thread, pumping
 * events from the progress callback. Because of that pumping, m_writing guards against a second
 * start and against closing until the writer returns.
 */
#include "design/ui/frmscriptingwizard.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/ui/wizardkeys.h"
#include "design/ddlscriptwriter.h"
#include "design/scriptlistobject.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// Item data role under which a row keeps the index of its entry in m_entries.
constexpr int kEntryRole = Qt::UserRole + 1;
}

TfrmScriptingWizard::TfrmScriptingWizard(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    BuildForm();
}

TfrmScriptingWizard::~TfrmScriptingWizard()
{
    FreeEntries();
}

// Builds all the widgets and connections once, from the constructor. No writer exists yet at that
// point, so the list stays empty until Open.
void TfrmScriptingWizard::BuildForm()
{
    setObjectName(QStringLiteral("frmScriptingWizard"));
    setWindowTitle(QStringLiteral("Scripting Wizard"));
    auto *layout = new QVBoxLayout(this);

    auto *group = new QGroupBox(QStringLiteral("Objects to script"), this);
    auto *boxes = new QHBoxLayout(group);
    // Takes the member pointer by reference, so creating the box also sets the member that
    // FillObjectList, SetWriting and generateScript use later.
    auto check = [&](QCheckBox *&box, const char *name, const QString &caption, bool on) {
        box = new QCheckBox(caption, group);
        box->setObjectName(QLatin1String(name));
        box->setChecked(on);
        boxes->addWidget(box);
    };
    check(chkTables, "chkTables", QStringLiteral("Tables"), true);
    check(chkViews, "chkViews", QStringLiteral("Views"), false);
    check(chkProcedures, "chkProcedures", QStringLiteral("Stored Procedures"), false);
    check(chkIndexes, "chkIndexes", QStringLiteral("Indexes"), true);
    check(chkTriggers, "chkTriggers", QStringLiteral("Triggers"), false);
    layout->addWidget(group);
    // These three decide which objects are listed, so a change refills the list. The index and
    // trigger boxes do not affect the rows; generateScript reads them when it starts. The
    // visibility test keeps changes made before the window is shown from filling the list.
    for (QCheckBox *box : {chkTables, chkViews, chkProcedures})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (isVisible())
                FillObjectList();
        });

    auto *output = new QHBoxLayout;
    output->addWidget(new QLabel(QStringLiteral("Output File:"), this));
    txtOutputFileName = new QLineEdit(this);
    txtOutputFileName->setObjectName(QStringLiteral("txtOutputFileName"));
    output->addWidget(txtOutputFileName, 1);
    btnBrowse = new QPushButton(QStringLiteral("&Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    output->addWidget(btnBrowse);
    layout->addLayout(output);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(
            this, QString(), txtOutputFileName->text(),
            QStringLiteral("SQL Scripts (*.sql);;Text Files (*.txt);;All Files (*)"));
        if (name.isEmpty())
            return;
        // A name without a suffix gets ".sql": "report" becomes "report.sql", while "report.txt"
        // stays as chosen. A cancelled dialog gives an empty name and leaves the field alone.
        txtOutputFileName->setText(QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".sql") : name);
    });

    auto *note = new QLabel(QStringLiteral("<b>Important:</b> You will only see objects that are cached in the catalog "
                                           "window. If you do not see the desired object, make sure you see it in the "
                                           "catalog window and run this wizard again."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    lstObjects = new QListWidget(this);
    lstObjects->setObjectName(QStringLiteral("lstObjects"));
    lstObjects->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lstObjects, 1);
    ppmObjects = new QMenu(this);
    ppmObjects->setObjectName(QStringLiteral("ppmObjects"));
    ppmObjects->addAction(QStringLiteral("Select All"), this, &TfrmScriptingWizard::SelectAll1Click)
        ->setObjectName(QStringLiteral("SelectAll1"));
    ppmObjects->addSeparator();
    ppmObjects->addAction(QStringLiteral("Toggle Selection"), this, &TfrmScriptingWizard::ToggleSelection1Click)
        ->setObjectName(QStringLiteral("ToggleSelection1"));
    connect(lstObjects, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ppmObjects->popup(lstObjects->viewport()->mapToGlobal(at)); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("<b>TIP:</b> Click the right mouse button to select multiple tables"),
                                 this));
    prbMain = new QProgressBar(this);
    prbMain->setObjectName(QStringLiteral("prbMain"));
    // The bar counts in percent, which is what the progress callback in generateScript computes.
    prbMain->setRange(0, 100);
    prbMain->hide();
    bottom->addWidget(prbMain, 1);
    chkCloseAfter = new QCheckBox(QStringLiteral("Close window after completion"), this);
    chkCloseAfter->setObjectName(QStringLiteral("chkCloseAfter"));
    chkCloseAfter->setChecked(true);
    bottom->addWidget(chkCloseAfter);
    btnStart = new QPushButton(QStringLiteral("&Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    // With auto-default off, the dialog does not pick Start, or Close below, as the button that
    // Enter presses.
    btnStart->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    bottom->addWidget(btnStart);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    connect(btnStart, &QPushButton::clicked, this, &TfrmScriptingWizard::generateScript);
    connect(btnClose, &QPushButton::clicked, this, &TfrmScriptingWizard::reject);

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setSizeGripEnabled(false);
    layout->addWidget(stbMain);
    resize(620, 520);
}

// Prepares the window without showing it. The writer has to exist before FillObjectList, which
// leaves the list empty without one. The default output folder is created here, so the suggested
// path can be used as it stands.
void TfrmScriptingWizard::Open(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection *tables,
                               TDBProcCollection *procedures)
{
    m_writer = std::make_unique<TDDLScriptWriter>(connection, plugin, tables, procedures);
    FillObjectList();
    const QString folder = GetDataFolder() + QStringLiteral("Scripts") + QDir::separator();
    QDir().mkpath(folder);
    txtOutputFileName->setText(folder + QStringLiteral("DDLScripts.sql"));
}

// Blocks until the window closes, then drops the rows and the entries they index, so a later
// Execute starts with no ticks carried over.
void TfrmScriptingWizard::Execute(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection *tables,
                                  TDBProcCollection *procedures)
{
    Open(connection, plugin, tables, procedures);
    exec();
    lstObjects->clear();
    FreeEntries();
}

void TfrmScriptingWizard::FreeEntries()
{
    m_entries.clear();
}

// Rebuilds the list from the writer and the three type boxes. Ticks are carried over by caption:
// with one table ticked, switching Views on keeps that tick. A row that disappears because its
// type is switched off loses its tick, and it comes back unticked.
void TfrmScriptingWizard::FillObjectList()
{
    QSet<QString> ticked;
    for (int i = 0; i < lstObjects->count(); ++i) {
        if (lstObjects->item(i)->checkState() == Qt::Checked)
            ticked.insert(lstObjects->item(i)->text());
    }
    // Rows and entries go together, since a remaining row would hold an index into an emptied
    // vector.
    lstObjects->clear();
    FreeEntries();
    if (!m_writer)
        return;
    for (const TScriptItem &item :
         m_writer->ListObjects(chkTables->isChecked(), chkViews->isChecked(), chkProcedures->isChecked())) {
        // The entry is pushed before the row is made, so size() - 1 below is its index: 0 for the
        // first row, 1 for the second.
        m_entries.push_back(std::make_unique<TScriptListObject>(item.object));
        auto *row = new QListWidgetItem(item.caption, lstObjects);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A check state has to be set even for unticked rows, because Qt draws no check box for an
        // item that has none.
        row->setCheckState(ticked.contains(item.caption) ? Qt::Checked : Qt::Unchecked);
        row->setData(kEntryRole, qulonglong(m_entries.size() - 1));
        row->setIcon(QIcon::fromTheme(item.object.kind == TScriptListObject::Procedure ? QStringLiteral("system-run")
                                      : item.object.kind == TScriptListObject::View ? QStringLiteral("document-open")
                                                                                     : QStringLiteral("x-office-spreadsheet")));
    }
}

// Ticks every listed row; the highlighted selection plays no part in what is scripted.
void TfrmScriptingWizard::SelectAll1Click()
{
    for (int i = 0; i < lstObjects->count(); ++i)
        lstObjects->item(i)->setCheckState(Qt::Checked);
}

// Inverts the tick of each row, so ticked rows A and B out of A, B and C become just C.
void TfrmScriptingWizard::ToggleSelection1Click()
{
    for (int i = 0; i < lstObjects->count(); ++i) {
        QListWidgetItem *item = lstObjects->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Switches the window between idle and writing. Each call with true needs one with false after it,
// because Qt stacks override cursors and an unmatched one would leave the wait cursor on. The
// inputs are disabled because events are processed during the write and clicks would otherwise get
// through.
void TfrmScriptingWizard::SetWriting(bool writing)
{
    m_writing = writing;
    for (QWidget *w : std::initializer_list<QWidget *>{btnStart, btnClose, lstObjects, btnBrowse, txtOutputFileName,
                                                       chkTables, chkViews, chkProcedures, chkIndexes, chkTriggers})
        w->setEnabled(!writing);
    prbMain->setVisible(writing);
    prbMain->setValue(0);
    if (writing)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Collects, checks, writes and reports, in that order. Each early return before SetWriting(true)
// leaves the window as it was, so the user can correct the input and press Start again.
void TfrmScriptingWizard::generateScript()
{
    if (m_writing || !m_writer)
        return;
    QList<TScriptItem> items;
    for (int i = 0; i < lstObjects->count(); ++i) {
        const QListWidgetItem *row = lstObjects->item(i);
        if (row->checkState() != Qt::Checked)
            continue;
        const auto entry = row->data(kEntryRole).toULongLong();
        // An index beyond the entries is logged and its row skipped; the other ticked rows are
        // still scripted.
        if (entry >= m_entries.size()) {
            DebugLog(QStringLiteral("Inside TfrmScriptingWizard::generateScript(). List object is null"));
            continue;
        }
        // The entry is copied, so the writer works on its own list and not on m_entries.
        items.append({row->text(), *m_entries.at(entry)});
    }
    if (items.isEmpty()) {
        ShowError(QStringLiteral("Please select at least one object from the list. If you do not see the desired "
                                 "objects here, close this window, refresh the Catalog and rerun this wizard."));
        return;
    }
    const QString path = txtOutputFileName->text().trimmed();
    if (path.isEmpty()) {
        ShowError(QStringLiteral("Please enter the name of the output file."));
        return;
    }
    if (QFileInfo::exists(path)
        && !AskYesNo(QStringLiteral("The output file ") + path
                     + QStringLiteral(" already exist. Would you like to overwrite?")))
        return;
    // The writer outlives a single run, so both options are set again before each write.
    m_writer->scriptIndexes = chkIndexes->isChecked();
    m_writer->scriptTriggers = chkTriggers->isChecked();
    SetWriting(true);
    // Lets the disabled controls and the progress bar be painted before the writer takes over the
    // thread.
    QApplication::processEvents();
    const TScriptOutcome outcome = m_writer->Write(path, items, [this](int done, int total, const QString &caption) {
        stbMain->showMessage(QStringLiteral("Processing ") + caption);
        // Integer percent: 3 of 8 gives 37. A total of zero shows 0 instead of dividing by it.
        prbMain->setValue(total > 0 ? done * 100 / total : 0);
        QApplication::processEvents();
        return true;
    });
    // Comes before any message box, so the questions and errors below appear without the wait
    // cursor and with the controls enabled.
    SetWriting(false);
    stbMain->clearMessage();
    // Two failures are told apart: the file could not be written, or it was written but the DDL of
    // an object could not be read. Both leave the window open with its ticks, whatever the close
    // option says.
    if (!outcome.written) {
        ShowError(QStringLiteral("Unable to create output file ") + path
                  + QStringLiteral(". Make sure this file is not being used by any other program\r\n\r\n")
                  + outcome.writeError);
        return;
    }
    if (!outcome.complete()) {
        ShowError(QStringLiteral("The script ") + path + QStringLiteral(" is incomplete: the DDL of ")
                  + outcome.failedObject + QStringLiteral(" could not be read.\r\n\r\n") + outcome.failureReason);
        return;
    }
    if (AskYesNo(QStringLiteral("Script generated successfully.\r\n\r\nWould you like Tabrix to open Windows Explorer "
                                "to display the newly-created script file?")))
        OpenLocalFile(QFileInfo(path).absolutePath());
    // The option is read now, and its box stays enabled during the write, so a change made
    // meanwhile still counts.
    if (chkCloseAfter->isChecked())
        QDialog::reject();
}

// Esc also arrives here, and disabling the Close button does not stop it, so the request is
// dropped while the writer is running.
void TfrmScriptingWizard::reject()
{
    if (m_writing)
        return;
    QDialog::reject();
}

// The title bar's close button is refused during a write, since the writer's callback still uses
// this window.
void TfrmScriptingWizard::closeEvent(QCloseEvent *event)
{
    if (m_writing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
