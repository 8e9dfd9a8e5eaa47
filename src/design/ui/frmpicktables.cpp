/*
 * Lists tables and either sends the picked ones to a target object or returns a single pick to the
 * caller. The list comes from a table collection through Execute, or from a connection through
 * FillTables, which can also narrow it by owner. Each line stores its owner and name apart from
 * the shown text, and both ways of picking read these stored values. Whether a target is set
 * decides if the Add button shows, and with it what a double click does.
 */
#include "design/ui/frmpicktables.h"

#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "design/tablenamemessage.h"
#include "app/windowmessage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Owner and name are stored separately because a shown text such as "a.b.c" does not tell where
// the owner ends.
constexpr int kOwnerRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;
} // namespace

TfrmPickTables::TfrmPickTables(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPickTables"));
    setWindowTitle(QStringLiteral("List of tables"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(346, 256);
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(31);
    auto *top = new QHBoxLayout(panel);
    top->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("   Tables and Views"), panel);
    Label2 = new QLabel(QStringLiteral("Users:"), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    cmbUsers = new QComboBox(panel);
    cmbUsers->setObjectName(QStringLiteral("cmbUsers"));
    top->addWidget(caption);
    top->addStretch();
    top->addWidget(Label2);
    top->addWidget(cmbUsers);
    lstMain = new QListWidget(this);
    lstMain->setObjectName(QStringLiteral("lstMain"));
    lstMain->setMinimumHeight(185);
    auto *buttons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAddAll = new QPushButton(QStringLiteral("Add All"), this);
    btnAddAll->setObjectName(QStringLiteral("btnAddAll"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Without auto-default, pressing Enter in the list does not set off Add or Add All.
    btnAdd->setAutoDefault(false);
    btnAddAll->setAutoDefault(false);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnAddAll);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addWidget(panel);
    layout->addWidget(lstMain);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnAddAll, &QPushButton::clicked, this, [this] { btnAddAllClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });
    connect(lstMain, &QListWidget::itemDoubleClicked, this, [this] { lstMainDblClick(); });
    connect(cmbUsers, qOverload<int>(&QComboBox::activated), this, [this](int index) { cmbUsersClick(index); });
}

// An owner made only of blanks counts as none: "dbo" and "orders" show as "dbo.orders", while "  "
// and "orders" show as "orders" with an empty owner stored. Passing the list to the item's
// constructor appends the item and gives the list ownership.
void TfrmPickTables::AddItem(const QString &owner, const QString &name)
{
    const QString shown = owner.trimmed().isEmpty() ? name : owner + QLatin1Char('.') + name;
    auto *item = new QListWidgetItem(shown, lstMain);
    item->setData(kOwnerRole, owner.trimmed().isEmpty() ? QString() : owner);
    item->setData(kNameRole, name);
}

QStringList TfrmPickTables::ListedNames() const
{
    QStringList names;
    for (int i = 0; i < lstMain->count(); ++i)
        names << lstMain->item(i)->text();
    return names;
}

// Without a target there is nobody to send to, so Add is hidden. lstMainDblClick relies on this to
// tell the two uses apart.
int TfrmPickTables::ShowModal()
{
    btnAdd->setVisible(!m_target.isNull());
    return exec();
}

// Fills the list from tables already loaded, with no query. A null collection gives an empty list.
void TfrmPickTables::Execute(TDBTableCollection *tables, QObject *target, bool showAddAll)
{
    m_target = target;
    // Clearing the connection makes cmbUsersClick return early, so a list filled here is never
    // replaced by a query.
    m_connection = nullptr;
    SetBusyCursor(true);
    btnAddAll->setVisible(showAddAll);
    lstMain->clear();
    cmbUsers->setVisible(false);
    Label2->setVisible(false);
    const bool ignoreSystem = TabrixConfiguration::Instance()->GetIgnoreSysTables();
    for (int i = 0; tables && i < tables->Count(); ++i) {
        const TDBTable *table = tables->Get(i);
        const int kind = table->GetHolder()->Type;
        // Tables of kinds 2 and 3 are left out only while the configuration asks for it.
        if (ignoreSystem && (kind == 2 || kind == 3))
            continue;
        AddItem(table->GetOwner(), table->GetName());
    }
    SetBusyCursor(false);
    ShowModal();
}

// Replaces the whole list. An empty owner stands for all owners, as with the "<All Users>" entry.
void TfrmPickTables::Fill(TDirectDB *connection, const QString &owner)
{
    lstMain->clear();
    QList<TDBTableHolder *> holders;
    connection->getListOfTable2(4, &holders, owner, QString());
    for (TDBTableHolder *holder : holders) {
        AddItem(holder->Owner, holder->Name);
        // The holders belong to this method; AddItem has taken the texts it needs, so each can be
        // freed at once.
        delete holder;
    }
}

// Queries only while the list is empty, so opening the same dialog again shows the lines it
// already has. The busy test comes last and is therefore made only when there is something to
// load.
void TfrmPickTables::FillTables(TDirectDB *connection, QObject *target, bool showAddAll)
{
    m_target = target;
    m_connection = connection;
    SetBusyCursor(true);
    btnAddAll->setVisible(showAddAll);
    cmbUsers->setVisible(true);
    Label2->setVisible(true);
    if (connection && connection->connected && lstMain->count() == 0 && !connection->RefuseWhenBusy()) {
        if (connection->hasSchemaTerm) {
            cmbUsers->setEnabled(true);
            cmbUsers->clear();
            cmbUsers->addItem(QStringLiteral("<All Users>"));
            QStringList schemas;
            connection->GetSchemaList(&schemas);
            cmbUsers->addItems(schemas);
            ++m_ownerSettingReads;
            const QString chosen = ReadSetting(QStringLiteral("U_") + connection->GetDataSourceDisplayName(0), QString(),
                                               QStringLiteral("Tabrix_Configuration_Section"));
            // With no stored owner, or one that is no longer in the list, index 0 is used and all
            // owners are shown.
            const int index = chosen.isEmpty() ? 0 : cmbUsers->findText(chosen);
            // Setting the index in code does not raise activated, so cmbUsersClick stays quiet and
            // the tables are fetched just once, below.
            cmbUsers->setCurrentIndex(index < 0 ? 0 : index);
        } else {
            cmbUsers->setEnabled(false);
        }
        // Index 0 is the "<All Users>" line, so only a higher index filters. A disabled box means
        // the source has no schemas, and no filter applies.
        const bool byOwner = cmbUsers->isEnabled() && cmbUsers->currentIndex() > 0;
        Fill(connection, byOwner ? cmbUsers->currentText() : QString());
    }
    SetBusyCursor(false);
    ShowModal();
}

// Passes no target, so Add is hidden and a double click closes the dialog with that line selected.
// With nothing selected, the outputs are emptied as well, so the caller never sees old values;
// either pointer may be null.
QString TfrmPickTables::PickOneTable(TDirectDB *connection, QString *owner, QString *name)
{
    FillTables(connection, nullptr, false);
    QListWidgetItem *item = lstMain->currentItem();
    if (!item || !item->isSelected()) {
        if (owner)
            owner->clear();
        if (name)
            name->clear();
        return QString();
    }
    if (owner)
        *owner = item->data(kOwnerRole).toString();
    if (name)
        *name = item->data(kNameRole).toString();
    return item->text();
}

// Sends one line to the target. With a count of 5, rows 0 to 4 go out as positions 1 to 5, which
// lets the receiver recognise the last; with a count of 0 the position is 0 too.
void TfrmPickTables::SendTableName(int row, int count)
{
    QListWidgetItem *item = lstMain->item(row);
    // Tested for each line, so Add All stops sending if the target disappears on the way.
    if (!item || m_target.isNull())
        return;
    TTableNameMessage message{item->data(kOwnerRole).toString(), item->data(kNameRole).toString(),
                              count > 0 ? row + 1 : 0, count};
    // The message lives on this stack frame, so its address is good only until the send returns.
    SendWindowMessage(m_target.data(), 3031, 0, reinterpret_cast<qintptr>(&message));
}

void TfrmPickTables::btnAddClick()
{
    QListWidgetItem *item = lstMain->currentItem();
    if (item && item->isSelected())
        SendTableName(lstMain->row(item));
}

void TfrmPickTables::btnAddAllClick()
{
    const int count = lstMain->count();
    for (int i = 0; i < count; ++i)
        SendTableName(i, count);
}

// Reloads the list for the chosen owner. When the connection is missing, closed or busy, the lines
// on view stay as they are.
void TfrmPickTables::cmbUsersClick(int index)
{
    if (!m_connection || !m_connection->connected || m_connection->RefuseWhenBusy())
        return;
    SetBusyCursor(true);
    Fill(m_connection, index > 0 ? cmbUsers->itemText(index) : QString());
    SetBusyCursor(false);
}

void TfrmPickTables::lstMainDblClick()
{
    // A visible Add button means a target is set: the line is sent and the dialog stays open for
    // more. Otherwise the double click is the final choice.
    if (btnAdd->isVisible())
        btnAddClick();
    else
        accept();
}
