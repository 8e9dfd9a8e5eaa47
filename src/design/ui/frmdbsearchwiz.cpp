/*
 * Searches database objects for a text and shows the hits as a tree, with the script of the
 * selected hit beside the copy button. Execute must come first, as it creates the search and
 * result objects that the other handlers use. btnSearchClick turns the form into a request and
 * stays inside Run until the search ends, while the pump set in Execute keeps delivering clicks,
 * so handlers can be entered again during that call. m_searching tells them so, and m_closePending
 * carries a close request past the end of Run.
 */
#include "design/ui/frmdbsearchwiz.h"

#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/windowmessage.h"
#include "app/ui/wizardkeys.h"
#include "dbaccess/directdb.h"
#include "design/dbsearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace {
// kKindRole is used both on the type list and on the tree's child nodes; kEntryRole is set on
// child nodes only.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kEntryRole = Qt::UserRole + 2;

QString ElapsedText(qint64 ms)
{
    // The parts are not padded with zeros: 3723456 ms gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60
    // = 3 seconds and 456 ms, shown as "1:2:3.456".
    return QStringLiteral("%1:%2:%3.%4").arg(ms / 3600000).arg(ms / 60000 % 60).arg(ms / 1000 % 60).arg(ms % 1000);
}
} // namespace

TfrmDBSearchWiz::TfrmDBSearchWiz(QWidget *owner) : QDialog(owner)
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    BuildForm();
}

TfrmDBSearchWiz::~TfrmDBSearchWiz() = default;

void TfrmDBSearchWiz::BuildForm()
{
    setObjectName(QStringLiteral("frmDBSearchWiz"));
    setWindowTitle(QStringLiteral("Database Search Wizard"));
    auto *layout = new QVBoxLayout(this);
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    layout->addWidget(pgcMain, 1);

    auto *criteria = new QWidget(pgcMain);
    auto *criteriaLayout = new QVBoxLayout(criteria);
    auto *filters = new QGroupBox(QStringLiteral("Object Filters"), criteria);
    auto *form = new QFormLayout(filters);
    txtSearch = new QLineEdit(filters);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    form->addRow(QStringLiteral("Search String:"), txtSearch);
    cmbOwner = new QComboBox(filters);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    form->addRow(QStringLiteral("Object Owner:"), cmbOwner);
    chkMatchCase = new QCheckBox(QStringLiteral("Match case"), filters);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    form->addRow(chkMatchCase);
    chkPartial = new QCheckBox(QStringLiteral("Match partial words"), filters);
    chkPartial->setObjectName(QStringLiteral("chkPartial"));
    chkPartial->setChecked(true);
    form->addRow(chkPartial);
    criteriaLayout->addWidget(filters);
    auto *types = new QGroupBox(QStringLiteral("Object Types"), criteria);
    auto *typesLayout = new QVBoxLayout(types);
    typesLayout->addWidget(new QLabel(QStringLiteral("Select the type of objects you wish to search"), types));
    lstTypes = new QListWidget(types);
    lstTypes->setObjectName(QStringLiteral("lstTypes"));
    typesLayout->addWidget(lstTypes);
    criteriaLayout->addWidget(types, 1);
    lblStatus = new QLabel(criteria);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    criteriaLayout->addWidget(lblStatus);
    prbMain = new QProgressBar(criteria);
    prbMain->setObjectName(QStringLiteral("prbMain"));
    prbMain->setRange(0, 100);
    criteriaLayout->addWidget(prbMain);
    pgcMain->addTab(criteria, QStringLiteral("Search Criteria"));

    auto *results = new QSplitter(Qt::Vertical, pgcMain);
    auto *top = new QWidget(results);
    auto *topLayout = new QHBoxLayout(top);
    trvMain = new QTreeWidget(top);
    trvMain->setObjectName(QStringLiteral("trvMain"));
    trvMain->setHeaderHidden(true);
    topLayout->addWidget(trvMain, 1);
    btnCopy = new QPushButton(QStringLiteral("Co&py Script"), top);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    topLayout->addWidget(btnCopy, 0, Qt::AlignTop);
    txtScript = new QsciScintilla(results);
    txtScript->setObjectName(QStringLiteral("txtScript"));
    ApplyEditorSettings(txtScript);
    pgcMain->addTab(results, QStringLiteral("Search Results"));
    connect(btnCopy, &QPushButton::clicked, this, &TfrmDBSearchWiz::btnCopyClick);
    // Moving through the tree by mouse or keyboard loads the script at once, with no extra click.
    connect(trvMain, &QTreeWidget::currentItemChanged, this, [this] { ShowObjectScript(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSearch = new QPushButton(QStringLiteral("&Search"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Buttons in a dialog are auto-default unless told otherwise, so Enter would press Close while
    // it has the focus; now Enter goes to btnSearch there.
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmDBSearchWiz::btnSearchClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmDBSearchWiz::reject);
    resize(560, 520);
}

void TfrmDBSearchWiz::Execute(TDirectDB *connection, TDBPlugin *plugin, int requestKind)
{
    m_connection = connection;
    m_requestKind = requestKind;
    // Replaces the search and the results of an earlier call, so Execute must not be called while
    // Searching() is true: Run would lose the object it works on.
    m_search = std::make_unique<TDBSearch>(connection, plugin);
    m_result = std::make_unique<TDBSearchResult>();
    m_search->onStatus = [this](const QString &text) { lblStatus->setText(text); };
    m_search->onProgress = [this](int percent) { prbMain->setValue(percent); };
    // Without this the window would freeze during Run and neither "Stop!" nor Close could be
    // clicked. It is also the reason why the handlers must expect to be entered during a search.
    m_search->pump = [] { QApplication::processEvents(); };
    FillCriteria();
    pgcMain->setCurrentIndex(0);
    lblStatus->clear();
}

void TfrmDBSearchWiz::FillCriteria()
{
    lstTypes->clear();
    for (TSearchKind kind : m_search->OfferedKinds()) {
        auto *item = new QListWidgetItem(TDBSearch::KindCaption(kind), lstTypes);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
        // The kind travels with the item, so the request is built from this number and not from
        // the caption or the row.
        item->setData(kKindRole, int(kind));
    }
    // The owners are loaded only while the box is empty, so a later Execute keeps the list and the
    // user's choice. Without schemas the box stays empty and disabled, and its current index stays
    // -1.
    if (cmbOwner->count() == 0 && m_connection && m_connection->connected) {
        QStringList schemas;
        if (m_connection->hasSchemaTerm && m_connection->GetSchemaList(&schemas)) {
            cmbOwner->setEnabled(true);
            cmbOwner->addItem(QStringLiteral("<All Users>"));
            cmbOwner->addItems(schemas);
        } else {
            cmbOwner->setEnabled(false);
        }
        cmbOwner->setCurrentIndex(0);
    }
}

void TfrmDBSearchWiz::btnSearchClick()
{
    // While a search runs the same button means stop. This click arrives from inside Run, further
    // up the call stack; it only asks for the stop, and the first call tidies up once Run returns.
    if (m_searching) {
        m_search->Stop();
        btnSearch->setText(QStringLiteral("&Search"));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    TDBSearchRequest request;
    request.text = txtSearch->text();
    // Index 0 is "<All Users>" and -1 is the empty box; both leave the owner empty.
    request.owner = cmbOwner->currentIndex() > 0 ? cmbOwner->currentText() : QString();
    request.matchCase = chkMatchCase->isChecked();
    request.partialWords = chkPartial->isChecked();
    for (int i = 0; i < lstTypes->count(); ++i) {
        if (lstTypes->item(i)->checkState() == Qt::Checked)
            request.kinds << TSearchKind(lstTypes->item(i)->data(kKindRole).toInt());
    }
    // Blanks alone are refused, but the text itself is not trimmed: " id" is searched with its
    // leading blank.
    if (request.text.trimmed().isEmpty()) {
        ShowError(QStringLiteral("Please provide a string to search"));
        txtSearch->setFocus();
        return;
    }
    trvMain->clear();
    // The text of an earlier result goes with the earlier results.
    txtScript->clear();
    // Must be set before Run, since the first pumped click already depends on it.
    m_searching = true;
    btnSearch->setText(QStringLiteral("Stop!"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ran = m_search->Run(request, m_result.get(), &error);
    // Override cursors stack up, so this restore must match the set above and come before the
    // early returns below.
    QApplication::restoreOverrideCursor();
    m_searching = false;
    btnSearch->setText(QStringLiteral("&Search"));
    if (m_closePending) {
        // Close came during the search: the window goes now that it has returned.
        m_closePending = false;
        // m_searching is already false here, which matters: hideEvent would otherwise return
        // early, and the owner would not be told that the window has gone.
        hide();
        return;
    }
    // A bad pattern keeps the user on the criteria page, next to the text to correct. Any other
    // failure still shows the results held so far, with the error as the status.
    if (!ran && error.startsWith(QLatin1String("Invalid search pattern: "))) {
        lblStatus->setText(error);
        return;
    }
    FillResultTree();
    pgcMain->setCurrentIndex(1);
    lblStatus->setText(ran ? QStringLiteral("Search completed in: ") + ElapsedText(clock.elapsed()) : error);
}

void TfrmDBSearchWiz::FillResultTree()
{
    trvMain->clear();
    for (int i = 0; i < lstTypes->count(); ++i) {
        if (lstTypes->item(i)->checkState() != Qt::Checked)
            continue;
        const auto kind = TSearchKind(lstTypes->item(i)->data(kKindRole).toInt());
        // A checked type gets its node even without hits, so the user sees that it found nothing.
        auto *top = new QTreeWidgetItem(trvMain, {TDBSearch::KindCaption(kind)});
        for (const QString &entry : m_result->Of(kind)) {
            auto *child = new QTreeWidgetItem(top, {m_search->EntryCaption(kind, entry)});
            child->setData(0, kKindRole, int(kind));
            // The raw entry is kept beside the caption, because ObjectScript is asked with the
            // entry and the caption is only for display.
            child->setData(0, kEntryRole, entry);
        }
        top->setExpanded(true);
    }
}

void TfrmDBSearchWiz::ShowObjectScript()
{
    const QTreeWidgetItem *item = trvMain->currentItem();
    // Top-level nodes are type captions without an entry, and there may be no current node at all.
    // During a search m_search is busy inside Run, so no script is requested from it then.
    if (!item || !item->parent() || m_searching)
        return;
    const QString text =
        m_search->ObjectScript(TSearchKind(item->data(0, kKindRole).toInt()), item->data(0, kEntryRole).toString());
    // Never the text of the object selected before.
    txtScript->setText(text.trimmed().isEmpty()
                           ? QStringLiteral("-- The definition of ") + item->text(0) + QStringLiteral(" cannot be shown.")
                           : text);
}

void TfrmDBSearchWiz::btnCopyClick()
{
    // The selection only shows the user what was taken; the clipboard is filled from the whole
    // text.
    txtScript->selectAll();
    QApplication::clipboard()->setText(txtScript->text());
}

void TfrmDBSearchWiz::reject()
{
    // Esc, btnClose and the title bar's close button all end here. During a search the window must
    // stay until Run has returned, so the wish is only noted and btnSearchClick hides the window
    // later.
    if (m_searching) {
        m_closePending = true;
        m_search->Stop();
        return;
    }
    hide();
}

void TfrmDBSearchWiz::closeEvent(QCloseEvent *event)
{
    // An accepted close event would hide the window even in the middle of a search, so the event
    // is refused and reject decides.
    event->ignore();
    reject();
}

void TfrmDBSearchWiz::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Run may still be writing to m_result, so a hide during a search neither clears it nor
    // reports to the owner.
    if (m_searching)
        return;
    m_result->Clear();
    if (parent())
        PostWindowMessage(parent(), 3046, m_requestKind, 0);
}
