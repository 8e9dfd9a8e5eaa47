/*
 * Runs a three-page modal wizard that collects the settings of a stand-alone report; it writes no
 * file itself. The constructor builds the pages and wires the buttons, and Execute loads the texts
 * for one connection and blocks until the dialog closes. After that the choices can be read
 * through IsDynamic, TypedConnectionString and the public controls. MovePage picks the next page
 * from the one shown and the static or dynamic choice, while ShowPage switches the page and the
 * button states together. Execute copies defaultConnectionString into the editor, so a value set
 * later does not reach the page.
 */
#include "results/ui/frmsave2exe.h"

#include "app/msgbox.h"
#include "dbaccess/connstring.h"
#include "dbaccess/directdb.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Controls get the dialog or one of its pages as parent, so Qt deletes them with the dialog.
// lblStatic, lblDynamic and txtPrerequites stay empty here because Execute writes their texts, one
// of which depends on the driver name.
TfrmSave2Exe::TfrmSave2Exe(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSave2Exe"));
    setWindowTitle(QStringLiteral("Save to executable"));
    resize(520, 420);
    auto *layout = new QVBoxLayout(this);
    lblHeader = new QLabel(this);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setWordWrap(true);
    lblHeader->setText(QStringLiteral("This screen is used to save contents of a result grid to an executable file. The "
                                      "newly created file will be a stand-alone executable file that does not require "
                                      "any other file to run."));
    layout->addWidget(lblHeader);
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pgcPages"));
    layout->addWidget(pages, 1);

    // Executable type
    tbExeType = new QWidget(pages);
    tbExeType->setObjectName(QStringLiteral("tbExeType"));
    auto *typeLayout = new QVBoxLayout(tbExeType);
    typeLayout->addWidget(new QLabel(QStringLiteral("Executable type"), tbExeType));
    // An exclusive group unchecks one button when the other is checked. Since btnStatic starts
    // checked, one of the two is on from the beginning, which lets IsDynamic look at btnDynamic
    // alone.
    auto *group = new QButtonGroup(this);
    btnStatic = new QToolButton(tbExeType);
    btnStatic->setObjectName(QStringLiteral("btnStatic"));
    btnStatic->setText(QStringLiteral("Static Executable"));
    btnStatic->setCheckable(true);
    btnStatic->setChecked(true);
    btnDynamic = new QToolButton(tbExeType);
    btnDynamic->setObjectName(QStringLiteral("btnDynamic"));
    btnDynamic->setText(QStringLiteral("Dynamic Executable"));
    btnDynamic->setCheckable(true);
    group->addButton(btnStatic);
    group->addButton(btnDynamic);
    group->setExclusive(true);
    lblStatic = new QLabel(tbExeType);
    lblStatic->setObjectName(QStringLiteral("lblStatic"));
    lblStatic->setWordWrap(true);
    lblDynamic = new QLabel(tbExeType);
    lblDynamic->setObjectName(QStringLiteral("lblDynamic"));
    lblDynamic->setWordWrap(true);
    typeLayout->addWidget(btnStatic);
    typeLayout->addWidget(lblStatic);
    typeLayout->addWidget(btnDynamic);
    typeLayout->addWidget(lblDynamic);
    typeLayout->addStretch(1);
    pages->addWidget(tbExeType);

    // Connection string
    tbConnString = new QWidget(pages);
    tbConnString->setObjectName(QStringLiteral("tbConnString"));
    auto *connLayout = new QVBoxLayout(tbConnString);
    connLayout->addWidget(new QLabel(QStringLiteral("Connection String"), tbConnString));
    connLayout->addWidget(new QLabel(QStringLiteral("Prerequisites:"), tbConnString));
    txtPrerequites = new QTextEdit(tbConnString);
    txtPrerequites->setObjectName(QStringLiteral("txtPrerequites"));
    txtPrerequites->setReadOnly(true);
    txtPrerequites->setMaximumHeight(80);
    connLayout->addWidget(txtPrerequites);
    connLayout->addWidget(new QLabel(QStringLiteral("IMPORTANT:"), tbConnString));
    auto *important = new QLabel(QStringLiteral("Since the generated executable will can be run on a different machine, we "
                                                "recommend using a connection string rather than a DSN"),
                                 tbConnString);
    important->setWordWrap(true);
    connLayout->addWidget(important);
    connLayout->addWidget(new QLabel(QStringLiteral("Specify a connection string"), tbConnString));
    txtConnString = new QPlainTextEdit(tbConnString);
    txtConnString->setObjectName(QStringLiteral("txtConnString"));
    connLayout->addWidget(txtConnString, 1);
    auto *connButtons = new QHBoxLayout;
    btnHelpConnect = new QPushButton(QStringLiteral("Help me create a string"), tbConnString);
    btnHelpConnect->setObjectName(QStringLiteral("btnHelpConnect"));
    chkUseExistingConnection = new QCheckBox(QStringLiteral("Use existing connection attributes"), tbConnString);
    chkUseExistingConnection->setObjectName(QStringLiteral("chkUseExistingConnection"));
    connButtons->addWidget(btnHelpConnect);
    connButtons->addWidget(chkUseExistingConnection);
    connButtons->addStretch(1);
    connLayout->addLayout(connButtons);
    pages->addWidget(tbConnString);

    // Parameters
    tbParameters = new QWidget(pages);
    tbParameters->setObjectName(QStringLiteral("tbParameters"));
    auto *form = new QFormLayout(tbParameters);
    form->addRow(new QLabel(QStringLiteral("Executable Parameters"), tbParameters));
    txtTitle = new QLineEdit(tbParameters);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    form->addRow(QStringLiteral("Executable Title"), txtTitle);
    txtRemarks = new QPlainTextEdit(tbParameters);
    txtRemarks->setObjectName(QStringLiteral("txtRemarks"));
    form->addRow(QStringLiteral("Remarks"), txtRemarks);
    chkIncludeQuery = new QCheckBox(QStringLiteral("Include SQL Query"), tbParameters);
    chkIncludeQuery->setObjectName(QStringLiteral("chkIncludeQuery"));
    chkIncludeQuery->setChecked(true);
    form->addRow(chkIncludeQuery);
    chkSaveAllGrids = new QCheckBox(tbParameters);
    chkSaveAllGrids->setObjectName(QStringLiteral("chkSaveAllGrids"));
    form->addRow(chkSaveAllGrids);
    auto *fileRow = new QHBoxLayout;
    txtOutputFile = new QLineEdit(tbParameters);
    txtOutputFile->setObjectName(QStringLiteral("txtOutputFile"));
    btnBrowse = new QPushButton(QStringLiteral("&Browse"), tbParameters);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(txtOutputFile, 1);
    fileRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("Output file name"), fileRow);
    pages->addWidget(tbParameters);

    auto *buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnBack = new QPushButton(QStringLiteral("&Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnOk = new QPushButton(QStringLiteral("&Finish"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);

    // Cancel and Finish end the modal loop in Execute with Rejected and Accepted. Finish does not
    // look at the fields, so an empty title or output file name has to be handled by whoever reads
    // them.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNext, &QPushButton::clicked, this, &TfrmSave2Exe::btnNextClick);
    connect(btnBack, &QPushButton::clicked, this, &TfrmSave2Exe::btnBackClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmSave2Exe::btnBrowseClick);
    connect(btnHelpConnect, &QPushButton::clicked, this, &TfrmSave2Exe::btnHelpConnectClick);
    // toggled also fires when code calls setChecked, so the enabled state of the string editor
    // follows the box in that case too; clicked would react to the user only.
    connect(chkUseExistingConnection, &QCheckBox::toggled, this, &TfrmSave2Exe::chkUseExistingConnectionClick);
    // Back and Finish must be off on the first page; the buttons are created enabled, so the start
    // state is set here and again in Execute.
    ShowPage(tbExeType, false, true, false);
}

bool TfrmSave2Exe::IsDynamic() const
{
    return btnDynamic->isChecked();
}

// The password is removed on reading, not while the user types, so the editor itself may still
// show one. The state of chkUseExistingConnection is not considered: the text comes back even
// while the box is ticked and the editor is disabled.
QString TfrmSave2Exe::TypedConnectionString() const
{
    return ConnectionStringWithoutPassword(txtConnString->toPlainText().trimmed());
}

// Can be called again on the same dialog: the texts, the first page and the connection string are
// reset, while the static or dynamic choice, title, remarks, check boxes and output file keep
// their values from the previous run. `connection` may be null, but otherwise must stay alive
// while the dialog is open, because btnHelpConnectClick reads it.
bool TfrmSave2Exe::Execute(TDirectDB *connection, const QString &driverName)
{
    m_connection = connection;
    lblStatic->setText(QStringLiteral("The generated executable will NOT connect to the database to fetch fresh data. ")
                       + QStringLiteral("\n\n")
                       + QStringLiteral("It will display the results that you currently see in the result grid(s)."));
    lblDynamic->setText(
        QStringLiteral("The generated executable will connect to the database to pull fresh data. ") + QStringLiteral("\n\n")
        + QStringLiteral("You will have to provide connection information on the next screen. If for any reason the "
                         "generated executable is not able to connect to the database, it will display the data you "
                         "currently see in the grid(s)."));
    txtPrerequites->clear();
    const QString first = QStringLiteral("1 - The driver \"") + driverName
        + QStringLiteral("\" must be correctly installed on the machine where the generated file is executed.");
    txtPrerequites->setPlainText(first + QStringLiteral("\n\n2 - A network connection to the target database must exist."));
    if (!driverName.isEmpty()) {
        // find returns a cursor with the first match selected, and the format below applies to
        // that selection. The name is first written in the line built above, so the search starts
        // at the top of the document. A null cursor means no match, and the text then stays plain.
        QTextCursor cursor = txtPrerequites->document()->find(driverName);
        if (!cursor.isNull()) {
            QTextCharFormat format;
            format.setForeground(Qt::red);
            format.setFontWeight(QFont::Bold);
            // Merging changes only the colour and the weight and leaves the other character
            // properties of the text alone.
            cursor.mergeCharFormat(format);
        }
    }
    // A previous run may have ended on the parameters page, so the wizard is put back to its start
    // before it is shown.
    ShowPage(tbExeType, false, true, false);
    txtConnString->setPlainText(ConnectionStringWithoutPassword(defaultConnectionString));
    return exec() == QDialog::Accepted;
}

// The three flags are the states of Back, Next and Finish. Callers pass false, true, false for the
// type page, true, true, false for the connection page and true, false, true for the parameters
// page, so Finish can be pressed only at the end. A new page needs its own combination in
// MovePage.
void TfrmSave2Exe::ShowPage(QWidget *page, bool back, bool next, bool finish)
{
    pages->setCurrentWidget(page);
    btnBack->setEnabled(back);
    btnNext->setEnabled(next);
    btnOk->setEnabled(finish);
}

// A dynamic report goes from type to connection to parameters, a static one from type straight to
// parameters, and Back walks the same path in reverse. Back on the first page and Next on the last
// match no branch and do nothing, just as their buttons are disabled there.
void TfrmSave2Exe::MovePage(bool forward)
{
    QWidget *shown = pages->currentWidget();
    // Read afresh on each step and not stored: after going back and switching from dynamic to
    // static, Next skips the connection page.
    const bool dynamic = IsDynamic();
    if (shown == tbExeType && forward) {
        if (dynamic)
            ShowPage(tbConnString, true, true, false);
        else
            ShowPage(tbParameters, true, false, true);
    } else if (shown == tbConnString) {
        if (forward)
            ShowPage(tbParameters, true, false, true);
        else
            ShowPage(tbExeType, false, true, false);
    } else if (shown == tbParameters && !forward) {
        // Back must mirror the forward step, otherwise a static report would land on a connection
        // page it never passed through.
        if (dynamic)
            ShowPage(tbConnString, true, true, false);
        else
            ShowPage(tbExeType, false, true, false);
    }
}

// The dialog opens at the name already typed. AcceptSave with AnyFile lets the user enter a file
// that does not exist yet. Cancelling leaves the field as it was, and nothing is created on disk
// here.
void TfrmSave2Exe::btnBrowseClick()
{
    QFileDialog dialog(this, QStringLiteral("New Executable File"), txtOutputFile->text(),
                       QStringLiteral("Executable report (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        txtOutputFile->setText(dialog.selectedFiles().constFirst());
}

// The typed string is only disabled, not cleared, so unticking the box brings it back for editing.
void TfrmSave2Exe::chkUseExistingConnectionClick()
{
    const bool own = !chkUseExistingConnection->isChecked();
    txtConnString->setEnabled(own);
    btnHelpConnect->setEnabled(own);
}

// Connects with the typed text and puts the data source reported by that connection back into the
// editor, without the password. The editor is left alone when the connection fails or when the
// completed string equals the typed one.
void TfrmSave2Exe::btnHelpConnectClick()
{
    const QString typed = txtConnString->toPlainText().trimmed();
    // The probe gets the text exactly as typed, including a password, since the login may need it.
    // It is a local object and ends with this method; the connection given to Execute is not
    // changed.
    TDirectDB probe(this, QStringLiteral("-1"), QStringLiteral("-1"), typed, true, false);
    if (!probe.connected) {
        ShowError(QStringLiteral("Unable to establish connection to the database. You must establish a connection in "
                                 "order to determine the value for connection string"));
        return;
    }
    const QString completed = ConnectionStringWithoutPassword(probe.DataSource());
    QString warning;
    const QString database = probe.GetDatabaseName();
    // A session that is not connected counts as having an empty database name. Without a session
    // there is nothing to compare, and the test below gives no warning. Example: the probe lands
    // in `master` while the session uses `sales`, so the user is told to add the database name by
    // hand.
    const QString own = m_connection && m_connection->connected ? m_connection->GetDatabaseName() : QString();
    if (m_connection && database != own)
        warning = QStringLiteral("WARNING: the generated connection string connects to the ") + database
            + QStringLiteral(" database. However, your existing connection is using ") + own
            + QStringLiteral(" for the database. You will manually have to add the name of the database in the "
                             "connection string.");
    // Both sides are compared without password, otherwise a typed password alone would make the
    // strings differ. A warning takes the place of the message that the string is correct, because
    // the database may still be the wrong one.
    if (completed == ConnectionStringWithoutPassword(typed)) {
        ShowInfo(warning.isEmpty() ? QStringLiteral("The current value for your connection string is correct. No "
                                                    "modification is required.")
                                   : warning);
        return;
    }
    // The editor is filled before the warning appears, so the user can add the database name to
    // the completed string afterwards.
    txtConnString->setPlainText(completed);
    if (!warning.isEmpty())
        ShowInfo(warning);
}
