/*
 * Fills a list with the file types that ReadExtensionEntries reports for one program and lets the
 * user register them for it. The constructor reads the entries into m_entries and adds one row for
 * each, so row number and entry index are the same and the methods go from one to the other
 * without a lookup. Both Fix buttons end in registerEntry, which on success redraws the row and
 * the details below the list from the entry.
 */
#include "app/ui/frmfileextmgr.h"
#include "app/datafolder.h"
#include "app/msgbox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The path is settled once, because the same one serves to read the entries here and to register
// them later.
TfrmFileExtMgr::TfrmFileExtMgr(QWidget *owner, const QString &programPath)
    : QDialog(owner)
    , m_programPath(programPath.isEmpty() ? GetProgramFolder() + GetProgramFileName() : programPath)
{
    setObjectName(QStringLiteral("frmFileExtMgr"));
    setWindowTitle(QStringLiteral("Tabrix File Extension Manager"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(520, 420);

    lblHeader = new QLabel(this);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setWordWrap(true);
    lstMain = new QListWidget(this);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    lblExtValue = new QLabel(this);
    lblExtValue->setObjectName(QStringLiteral("lblExtValue"));
    lblExePath = new QLabel(this);
    lblExePath->setObjectName(QStringLiteral("lblExePath"));
    lblExePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnFix = new QPushButton(QStringLiteral("&Fix"), this);
    btnFix->setObjectName(QStringLiteral("btnFix"));
    btnFixAll = new QPushButton(QStringLiteral("Fix &All"), this);
    btnFixAll->setObjectName(QStringLiteral("btnFixAll"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *details = new QHBoxLayout;
    details->addWidget(new QLabel(QStringLiteral("Extension:"), this));
    details->addWidget(lblExtValue);
    details->addSpacing(12);
    details->addWidget(new QLabel(QStringLiteral("Program:"), this));
    details->addWidget(lblExePath, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnFix);
    buttons->addWidget(btnFixAll);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblHeader);
    layout->addWidget(lstMain, 1);
    layout->addLayout(details);
    layout->addLayout(buttons);

    connect(lstMain, &QListWidget::currentRowChanged, this, [this] { ShowDetails(); });
    connect(btnFix, &QPushButton::clicked, this, &TfrmFileExtMgr::btnFixClick);
    connect(btnFixAll, &QPushButton::clicked, this, &TfrmFileExtMgr::btnFixAllClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    lblHeader->setText(QStringLiteral("It is important that all file extensions used by Tabrix are properly registered "
                                      "with the Operating System. Features, such as Scheduled Tasks, depend on these "
                                      "registrations and won't work if they are incorrect.\r\n\r\nUse the list box "
                                      "below to register file extensions with Tabrix."));
    m_entries = ReadExtensionEntries(m_programPath);
    // Each row starts empty and refreshRow writes it, so the first look and the look after a
    // registration come from the same code. Sorting the list or taking out a row would break its
    // match with m_entries.
    for (int i = 0; i < m_entries.size(); ++i) {
        lstMain->addItem(QString());
        refreshRow(i);
    }
    lstMain->setCurrentRow(0);
    // With entries, selecting row 0 has already called this through the signal. With none there is
    // no row to select and no signal, and this call is what shows "None selected" and disables
    // Fix.
    ShowDetails();
}

void TfrmFileExtMgr::refreshRow(int index)
{
    QListWidgetItem *item = lstMain->item(index);
    const TExtensionData &e = m_entries[index];
    item->setText(ExtensionEntryCaption(e) + ExtensionEntryState(e));
    item->setForeground(e.registered ? QColor(0, 128, 0) : QColor(0, 0, 255));
    item->setIcon(e.registered ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());
    item->setToolTip(e.associatedProgram);
}

void TfrmFileExtMgr::ShowDetails()
{
    // currentRow() is -1 while nothing is selected, so the range test must come before m_entries
    // is indexed.
    const int row = lstMain->currentRow();
    if (row < 0 || row >= m_entries.size()) {
        lblExtValue->setText(QStringLiteral("None selected"));
        lblExtValue->setToolTip(QString());
        lblExePath->clear();
        btnFix->setEnabled(false);
        return;
    }
    const TExtensionData &e = m_entries[row];
    lblExtValue->setText(e.extension);
    lblExtValue->setToolTip(QStringLiteral("Extension for: ") + e.description);
    lblExePath->setText(e.associatedProgram);
    lblExePath->setToolTip(e.associatedProgram);
    btnFix->setEnabled(!e.registered);
}

// `index` must be valid; both callers see to that. On failure the user gets a message, and the row
// and details stay as they were.
bool TfrmFileExtMgr::registerEntry(int index)
{
    if (!RegisterExtensionEntry(m_entries[index], m_programPath)) {
        ShowError(QStringLiteral("Unable to modify settings in the registry. Ensure you have enough privileges on the "
                                 "machine."));
        return false;
    }
    refreshRow(index);
    // The details belong to the selected row, which during Fix All need not be `index`. Fix goes
    // off here once the selected entry counts as registered.
    ShowDetails();
    return true;
}

void TfrmFileExtMgr::btnFixClick()
{
    const int row = lstMain->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    SetBusyCursor(true);
    registerEntry(row);
    SetBusyCursor(false);
}

void TfrmFileExtMgr::btnFixAllClick()
{
    SetBusyCursor(true);
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].registered)
            continue;
        // The result is ignored, so one failure does not stop the rest: three entries that fail
        // give three messages.
        registerEntry(i);
        ProcessPendingMessages();
    }
    SetBusyCursor(false);
}
