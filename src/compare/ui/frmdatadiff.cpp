#include "compare/ui/frmdatadiff.h"

#include "app/batchtasks.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "app/ui/mainmenu.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "catalog/plugincollection.h"
#include "compare/datadiff.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kSelectedRole = Qt::UserRole + 1;

// Key columns underlined, columns left out struck through in silver.
class FieldDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(kKeyRole).toBool())
            option->font.setUnderline(true);
        if (!index.data(kSelectedRole).toBool()) {
            option->font.setStrikeOut(true);
            option->palette.setColor(QPalette::Text, QColor(0xC0, 0xC0, 0xC0));
        }
    }
};

template <typename T> T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *Text(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QString GuideMeAddress()
{
    return TabrixConfiguration::Instance()->ReadValue(QStringLiteral("DataDiffGuideUrl"), QString()).trimmed();
}

// Same columns, position by position, letter case ignored.
bool TablesHaveSameDesign(TDBTable *a, TDBTable *b, TDBPlugin *pluginA, TDBPlugin *pluginB)
{
    a->LoadDetails(pluginA, false);
    b->LoadDetails(pluginB, false);
    const QList<TDBFields *> *fa = a->GetHolder()->fields;
    const QList<TDBFields *> *fb = b->GetHolder()->fields;
    if (!fa || !fb || fa->size() != fb->size())
        return false;
    for (qsizetype i = 0; i < fa->size(); ++i) {
        if (fa->at(i)->Name.compare(fb->at(i)->Name, Qt::CaseInsensitive) != 0) {
            DebugLog(QStringLiteral("Inside data diff shema match: ") + a->GetQualifiedName() + QLatin1Char('.')
                     + fa->at(i)->Name + QStringLiteral(" does not match with ") + b->GetQualifiedName()
                     + QLatin1Char('.') + fb->at(i)->Name);
            return false;
        }
    }
    return true;
}
} // namespace

TfrmDataDiff::TfrmDataDiff(QWidget *owner) : QDialog(owner), m_engine(std::make_unique<TDataDifferentiator>())
{
    setObjectName(QStringLiteral("frmDataDiff"));
    setWindowTitle(QStringLiteral("Data Diff Wizard"));
    resize(446 + 120, 349 + 120);
    auto *layout = new QVBoxLayout(this);
    pgMain = Named(new QStackedWidget, "pgMain");
    layout->addWidget(pgMain, 1);
    for (QWidget *page : {tbTemplate = BuildTemplatePage(), tbConnectParam = BuildConnectPage(),
                          tbObjectFilter = BuildFilterPage(), tbSelectOptions = BuildSelectPage(),
                          tbHTMLOptions = BuildHtmlPage(), tbSummary = BuildSummaryPage(), tbRunSave = BuildRunPage()})
        pgMain->addWidget(page);

    auto *bottom = new QHBoxLayout;
    btnShowVideo = Named(new QPushButton(QStringLiteral("Guide Me")), "btnShowVideo");
    btnShowVideo->setToolTip(QStringLiteral("Run a video tutorial showing how to use this feature in Tabrix"));
    btnShowVideo->setVisible(!GuideMeAddress().isEmpty());
    btnCancel = Named(new QPushButton(QStringLiteral("&Close")), "btnCancel");
    btnBack = Named(new QPushButton(QStringLiteral("&Back")), "btnBack");
    btnNext = Named(new QPushButton(QStringLiteral("&Next")), "btnNext");
    btnFinish = Named(new QPushButton(QStringLiteral("&Finish")), "btnFinish");
    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
    btnNext->setDefault(true);
    bottom->addWidget(btnShowVideo);
    bottom->addStretch();
    for (QPushButton *b : {btnCancel, btnBack, btnNext, btnFinish})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    connect(btnShowVideo, &QPushButton::clicked, this, [] { OpenUrl(GuideMeAddress()); });
    connect(btnNext, &QPushButton::clicked, this, &TfrmDataDiff::GoNext);
    connect(btnBack, &QPushButton::clicked, this, &TfrmDataDiff::GoBack);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmDataDiff::RunAndSave);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (btnCancel->text() == QLatin1String("Stop!")) {
            m_engine->RequestStop();
            btnCancel->setText(QStringLiteral("&Close"));
        } else if (!m_working) {
            reject();
        }
    });
    m_engine->SetProgressSink([this](int kind, const QString &text) {
        QMetaObject::invokeMethod(this, [this, kind, text] { OnProgressMessage(kind, text); }, Qt::QueuedConnection);
    });
    pgMain->setCurrentWidget(tbTemplate);
}

TfrmDataDiff::~TfrmDataDiff() = default;

void TfrmDataDiff::reject()
{
    if (m_working) {
        m_engine->RequestStop();
        m_fetchStop = true;
        if (btnCancel->text() == QLatin1String("Stop!"))
            btnCancel->setText(QStringLiteral("&Close"));
        return;
    }
    QDialog::reject();
}

QWidget *TfrmDataDiff::BuildTemplatePage()
{
    auto *page = Named(new QWidget, "tbTemplate");
    auto *layout = new QVBoxLayout(page);
    btnNewTemplate = Named(new QToolButton, "btnNewTemplate");
    btnNewTemplate->setText(QStringLiteral("New"));
    btnExistingTemplate = Named(new QToolButton, "btnExistingTemplate");
    btnExistingTemplate->setText(QStringLiteral("Existing"));
    auto *group = new QButtonGroup(page);
    for (QToolButton *b : {btnNewTemplate, btnExistingTemplate}) {
        b->setCheckable(true);
        group->addButton(b);
    }
    btnNewTemplate->setChecked(true);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(btnNewTemplate);
    row1->addWidget(Text(QStringLiteral("Create a new Data-Diff template. You can save this new template for future "
                                        "use. Templates are very useful if you need to compare two databases more "
                                        "than once")),
                    1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(btnExistingTemplate);
    row2->addWidget(Text(QStringLiteral("Use an existing template that you created previously. ")), 1);
    txtTemplateFileName = Named(new QLineEdit, "txtTemplateFileName");
    btnBrowseTemplate = Named(new QPushButton(QStringLiteral("Bro&wse")), "btnBrowseTemplate");
    auto *row3 = new QHBoxLayout;
    row3->addWidget(txtTemplateFileName, 1);
    row3->addWidget(btnBrowseTemplate);
    txtTemplateFileName->setVisible(false);
    btnBrowseTemplate->setVisible(false);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addLayout(row3);
    layout->addStretch();
    connect(btnExistingTemplate, &QToolButton::toggled, this, [this](bool on) {
        txtTemplateFileName->setVisible(on);
        btnBrowseTemplate->setVisible(on);
    });
    connect(btnBrowseTemplate, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), txtTemplateFileName->text(),
                                                          QStringLiteral("Tabrix Data-Diff Template (*.ddt)"));
        if (!file.isEmpty())
            txtTemplateFileName->setText(file);
    });
    return page;
}

QWidget *TfrmDataDiff::BuildConnectPage()
{
    auto *page = Named(new QWidget, "tbConnectParam");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Select the two databases that you wish to compare")));
    auto side = [&](const QString &title, const QString &nick, const QString &connectText, QLineEdit **edit,
                    QLabel **status, QPushButton **button, QComboBox **owners, const char *suffix) {
        auto *box = new QGroupBox(title);
        auto *grid = new QGridLayout(box);
        *edit = Named(new QLineEdit(nick), (QByteArray("txtNickName") + suffix).constData());
        *status = Named(new QLabel(QStringLiteral("Not connected")), (QByteArray("lblStatus") + suffix).constData());
        *button = Named(new QPushButton(connectText), (QByteArray("btnConn") + suffix).constData());
        *owners = Named(new QComboBox, (QByteArray("cmbUsers") + suffix).constData());
        grid->addWidget(new QLabel(QStringLiteral("Friendly Name:")), 0, 0);
        grid->addWidget(*edit, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Status:")), 1, 0);
        grid->addWidget(*status, 1, 1);
        grid->addWidget(*button, 2, 1);
        grid->addWidget(new QLabel(QStringLiteral("Schema Name:")), 3, 0);
        grid->addWidget(*owners, 3, 1);
        layout->addWidget(box);
    };
    side(QStringLiteral("First Database"), QStringLiteral("Database A"), QStringLiteral("Connect to the first DB"),
         &txtNickNameA, &lblStatusA, &btnConnA, &cmbUsersA, "A");
    side(QStringLiteral("Second Database"), QStringLiteral("Database B"), QStringLiteral("Connect to the second DB"),
         &txtNickNameB, &lblStatusB, &btnConnB, &cmbUsersB, "B");
    connect(btnConnA, &QPushButton::clicked, this, [this] { ToggleConnection(true); });
    connect(btnConnB, &QPushButton::clicked, this, [this] { ToggleConnection(false); });
    return page;
}

QWidget *TfrmDataDiff::BuildFilterPage()
{
    auto *page = Named(new QWidget, "tbObjectFilter");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral(
        "Tabrix will try to fetch common tables/views in the next screen. This fetch can sometimes take a long time "
        "since it tries to compare the schema between the two databases at the same time.")));
    layout->addWidget(Text(QStringLiteral("In order to make the fetch faster you can limit the amount of data being "
                                          "fetched by providing values for the filters below")));
    chkFetchTables = Named(new QCheckBox(QStringLiteral("Fetch common tables")), "chkFetchTables");
    chkFetchViews = Named(new QCheckBox(QStringLiteral("Fetch common views")), "chkFetchViews");
    chkIgnoreOwner =
        Named(new QCheckBox(QStringLiteral("Ignore Schema/Owner name when matching object names.")), "chkIgnoreOwner");
    chkFetchTables->setChecked(true);
    chkFetchViews->setChecked(true);
    txtObjectNameFilter = Named(new QLineEdit, "txtObjectNameFilter");
    for (QWidget *w : {static_cast<QWidget *>(chkFetchTables), static_cast<QWidget *>(chkFetchViews),
                       static_cast<QWidget *>(chkIgnoreOwner)})
        layout->addWidget(w);
    layout->addWidget(new QLabel(QStringLiteral("Fetch objects where name begin with: (Leave blank for none)")));
    layout->addWidget(txtObjectNameFilter);
    layout->addStretch();
    return page;
}

QWidget *TfrmDataDiff::BuildSelectPage()
{
    auto *page = Named(new QWidget, "tbSelectOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Select the table(s) that you wish to compare. ")));
    layout->addWidget(Text(QStringLiteral("Note: This list is limited to tables that have same design in both "
                                          "databases.")));
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Table Names")));
    lstTables = Named(new QListWidget, "lstTables");
    lstTables->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(lstTables);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Fields / Primary Keys")));
    lstFields = Named(new QListWidget, "lstFields");
    lstFields->setItemDelegate(new FieldDelegate(lstFields));
    right->addWidget(lstFields);
    auto *toggles = new QHBoxLayout;
    btnTogglePk = Named(new QPushButton(QStringLiteral("Key")), "btnTogglePk");
    btnTogglePk->setToolTip(QStringLiteral("Toggle Primary Key"));
    btnToggleField = Named(new QPushButton(QStringLiteral("Field")), "btnToggleField");
    btnToggleField->setToolTip(QStringLiteral("Toggle Field Selection"));
    toggles->addWidget(btnTogglePk);
    toggles->addWidget(btnToggleField);
    right->addLayout(toggles);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    layout->addLayout(lists, 1);
    lblFieldStatus = Named(new QLabel(QStringLiteral("Select a field from the field list above to display its status")),
                           "lblFieldStatus");
    lblFieldStatus->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(lblFieldStatus);
    chkBothDb = Named(new QCheckBox(QStringLiteral("Run comparison with respect to both databases")), "chkBothDb");
    chkBothDb->setChecked(true);
    layout->addWidget(chkBothDb);
    pnlFetchTableStatus = Named(new QWidget, "pnlFetchTableStatus");
    auto *panel = new QHBoxLayout(pnlFetchTableStatus);
    panel->addWidget(new QLabel(QStringLiteral("   Fetching tables. Please wait...")), 1);
    btnFetchTableStop = Named(new QPushButton(QStringLiteral("Stop !")), "btnFetchTableStop");
    panel->addWidget(btnFetchTableStop);
    pnlFetchTableStatus->setVisible(false);
    layout->addWidget(pnlFetchTableStatus);

    auto *menu = Named(new QMenu(this), "ppmTableSelect");
    QAction *all = menu->addAction(QStringLiteral("Select All"));
    all->setObjectName(QStringLiteral("SelectAll1"));
    QAction *toggle = menu->addAction(QStringLiteral("Toggle Selection"));
    toggle->setObjectName(QStringLiteral("oggleSelection1"));
    connect(all, &QAction::triggered, this, [this] { SetAllChecks(false); });
    connect(toggle, &QAction::triggered, this, [this] { SetAllChecks(true); });
    connect(lstTables, &QListWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(lstTables->viewport()->mapToGlobal(p)); });
    connect(lstTables, &QListWidget::currentRowChanged, this, [this] {
        if (!m_fetching && !m_working)
            OpenTable();
    });
    connect(lstFields, &QListWidget::currentRowChanged, this, [this] { ShowFieldStatus(); });
    connect(lstFields, &QListWidget::itemDoubleClicked, this, [this] { ToggleField(false); });
    connect(btnTogglePk, &QPushButton::clicked, this, [this] { ToggleField(true); });
    connect(btnToggleField, &QPushButton::clicked, this, [this] { ToggleField(false); });
    connect(btnFetchTableStop, &QPushButton::clicked, this, [this] { m_fetchStop = true; });
    return page;
}

QWidget *TfrmDataDiff::BuildHtmlPage()
{
    auto *page = Named(new QWidget, "tbHTMLOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Output options - These options specifies the formating of the result. ")));
    auto *format = new QGroupBox(QStringLiteral("Output format"));
    auto *f = new QVBoxLayout(format);
    f->addWidget(Text(QStringLiteral("Specify the file name for report. Report will be created in HTML")));
    f->addWidget(new QLabel(QStringLiteral("Report file name:")));
    txtOutputFileName = Named(new QLineEdit, "txtOutputFileName");
    f->addWidget(txtOutputFileName);
    chkGenerateMulitpleFiles =
        Named(new QCheckBox(QStringLiteral("Span report to multiple files")), "chkGenerateMulitpleFiles");
    f->addWidget(chkGenerateMulitpleFiles);
    chkOutputHtml = Named(new QCheckBox(QStringLiteral("Create report in HTML. File name:")), "chkOutputHtml");
    chkOutputTable = Named(new QCheckBox(QStringLiteral("Insert results in a table. Table name:")), "chkOutputTable");
    txtOutputTableName = Named(new QLineEdit, "txtOutputTableName");
    for (QWidget *w : {static_cast<QWidget *>(chkOutputHtml), static_cast<QWidget *>(chkOutputTable),
                       static_cast<QWidget *>(txtOutputTableName)}) {
        f->addWidget(w);
        w->setVisible(false);
    }
    chkOutputHtml->setChecked(true);
    chkOutputTable->setChecked(true);
    layout->addWidget(format);
    auto *style = new QGroupBox(QStringLiteral("Style Sheet and Headers"));
    auto *s = new QVBoxLayout(style);
    rdbBuiltInCSS = Named(new QRadioButton(QStringLiteral("Use built-in Style Sheet. Tabrix will create one "
                                                          "automatically")),
                          "rdbBuiltInCSS");
    rdbCustomCSS = Named(new QRadioButton(QStringLiteral("I want to use a custom style sheet")), "rdbCustomCSS");
    rdbCustomCSS->setChecked(true);
    txtCSSFileName = Named(new QLineEdit(QStringLiteral("DBDiff.css")), "txtCSSFileName");
    s->addWidget(rdbBuiltInCSS);
    s->addWidget(rdbCustomCSS);
    s->addWidget(txtCSSFileName);
    layout->addWidget(style);
    layout->addStretch();
    return page;
}

QWidget *TfrmDataDiff::BuildSummaryPage()
{
    auto *page = Named(new QWidget, "tbSummary");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Summary:")));
    txtSummary = Named(new QPlainTextEdit, "txtSummary");
    txtSummary->setReadOnly(true);
    txtSummary->setFont(QFont(QStringLiteral("Monospace")));
    layout->addWidget(txtSummary, 1);
    return page;
}

QWidget *TfrmDataDiff::BuildRunPage()
{
    auto *page = Named(new QWidget, "tbRunSave");
    auto *layout = new QVBoxLayout(page);
    auto *group = new QButtonGroup(page);
    auto option = [&](QToolButton **button, const char *name, const QString &caption, const QString &text) {
        *button = Named(new QToolButton, name);
        (*button)->setText(caption);
        (*button)->setCheckable(true);
        group->addButton(*button);
        auto *row = new QHBoxLayout;
        row->addWidget(*button);
        row->addWidget(Text(text), 1);
        layout->addLayout(row);
        connect(*button, &QToolButton::toggled, this, [this] { UpdateRunButtons(); });
    };
    option(&btnRunOnly, "btnRunOnly", QStringLiteral("Run Only"),
           QStringLiteral("Run the comparison routine. DO NOT save the template. I will not have to repeat these "
                          "steps again."));
    option(&btnRunAndSave, "btnRunAndSave", QStringLiteral("Run && Save"),
           QStringLiteral("Run the comparison routine and SAVE the template so that I can use it in the future."));
    option(&btnSaveOnly, "btnSaveOnly", QStringLiteral("Save Only"),
           QStringLiteral("Do not run the comparison routine. Only SAVE the template file. I will use this template "
                          "later on."));
    btnRunOnly->setChecked(true);
    auto *row = new QHBoxLayout;
    txtSaveTemplate = Named(new QLineEdit, "txtSaveTemplate");
    btnBrowse2 = Named(new QPushButton(QStringLiteral("Bro&wse")), "btnBrowse2");
    row->addWidget(txtSaveTemplate, 1);
    row->addWidget(btnBrowse2);
    layout->addLayout(row);
    lblProgress = Named(new QLabel, "lblProgress");
    lblProgressDetails = Named(new QLabel, "lblProgressDetails");
    layout->addWidget(lblProgress);
    layout->addWidget(lblProgressDetails);
    chkAutoClose = Named(new QCheckBox(QStringLiteral("Automatically close this wizard once report is finished")),
                         "chkAutoClose");
    chkAutoClose->setChecked(true);
    layout->addWidget(chkAutoClose);
    layout->addStretch();
    connect(btnBrowse2, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), txtSaveTemplate->text(),
                                                          QStringLiteral("Tabrix Data-Diff Template (*.ddt)"));
        if (!file.isEmpty())
            txtSaveTemplate->setText(ForceFileExtension(file, QStringLiteral("ddt")));
    });
    UpdateRunButtons();
    return page;
}

void TfrmDataDiff::UpdateRunButtons()
{
    if (!txtSaveTemplate)
        return;
    const bool save = !btnRunOnly->isChecked();
    txtSaveTemplate->setVisible(save);
    btnBrowse2->setVisible(save);
}

int TfrmDataDiff::ShowWithTemplate(const QString &templateFile, bool prepareOnly)
{
    txtTemplateFileName->setText(templateFile);
    if (prepareOnly)
        return 0;
    ShowPage(tbTemplate);
    if (templateFile.isEmpty())
        btnNewTemplate->setChecked(true);
    else
        btnExistingTemplate->setChecked(true);
    txtTemplateFileName->setVisible(btnExistingTemplate->isChecked());
    btnBrowseTemplate->setVisible(false);
    return exec();
}

void TfrmDataDiff::OnProgressMessage(int kind, const QString &text)
{
    if (kind == 1)
        lblProgress->setText(text);
    else if (kind == 2)
        lblProgressDetails->setText(text);
}

void TfrmDataDiff::ShowPage(QWidget *page)
{
    pgMain->setCurrentWidget(page);
}

QWidget *TfrmDataDiff::CurrentPage() const
{
    return pgMain->currentWidget();
}

void TfrmDataDiff::SetBusy(bool busy)
{
    m_working = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    for (QPushButton *b : {btnBack, btnNext})
        b->setEnabled(!busy && (b != btnBack || CurrentPage() != tbTemplate)
                      && (b != btnNext || CurrentPage() != tbRunSave));
}

void TfrmDataDiff::RunWork(const std::function<void()> &work)
{
    QEventLoop loop;
    QThread *thread = QThread::create(work);
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    delete thread;
    QCoreApplication::sendPostedEvents(this);
}

void TfrmDataDiff::GoNext()
{
    if (m_working)
        return;
    QWidget *page = CurrentPage();
    if (page == tbTemplate) {
        if (btnExistingTemplate->isChecked()) {
            const QString file = txtTemplateFileName->text().trimmed();
            if (file.isEmpty()) {
                ShowError(QStringLiteral("No template file specified."));
                txtTemplateFileName->setFocus();
                return;
            }
            if (!QFileInfo(file).isFile()) {
                ShowError(QStringLiteral("Template file does not exist. Make sure the name and path is correct"));
                return;
            }
            // A template replaces the pairs of anything opened before.
            m_engine->GetTablePairs().clear();
            m_current = nullptr;
            QString error;
            bool loaded = false;
            SetBusy(true);
            RunWork([&] { loaded = m_engine->LoadTemplate(file, &error); });
            SetBusy(false);
            if (!loaded) {
                ShowError(QStringLiteral("Error - cannot proceed. Reason: ") + error);
                return;
            }
            ShowConnected(m_engine->ConnectionA(), lblStatusA, btnConnA, cmbUsersA);
            ShowConnected(m_engine->ConnectionB(), lblStatusB, btnConnB, cmbUsersB);
            txtNickNameA->setText(m_engine->nickNameA);
            txtNickNameB->setText(m_engine->nickNameB);
            chkGenerateMulitpleFiles->setChecked(m_engine->generateReportInMultipleFiles);
            txtOutputFileName->setText(m_engine->outputFileName);
            chkBothDb->setChecked(m_engine->bothDb);
            BuildSummary();
            ShowPage(tbSummary);
            m_existingTemplate = true;
        } else {
            ShowPage(tbConnectParam);
            m_existingTemplate = false;
        }
        btnBack->setEnabled(true);
    } else if (page == tbConnectParam) {
        TDirectDB *a = m_engine->ConnectionA();
        TDirectDB *b = m_engine->ConnectionB();
        if (!a || !a->connected || !b || !b->connected) {
            ShowInfo(QStringLiteral("You must establish database connection to both databases before proceeding"));
            return;
        }
        m_engine->schemaA = cmbUsersA->currentIndex() <= 0 ? QString() : cmbUsersA->currentText();
        m_engine->schemaB = cmbUsersB->currentIndex() <= 0 ? QString() : cmbUsersB->currentText();
        m_engine->nickNameA = txtNickNameA->text();
        m_engine->nickNameB = txtNickNameB->text();
        QString nameA, nameB;
        SetBusy(true);
        RunWork([&] {
            nameA = a->GetDatabaseName();
            nameB = b->GetDatabaseName();
        });
        SetBusy(false);
        if (nameA != nameB)
            chkIgnoreOwner->setChecked(true);
        ShowPage(tbObjectFilter);
    } else if (page == tbObjectFilter) {
        if (txtOutputFileName->text().trimmed().isEmpty()) {
            const QString reports = GetDataFolder() + QStringLiteral("Reports");
            if (!QDir().mkpath(reports))
                ShowError(QStringLiteral("Could not create Reports directory. You may not have enough permission"));
            txtOutputFileName->setText(reports + QStringLiteral("/DataDiffReport.htm"));
        }
        txtOutputTableName->setText(QStringLiteral("DDResult"));
        chkGenerateMulitpleFiles->setChecked(true);
        ShowPage(tbSelectOptions);
        m_namesB.clear();
        m_current = nullptr;
        m_fetching = true;
        lstTables->clear();
        lstFields->clear();
        m_fetchStop = false;
        pnlFetchTableStatus->setVisible(true);
        lblFieldStatus->setText(QStringLiteral("Fetching common tables. Please wait..."));
        SetBusy(true);
        if (chkFetchTables->isChecked())
            FetchCommonTables(false);
        if (chkFetchViews->isChecked())
            FetchCommonTables(true);
        SetBusy(false);
        lblFieldStatus->clear();
        m_fetching = false;
        pnlFetchTableStatus->setVisible(false);
    } else if (page == tbSelectOptions) {
        if (ValidateTableSelection()) {
            m_engine->bothDb = chkBothDb->isChecked();
            ShowPage(tbHTMLOptions);
        }
    } else if (page == tbHTMLOptions) {
        if (chkOutputHtml->isChecked() && txtOutputFileName->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("You must provide a file name for HTML output"));
            return;
        }
        if (chkOutputTable->isChecked() && txtOutputTableName->text().isEmpty()) {
            ShowError(QStringLiteral("You must provide an table name for output"));
            return;
        }
        m_engine->outputFileName = chkOutputHtml->isChecked() ? txtOutputFileName->text().trimmed() : QString();
        m_engine->generateReportInMultipleFiles = chkGenerateMulitpleFiles->isChecked();
        m_engine->outputTableName = chkOutputTable->isChecked() ? txtOutputTableName->text() : QString();
        m_engine->useBuiltInCSS = rdbBuiltInCSS->isChecked();
        m_engine->cssFileName = txtCSSFileName->text();
        BuildSummary();
        ShowPage(tbSummary);
    } else if (page == tbSummary) {
        ShowPage(tbRunSave);
        btnNext->setEnabled(false);
        btnFinish->setEnabled(true);
        lblProgress->clear();
        lblProgressDetails->clear();
    }
}

void TfrmDataDiff::GoBack()
{
    if (m_working)
        return;
    QWidget *page = CurrentPage();
    if (page == tbConnectParam) {
        ShowPage(tbTemplate);
        btnBack->setEnabled(false);
    } else if (page == tbObjectFilter) {
        ShowPage(tbConnectParam);
    } else if (page == tbSelectOptions) {
        ShowPage(tbObjectFilter);
    } else if (page == tbHTMLOptions) {
        ShowPage(tbSelectOptions);
    } else if (page == tbSummary) {
        if (m_existingTemplate) {
            ShowPage(tbTemplate);
            btnBack->setEnabled(false);
        } else {
            ShowPage(tbHTMLOptions);
        }
    } else if (page == tbRunSave) {
        ShowPage(tbSummary);
        btnNext->setEnabled(true);
        btnFinish->setEnabled(false);
    }
}

void TfrmDataDiff::ToggleConnection(bool sideA)
{
    QLabel *status = sideA ? lblStatusA : lblStatusB;
    QPushButton *button = sideA ? btnConnA : btnConnB;
    QComboBox *owners = sideA ? cmbUsersA : cmbUsersB;
    const QString connectText = sideA ? QStringLiteral("Connect to the first DB") : QStringLiteral("Connect to the second DB");
    if (button->text() == QLatin1String("Disconnect")) {
        if (sideA)
            m_engine->SetConnectionA(nullptr);
        else
            m_engine->SetConnectionB(nullptr);
        button->setText(connectText);
        status->setText(QStringLiteral("Not connected"));
        owners->clear();
    } else {
        status->setText(QStringLiteral("Connecting..."));
        QApplication::setOverrideCursor(Qt::BusyCursor);
        auto connection = std::make_unique<TDirectDB>(this, false);
        QApplication::restoreOverrideCursor();
        if (!connection->connected) {
            status->setText(QStringLiteral("Not connected"));
            return;
        }
        TDirectDB *db = connection.get();
        if (sideA)
            m_engine->SetConnectionA(std::move(connection));
        else
            m_engine->SetConnectionB(std::move(connection));
        ShowConnected(db, status, button, owners);
    }
    TDirectDB *a = m_engine->ConnectionA();
    TDirectDB *b = m_engine->ConnectionB();
    m_engine->SetPluginNames(a ? a->options.pluginAlias : QString(), b ? b->options.pluginAlias : QString());
}

void TfrmDataDiff::ShowConnected(TDirectDB *connection, QLabel *status, QPushButton *button, QComboBox *owners)
{
    if (!connection)
        return;
    // Errors of the wizard's connections are logged, not shown; its work runs
    // on a worker thread, which sends no window messages.
    connection->quiet = true;
    connection->SetOwner(nullptr);
    status->setText(QStringLiteral("Connected to ") + ConnectionKey(connection));
    button->setText(QStringLiteral("Disconnect"));
    owners->clear();
    owners->addItem(QStringLiteral("<All Users>"));
    QStringList schemas;
    SetBusy(true);
    RunWork([&] { connection->GetSchemaList(&schemas); });
    SetBusy(false);
    owners->addItems(schemas);
    owners->setCurrentIndex(0);
}

void TfrmDataDiff::FetchCommonTables(bool views)
{
    const QString filter = txtObjectNameFilter->text().trimmed();
    const QString pattern = filter.isEmpty() ? QString() : filter + QLatin1Char('%');
    const bool ignoreOwner = chkIgnoreOwner->isChecked();
    QStringList namesA, namesB;
    TDataDifferentiator *engine = m_engine.get();
    const int kind = views ? 1 : 0;
    RunWork([&] {
        TDirectDB *a = engine->ConnectionA();
        TDirectDB *b = engine->ConnectionB();
        TDBTableCollection tablesA, tablesB;
        a->getListOfTables3(kind, QString(), &tablesA, engine->schemaA, pattern);
        b->getListOfTables3(kind, QString(), &tablesB, engine->schemaB, pattern);
        for (int i = 0; i < tablesA.Count() && !m_fetchStop; ++i) {
            TDBTable *ta = tablesA.Get(i);
            TDBTable *tb = ignoreOwner ? tablesB.FindByName(ta->GetName(), false)
                           : engine->schemaB.isEmpty() ? tablesB.FindByQualifiedName(ta->GetQualifiedName())
                                                       : tablesB.Find(engine->schemaB, ta->GetName());
            if (tb && TablesHaveSameDesign(ta, tb, engine->PluginA(), engine->PluginB())) {
                namesA << ta->GetQualifiedName();
                namesB << tb->GetQualifiedName();
            }
        }
    });
    for (qsizetype i = 0; i < namesA.size(); ++i) {
        auto *item = new QListWidgetItem(namesA.at(i), lstTables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        m_namesB << namesB.at(i);
    }
    if (lstTables->count() == 0)
        ShowError(QStringLiteral("No tables found in the two databases where the schema matches. You can only run "
                                 "Data Diff on tables where table design is identical"));
}

TDFTableHolder *TfrmDataDiff::FindOrAddTablePair(const QString &name)
{
    QList<TDFTableHolder> &pairs = m_engine->GetTablePairs();
    for (TDFTableHolder &pair : pairs) {
        if (pair.fullTableName == name)
            return &pair;
    }
    // The list may move its elements: the current pair is found again by name.
    const QString current = m_current ? m_current->fullTableName : QString();
    TDFTableHolder pair;
    pair.fullTableName = name;
    pairs << pair;
    m_current = nullptr;
    if (!current.isEmpty()) {
        for (TDFTableHolder &p : pairs) {
            if (p.fullTableName == current)
                m_current = &p;
        }
    }
    return &pairs.last();
}

void TfrmDataDiff::EnsureFields(TDFTableHolder *pair)
{
    if (!pair || !pair->fields.isEmpty())
        return;
    TDataDifferentiator *engine = m_engine.get();
    const bool wasWorking = m_working;
    if (!wasWorking)
        SetBusy(true);
    RunWork([&] { engine->FillTableFields(*pair); });
    if (!wasWorking)
        SetBusy(false);
}

void TfrmDataDiff::OpenTable()
{
    QListWidgetItem *item = lstTables->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    TDFTableHolder *pair = FindOrAddTablePair(name);
    EnsureFields(pair);
    m_current = FindOrAddTablePair(name);
    lstFields->clear();
    for (const TDFTableField &f : m_current->fields) {
        auto *field = new QListWidgetItem(f.fieldName, lstFields);
        field->setData(kKeyRole, f.isPk);
        field->setData(kSelectedRole, f.isSelected);
    }
    ShowFieldStatus();
}

void TfrmDataDiff::ShowFieldStatus()
{
    const int row = lstFields->currentRow();
    if (!m_current || row < 0 || row >= m_current->fields.size()) {
        lblFieldStatus->clear();
        return;
    }
    const TDFTableField &f = m_current->fields.at(row);
    lblFieldStatus->setText(QStringLiteral("Field: ") + f.fieldName + (f.isPk ? QStringLiteral(" - Primary Key") : QString())
                            + (f.isSelected ? QString() : QStringLiteral(" (Ignored)")));
}

void TfrmDataDiff::ToggleField(bool key)
{
    const int row = lstFields->currentRow();
    if (!m_current || row < 0 || row >= m_current->fields.size()) {
        ShowError(QStringLiteral("Select a field for which you wish to change this option"));
        return;
    }
    TDFTableField &f = m_current->fields[row];
    if (key)
        f.isPk = !f.isPk;
    else
        f.isSelected = !f.isSelected;
    QListWidgetItem *item = lstFields->item(row);
    item->setData(kKeyRole, f.isPk);
    item->setData(kSelectedRole, f.isSelected);
    lstFields->viewport()->update();
    ShowFieldStatus();
}

void TfrmDataDiff::SetAllChecks(bool invert)
{
    lblFieldStatus->setText(QStringLiteral("Fetching fields for tables. Please wait..."));
    const QString current = m_current ? m_current->fullTableName : QString();
    SetBusy(true);
    for (int i = 0; i < lstTables->count(); ++i) {
        QListWidgetItem *item = lstTables->item(i);
        const bool checked = invert ? item->checkState() != Qt::Checked : true;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        if (checked)
            EnsureFields(FindOrAddTablePair(item->text()));
    }
    SetBusy(false);
    m_current = current.isEmpty() ? nullptr : FindOrAddTablePair(current);
    lblFieldStatus->clear();
}

bool TfrmDataDiff::ValidateTableSelection()
{
    QStringList checked;
    for (int i = 0; i < lstTables->count(); ++i) {
        QListWidgetItem *item = lstTables->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString name = item->text();
        checked << name;
        TDFTableHolder *pair = FindOrAddTablePair(name);
        // A table checked but never opened gets its columns now.
        EnsureFields(pair);
        pair = FindOrAddTablePair(name);
        pair->selected = true;
        pair->fullTableNameB = m_namesB.value(i);
        if (pair->CountSelectedKeyFields() == 0
            && AskYesNo(QStringLiteral("No primary key is defined on table [") + name
                        + QStringLiteral("]. Although not required, we strongly recommend that you selected at least "
                                         "one field as primary key. Would you like to add one? ")))
            return false;
    }
    for (TDFTableHolder &pair : m_engine->GetTablePairs()) {
        if (!checked.contains(pair.fullTableName))
            pair.selected = false;
    }
    if (checked.isEmpty()) {
        ShowError(QStringLiteral("No tables are selected for data comparison. You must select at least one table"));
        return false;
    }
    return true;
}

void TfrmDataDiff::BuildSummary()
{
    QStringList lines;
    lines << QStringLiteral("Below is a summary of the comparision step. If you want to change any settings, click "
                            "the back button and modify the options")
          << QString()
          << QStringLiteral("First database: (") + ConnectionKey(m_engine->ConnectionA()) + QStringLiteral(") - ")
                 + m_engine->nickNameA
          << QStringLiteral("Second database: (") + ConnectionKey(m_engine->ConnectionB()) + QStringLiteral(") - ")
                 + m_engine->nickNameB
          << QString()
          << QStringLiteral("First database user: ")
                 + (m_engine->schemaA.isEmpty() ? QStringLiteral("All Users") : m_engine->schemaA)
          << QStringLiteral("Second database user: ")
                 + (m_engine->schemaB.isEmpty() ? QStringLiteral("All Users") : m_engine->schemaB)
          << QString() << QString() << QStringLiteral("Items to compare:");
    for (const TDFTableHolder &pair : m_engine->GetTablePairs()) {
        if (!pair.selected)
            continue;
        lines << QString() << pair.fullTableName;
        for (const TDFTableField &f : pair.fields)
            lines << QStringLiteral("\t") + f.fieldName + (f.isPk ? QStringLiteral(" - Primary Key") : QString())
                         + (f.isSelected ? QString() : QStringLiteral(" (Ingored)"));
        lines << QString(34, QLatin1Char('-'));
    }
    txtSummary->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmDataDiff::RunAndSave()
{
    if (m_working)
        return;
    const QString output = m_engine->outputFileName.trimmed();
    if (!CheckReportOutputName(output))
        return;
    if (btnRunAndSave->isChecked() || btnSaveOnly->isChecked()) {
        QString name = txtSaveTemplate->text();
        const bool saved = SaveComparisonTemplateAs(&name, QStringLiteral("ddt"),
                                                    [this](const QString &file, QString *error) {
                                                        return m_engine->SaveTemplate(file, error);
                                                    });
        if (!name.trimmed().isEmpty())
            txtSaveTemplate->setText(name);
        if (!saved)
            return;
        if (btnSaveOnly->isChecked()) {
            if (chkAutoClose->isChecked())
                accept();
            return;
        }
    }
    if (!ConfirmReportOverwrite(output))
        return;
    btnCancel->setText(QStringLiteral("Stop!"));
    btnFinish->setEnabled(false);
    bool ok = false;
    TDataDifferentiator *engine = m_engine.get();
    SetBusy(true);
    RunWork([&] { ok = engine->RunReport(); });
    SetBusy(false);
    const bool stopped = btnCancel->text() != QLatin1String("Stop!");
    btnCancel->setText(QStringLiteral("&Close"));
    if (ok) {
        if (!stopped) {
            if (AskYesNo(QStringLiteral("Done generating report. Would you like open a browser to view the result "
                                        "file?")))
                OpenLocalFile(output);
            if (chkAutoClose->isChecked()) {
                accept();
                return;
            }
        }
    } else {
        ShowInfo(QStringLiteral("An error occurred while creating the Database Diff Report. Run Tabrix in debug mode "
                                "and check the contents of debug.log file for details")
                 + (engine->LastError().isEmpty() ? QString() : QStringLiteral("\n\n") + engine->LastError()));
    }
    btnFinish->setEnabled(false);
}

void InstallDataDiffWizard(QWidget *mainWindow)
{
    SetDataDiffWindowRunner([](QWidget *owner) {
        TfrmDataDiff wizard(owner);
        wizard.ShowWithTemplate(QString(), false);
    });
    // In a run with windows the command line's template opens the wizard.
    SetBatchHook(&TBatchHooks::DataDiff, [mainWindow](const QString &templateFile, QString *) {
        TfrmDataDiff wizard(mainWindow);
        wizard.ShowWithTemplate(templateFile, false);
        return true;
    });
    ApplyUnavailableMenuEntries(mainWindow);
}
