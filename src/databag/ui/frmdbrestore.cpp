#include "databag/ui/frmdbrestore.h"

#include "app/datafolder.h"
#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "app/ui/frmsql.h"
#include "databag/ui/databagrun.h"
#include "dbaccess/directdb.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QString KindText(char kind)
{
    switch (kind) {
    case 'T': return QStringLiteral("Table");
    case 'V': return QStringLiteral("View");
    case 'P': return QStringLiteral("Procedure");
    case 'R': return QStringLiteral("Triggers");
    default: return QString(QChar::fromLatin1(kind));
    }
}
} // namespace

TfrmDBRestore::TfrmDBRestore(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDBRestore"));
    setWindowTitle(QStringLiteral("Offline Restore"));
    resize(620, 520);
    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Backup File Name:"), this));
    txtInputFileName = new QLineEdit(this);
    txtInputFileName->setObjectName(QStringLiteral("txtInputFileName"));
    fileRow->addWidget(txtInputFileName, 1);
    btnBrowse = new QPushButton(QStringLiteral("&Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(btnBrowse);
    btnOpen = new QPushButton(QStringLiteral("&Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    fileRow->addWidget(btnOpen);
    layout->addLayout(fileRow);
    auto *gridRow = new QHBoxLayout;
    grdOrder = new QTableWidget(0, 4, this);
    grdOrder->setObjectName(QStringLiteral("grdOrder"));
    grdOrder->setHorizontalHeaderLabels({QStringLiteral("Restore"), QStringLiteral("Type"), QStringLiteral("Object"),
                                         QStringLiteral("Target Name")});
    grdOrder->horizontalHeader()->setStretchLastSection(true);
    grdOrder->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdOrder->setSelectionMode(QAbstractItemView::SingleSelection);
    gridRow->addWidget(grdOrder, 1);
    auto *moves = new QVBoxLayout;
    btnUp = new QPushButton(QStringLiteral("Up"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnDown = new QPushButton(QStringLiteral("Down"), this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    moves->addWidget(btnUp);
    moves->addWidget(btnDown);
    moves->addStretch();
    gridRow->addLayout(moves);
    layout->addLayout(gridRow, 1);
    chkDropTables = new QCheckBox(QStringLiteral("Drop existing tables"), this);
    chkDropTables->setObjectName(QStringLiteral("chkDropTables"));
    layout->addWidget(chkDropTables);
    chkAbortOnError = new QCheckBox(QStringLiteral("Abort on error"), this);
    chkAbortOnError->setObjectName(QStringLiteral("chkAbortOnError"));
    chkAbortOnError->setVisible(false); // the loader's error limit decides for now
    auto *termRow = new QHBoxLayout;
    termRow->addWidget(new QLabel(QStringLiteral("Statement terminator:"), this));
    txtTerminator = new QLineEdit(GlobalQueryTerminator, this);
    txtTerminator->setObjectName(QStringLiteral("txtTerminator"));
    termRow->addWidget(txtTerminator);
    termRow->addStretch();
    layout->addLayout(termRow);
    layout->addWidget(new QLabel(QStringLiteral("Pre-Transfer Script:"), this));
    txtPreScript = new QPlainTextEdit(this);
    txtPreScript->setObjectName(QStringLiteral("txtPreScript"));
    txtPreScript->setMaximumHeight(60);
    layout->addWidget(txtPreScript);
    layout->addWidget(new QLabel(QStringLiteral("Post-Transfer Script:"), this));
    txtPostScript = new QPlainTextEdit(this);
    txtPostScript->setObjectName(QStringLiteral("txtPostScript"));
    txtPostScript->setMaximumHeight(60);
    layout->addWidget(txtPostScript);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnRestore = new QPushButton(QStringLiteral("&Restore"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setEnabled(false);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnRestore);
    layout->addLayout(buttons);

    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QString(), txtInputFileName->text(),
                                                          QStringLiteral("Offline Backup (*.obak);;All Files (*)"));
        if (!path.isEmpty()) {
            txtInputFileName->setText(path);
            OpenContainer();
        }
    });
    connect(btnOpen, &QPushButton::clicked, this, [this] { OpenContainer(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(btnRestore, &QPushButton::clicked, this, &TfrmDBRestore::Restore);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDBRestore::~TfrmDBRestore() = default;

int TfrmDBRestore::Execute(const TCatalogContext &context)
{
    m_context = context;
    txtInputFileName->setText(GetDataFolder() + QStringLiteral("OfflineBackup/"));
    return exec();
}

bool TfrmDBRestore::OpenContainer()
{
    grdOrder->setRowCount(0);
    btnRestore->setEnabled(false);
    auto run = std::make_unique<TDBRestoreRun>(txtInputFileName->text().trimmed());
    if (!run->Open()) {
        ShowError(QStringLiteral("Input file is corrupted\n\n") + run->GetErrorText());
        m_run.reset();
        return false;
    }
    m_run = std::move(run);
    FillGrid();
    btnRestore->setEnabled(!m_run->Rows().isEmpty());
    return true;
}

void TfrmDBRestore::FillGrid()
{
    const QList<TRestoreOrderRow> &rows = m_run->Rows();
    grdOrder->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TRestoreOrderRow &row = rows[i];
        auto *include = new QTableWidgetItem;
        include->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        include->setCheckState(row.include ? Qt::Checked : Qt::Unchecked);
        grdOrder->setItem(i, 0, include);
        auto fixed = [](const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            return item;
        };
        grdOrder->setItem(i, 1, fixed(KindText(row.kind)));
        grdOrder->setItem(i, 2, fixed(row.name));
        auto *target = new QTableWidgetItem(row.targetName);
        if (row.kind != 'T')
            target->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdOrder->setItem(i, 3, target);
    }
}

void TfrmDBRestore::ReadGrid()
{
    QList<TRestoreOrderRow> &rows = m_run->Rows();
    for (int i = 0; i < rows.size() && i < grdOrder->rowCount(); ++i) {
        rows[i].include = grdOrder->item(i, 0)->checkState() == Qt::Checked;
        // A name typed with the target's quotes around it is the name inside.
        QString name = grdOrder->item(i, 3)->text().trimmed();
        if (name.size() >= 2 && name.front() == QLatin1Char('"') && name.back() == QLatin1Char('"'))
            name = name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (!name.isEmpty())
            rows[i].targetName = name;
    }
}

void TfrmDBRestore::MoveRow(int delta)
{
    if (!m_run)
        return;
    const int from = grdOrder->currentRow();
    const int to = from + delta;
    QList<TRestoreOrderRow> &rows = m_run->Rows();
    if (from < 0 || to < 0 || to >= rows.size())
        return;
    ReadGrid();
    rows.swapItemsAt(from, to);
    FillGrid();
    grdOrder->setCurrentCell(to, 2);
}

void TfrmDBRestore::Restore()
{
    if (!m_run || m_running)
        return;
    if (!m_context.connection || !m_context.connection->connected) {
        ShowError(QStringLiteral("Connect to the target database first."));
        return;
    }
    if (RefuseBusyConnection(m_context.connection))
        return;
    ReadGrid();
    TRestoreOptions options;
    options.dropExisting = chkDropTables->isChecked();
    options.terminator = txtTerminator->text().trimmed();
    options.preScript = txtPreScript->toPlainText();
    options.postScript = txtPostScript->toPlainText();
    m_running = true;
    btnRestore->setEnabled(false);
    btnClose->setEnabled(false);
    SetBusyCursor(true);
    TMessageManager *log = TMessageManager::GetInstance();
    log->SetCapturing(true);
    log->Clear();
    QPointer<QLabel> status(lblStatus);
    const QDateTime started = QDateTime::currentDateTime();
    TDBRestoreRun *run = m_run.get();
    TDirectDB *target = m_context.connection;
    const bool ok = RunDataBagJob([&] {
        return run->Run(target, options, [status](const QString &object) {
            QMetaObject::invokeMethod(qApp, [status, object] {
                if (status)
                    status->setText(QStringLiteral("Restoring ") + object + QStringLiteral("..."));
            });
        });
    });
    QCoreApplication::sendPostedEvents();
    SetBusyCursor(false);
    lblStatus->clear();
    m_running = false;
    btnClose->setEnabled(true);
    btnRestore->setEnabled(true);
    if (ok && log->GetErrorCount() == 0) {
        ShowBox({BoxKind::Plain, QString(),
                 QStringLiteral("Restore completed successfully in ") + FormatElapsedSince(started) + QLatin1Char('.'),
                 {QStringLiteral("OK")}});
    } else if (AskYesNo(QStringLiteral("Restore completed with ") + QString::number(qMax(1, log->GetErrorCount()))
                        + QStringLiteral(" error(s). Would you like to see the log?"))) {
        TfrmSQL viewer(this);
        viewer.setWindowTitle(QStringLiteral("Error Log"));
        viewer.EditText(log->GetLog(), false);
    }
    log->SetCapturing(false);
}

void TfrmDBRestore::reject()
{
    if (!m_running)
        QDialog::reject();
}
