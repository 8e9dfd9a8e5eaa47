/*
 * Builds and runs two dialogs over the ODBC data sources that TOdbcDsnStore keeps: a list window
 * and a form for one entry. The list window fills its tree from the store at each refresh, and its
 * commands use the scope and name of the selected row as the key for reading, writing or removing.
 * Adding and editing share one loop that shows the form, takes its fields as an entry and writes
 * it, going back to the form after a failure. Once the store may have changed, the list is read
 * again and DataSourcesChanged is emitted, so that other windows can follow.
 */
#include "dbaccess/ui/dsneditor.h"
#include "app/msgbox.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Gives the text of the Kind column, which RemoveDataSource also puts into its question in lower
// case. A value other than User reads as "System".
QString scopeText(DsnScope scope)
{
    return scope == DsnScope::User ? QStringLiteral("User") : QStringLiteral("System");
}
} // namespace

// ---- TfrmDsnEntry -----------------------------------------------------------

TfrmDsnEntry::TfrmDsnEntry(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDsnEntry"));
    setWindowTitle(QStringLiteral("Data Source"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(460, 380);

    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    cmbScope = new QComboBox(this);
    cmbScope->setObjectName(QStringLiteral("cmbScope"));
    // GetEntry reads the scope back from the item data, but SetEntry picks the item by position: 0
    // for user, 1 for system. The order of these two lines is therefore part of the contract.
    cmbScope->addItem(QStringLiteral("User data source"), int(DsnScope::User));
    cmbScope->addItem(QStringLiteral("System data source"), int(DsnScope::System));
    cmbDriver = new QComboBox(this);
    cmbDriver->setObjectName(QStringLiteral("cmbDriver"));
    cmbDriver->addItems(TOdbcDsnStore::DriverNames());
    txtDescription = new QLineEdit(this);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    txtKeywords = new QPlainTextEdit(this);
    txtKeywords->setObjectName(QStringLiteral("txtKeywords"));
    QFont mono(QStringLiteral("Courier New"), 10);
    mono.setStyleHint(QFont::TypeWriter);
    txtKeywords->setFont(mono);
    txtKeywords->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The example lines follow the chosen driver.
    const auto updateHint = [this] {
        const QString driver = cmbDriver->currentText();
        txtKeywords->setPlaceholderText(TOdbcDsnStore::KeywordHint(driver, TOdbcDsnStore::DriverLibrary(driver)));
    };
    connect(cmbDriver, &QComboBox::currentTextChanged, this, updateHint);
    // The driver list was filled before the signal was connected, so the hint of the first driver
    // needs this direct call.
    updateHint();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), txtName);
    form->addRow(QStringLiteral("&Kind:"), cmbScope);
    form->addRow(QStringLiteral("&Driver:"), cmbDriver);
    form->addRow(QStringLiteral("D&escription:"), txtDescription);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto *lblKeywords = new QLabel(QStringLiteral("Driver &keywords, one name=value per line:"), this);
    lblKeywords->setObjectName(QStringLiteral("lblKeywords"));
    lblKeywords->setBuddy(txtKeywords);
    layout->addWidget(lblKeywords);
    layout->addWidget(txtKeywords, 1);
    layout->addLayout(buttons);

    // Ok goes through a check of the fields before it closes the dialog, while Cancel closes it at
    // once.
    connect(btnOk, &QPushButton::clicked, this, &TfrmDsnEntry::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDsnEntry::SetEntry(const TDsnEntry &entry)
{
    txtName->setText(entry.name);
    cmbScope->setCurrentIndex(entry.scope == DsnScope::User ? 0 : 1);
    // A driver missing from the list is added first, so that the look-up below finds it and an
    // existing entry keeps its driver. An entry without a driver, as AddDataSource passes it,
    // leaves the combo box on its present choice.
    if (!entry.driver.isEmpty() && cmbDriver->findText(entry.driver) < 0)
        cmbDriver->addItem(entry.driver); // a driver given by its library path
    if (!entry.driver.isEmpty())
        cmbDriver->setCurrentIndex(cmbDriver->findText(entry.driver));
    txtDescription->setText(entry.description);
    txtKeywords->setPlainText(TOdbcDsnStore::KeywordLines(entry.keywords));
}

// The fields are gathered in a local entry and copied out only after the name, the driver and the
// keywords have passed, in that order. On failure `entry` is left untouched and `error` tells the
// first problem found. Both pointers must be valid.
bool TfrmDsnEntry::GetEntry(TDsnEntry *entry, QString *error) const
{
    TDsnEntry out;
    out.name = txtName->text();
    out.scope = static_cast<DsnScope>(cmbScope->currentData().toInt());
    out.driver = cmbDriver->currentText();
    out.description = txtDescription->text().trimmed();
    // ValidateName answers with the text of the problem; an empty text means that the name is
    // accepted.
    const QString problem = TOdbcDsnStore::ValidateName(out.name);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    // The text is empty when the combo box has no driver to offer.
    if (out.driver.isEmpty()) {
        *error = QStringLiteral("Choose the driver of the data source.");
        return false;
    }
    if (!TOdbcDsnStore::ParseKeywordLines(txtKeywords->toPlainText(), &out.keywords, error))
        return false;
    *entry = out;
    return true;
}

// Accepts the dialog only when GetEntry succeeds; otherwise the message is shown and the form
// stays open with its contents. The entry read here is dropped, because runEntryDialog reads the
// fields again after exec() returns.
void TfrmDsnEntry::btnOkClick()
{
    TDsnEntry entry;
    QString error;
    if (!GetEntry(&entry, &error)) {
        ShowError(error);
        return;
    }
    accept();
}

// ---- TfrmDsnEditor ----------------------------------------------------------

TfrmDsnEditor::TfrmDsnEditor(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDsnEditor"));
    setWindowTitle(QStringLiteral("ODBC Data Sources"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(560, 340);

    lstDataSources = new QTreeWidget(this);
    lstDataSources->setObjectName(QStringLiteral("lstDataSources"));
    lstDataSources->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind"), QStringLiteral("Driver")});
    lstDataSources->setRootIsDecorated(false);
    lstDataSources->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDataSources->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    btnAdd = new QPushButton(QStringLiteral("&Add..."), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit = new QPushButton(QStringLiteral("&Edit..."), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnRemove = new QPushButton(QStringLiteral("&Remove"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the list would
    // then press one of them.
    for (QPushButton *b : {btnAdd, btnEdit, btnRemove, btnClose})
        b->setAutoDefault(false);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnEdit);
    buttons->addWidget(btnRemove);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(lstDataSources, 1);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmDsnEditor::AddDataSource);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmDsnEditor::EditDataSource);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmDsnEditor::RemoveDataSource);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The clicked item is not passed on: EditDataSource works on the selected row, which the
    // double click has just set.
    connect(lstDataSources, &QTreeWidget::itemDoubleClicked, this, &TfrmDsnEditor::EditDataSource);
    connect(lstDataSources, &QTreeWidget::itemSelectionChanged, this, &TfrmDsnEditor::updateButtons);

    RefreshList();
}

void TfrmDsnEditor::RefreshList()
{
    // The selection has to be read before clear() removes the items that hold it.
    DsnScope keepScope = DsnScope::User;
    QString keepName;
    const bool hadSelection = selected(&keepScope, &keepName);
    lstDataSources->clear();
    for (DsnScope scope : {DsnScope::User, DsnScope::System}) {
        for (const QString &name : TOdbcDsnStore::DataSourceNames(scope)) {
            TDsnEntry entry;
            QString error;
            // The result is not tested: a source whose details cannot be read still gets its row
            // and can be selected.
            TOdbcDsnStore::Read(scope, name, &entry, &error);
            auto *item = new QTreeWidgetItem(lstDataSources, {name, scopeText(scope), entry.driver});
            // The scope is stored with the row because selected() needs it as a value, not as the
            // text of the second column.
            item->setData(0, Qt::UserRole, int(scope));
            // One name can stand in both scopes, so the name alone would not identify the row to
            // select again.
            if (hadSelection && scope == keepScope && name == keepName)
                lstDataSources->setCurrentItem(item);
        }
    }
    // Needed even though selection changes are connected: filling the list with nothing selected,
    // as at the first call, may signal no change.
    updateButtons();
}

// Writes the outputs only when it returns true. A tree can have a current item that is not
// selected, so both are required.
bool TfrmDsnEditor::selected(DsnScope *scope, QString *name) const
{
    const QTreeWidgetItem *item = lstDataSources ? lstDataSources->currentItem() : nullptr;
    if (!item || !item->isSelected())
        return false;
    *scope = static_cast<DsnScope>(item->data(0, Qt::UserRole).toInt());
    *name = item->text(0);
    return true;
}

void TfrmDsnEditor::updateButtons()
{
    DsnScope scope;
    QString name;
    const bool any = selected(&scope, &name);
    btnEdit->setEnabled(any);
    btnRemove->setEnabled(any);
}

// An empty `oldName` stands for a new data source. Otherwise `oldName` and `oldScope` tell Write
// which stored entry is being changed, since the form may by now hold another name or kind.
// Cancelling returns without a refresh or a signal.
void TfrmDsnEditor::runEntryDialog(const TDsnEntry &start, const QString &oldName, DsnScope oldScope)
{
    TfrmDsnEntry dialog(this);
    dialog.setWindowTitle(oldName.isEmpty() ? QStringLiteral("New Data Source")
                                            : QStringLiteral("Data Source ") + oldName);
    dialog.SetEntry(start);
    // The dialog lives outside the loop, so each new exec() shows the fields as the user left
    // them.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return;
        TDsnEntry entry;
        QString error;
        // Write runs only on an entry that GetEntry has filled, and whichever of the two fails
        // leaves its message in `error`.
        if (dialog.GetEntry(&entry, &error) && TOdbcDsnStore::Write(entry, oldName, oldScope, &error))
            break;
        ShowError(error); // the entry stays as typed for another try
    }
    RefreshList();
    emit DataSourcesChanged();
}

void TfrmDsnEditor::AddDataSource()
{
    TDsnEntry entry;
    runEntryDialog(entry, QString(), DsnScope::User);
}

void TfrmDsnEditor::EditDataSource()
{
    DsnScope scope;
    QString name;
    if (!selected(&scope, &name))
        return;
    TDsnEntry entry;
    QString error;
    // The entry is read from the store at this moment and not taken from the row, which may be out
    // of date. When reading fails, the refresh brings the list back in line with the store.
    if (!TOdbcDsnStore::Read(scope, name, &entry, &error)) {
        ShowError(error);
        RefreshList();
        return;
    }
    runEntryDialog(entry, name, scope);
}

void TfrmDsnEditor::RemoveDataSource()
{
    DsnScope scope;
    QString name;
    if (!selected(&scope, &name))
        return;
    if (!AskYesNo(QStringLiteral("Remove the %1 data source \"%2\"?").arg(scopeText(scope).toLower(), name)))
        return;
    QString error;
    if (!TOdbcDsnStore::Remove(scope, name, &error))
        ShowError(error);
    // Runs after a failed removal too, so that the list shows what the store holds now.
    RefreshList();
    emit DataSourcesChanged();
}

TfrmDsnEditor *ShowDataSourceEditor(QWidget *owner)
{
    // The pointer turns null when the owner deletes the window, and the next call then builds a
    // new one. Closing the window only hides it, so later calls show the same one; `owner` matters
    // only when it is created. The constructor fills the list itself, hence the refresh only for a
    // window that is used again.
    static QPointer<TfrmDsnEditor> editor;
    if (!editor)
        editor = new TfrmDsnEditor(owner);
    else
        editor->RefreshList();
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}
