#include "compare/ui/frmdbdiff.h"

#include "app/batchtasks.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "app/ui/mainmenu.h"
#include "catalog/plugincollection.h"
#include "compare/schemadiff.h"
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
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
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
    return TabrixConfiguration::Instance()->ReadValue(QStringLiteral("SchemaDiffGuideUrl"), QString()).trimmed();
}

QToolButton *Toggle(const char *name, const QString &text)
{
    auto *b = Named(new QToolButton, name);
    b->setText(text);
    b->setCheckable(true);
    return b;
}

void AddCheckItem(QListWidget *list, const QString &text, bool checked)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
} // namespace

TfrmDBDiff::TfrmDBDiff(QWidget *owner) : QDialog(owner), m_engine(std::make_unique<TDifferentiator>())
{
    setObjectName(QStringLiteral("frmDBDiff"));
    setWindowTitle(QStringLiteral("Database Diff"));
    resize(445 + 120, 344 + 120);
    auto *layout = new QVBoxLayout(this);
    pgMain = Named(new QStackedWidget, "pgMain");
    layout->addWidget(pgMain, 1);
    for (QWidget *page : {tbTemplate = BuildTemplatePage(), tbConnectParam = BuildConnectPage(),
                          tbSelectOptions = BuildOptionsPage(), tbHTMLOptions = BuildHtmlPage(),
                          tbSummary = BuildSummaryPage(), tbRunSave = BuildRunPage()})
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
    connect(btnNext, &QPushButton::clicked, this, &TfrmDBDiff::GoNext);
    connect(btnBack, &QPushButton::clicked, this, &TfrmDBDiff::GoBack);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmDBDiff::Finish);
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

TfrmDBDiff::~TfrmDBDiff() = default;

void TfrmDBDiff::reject()
{
    if (m_working) {
        m_engine->RequestStop();
        btnCancel->setText(QStringLiteral("&Close"));
        return;
    }
    QDialog::reject();
}

QWidget *TfrmDBDiff::BuildTemplatePage()
{
    auto *page = Named(new QWidget, "tbTemplate");
    auto *layout = new QVBoxLayout(page);
    btnNewTemplate = Toggle("btnNewTemplate", QStringLiteral("New"));
    btnExistingTemplate = Toggle("btnExistingTemplate", QStringLiteral("Existing"));
    auto *group = new QButtonGroup(page);
    group->addButton(btnNewTemplate);
    group->addButton(btnExistingTemplate);
    btnNewTemplate->setChecked(true);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(btnNewTemplate);
    row1->addWidget(Text(QStringLiteral("Create a new DB-Diff template. You can save this new template for future "
                                        "use. Templates are very useful if you need to compare two databases more "
                                        "than once")),
                    1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(btnExistingTemplate);
    row2->addWidget(Text(QStringLiteral("Use an existing template that you created previoiusly. ")), 1);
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
                                                          QStringLiteral("Tabrix DB-Diff Template (*.qdt)"));
        if (!file.isEmpty())
            txtTemplateFileName->setText(file);
    });
    return page;
}

QWidget *TfrmDBDiff::BuildConnectPage()
{
    auto *page = Named(new QWidget, "tbConnectParam");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Select the two databases that you wish to compare")));
    auto side = [&](bool a) {
        auto *box = new QGroupBox(a ? QStringLiteral("First Database") : QStringLiteral("Second Database"));
        auto *grid = new QGridLayout(box);
        QLineEdit *nick = Named(new QLineEdit(a ? QStringLiteral("Database A") : QStringLiteral("Database B")),
                                a ? "txtNickNameA" : "txtNickNameB");
        QLabel *status = Named(new QLabel(QStringLiteral("Not connected")), a ? "lblStatusA" : "lblStatusB");
        QPushButton *button =
            Named(new QPushButton(a ? QStringLiteral("Connect to the first DB") : QStringLiteral("Connect to the second DB")),
                  a ? "btnConnA" : "btnConnB");
        QComboBox *users = Named(new QComboBox, a ? "cmbUsersA" : "cmbUsersB");
        grid->addWidget(new QLabel(QStringLiteral("Friendly Name:")), 0, 0);
        grid->addWidget(nick, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Status:")), 1, 0);
        grid->addWidget(status, 1, 1);
        grid->addWidget(button, 2, 1);
        grid->addWidget(new QLabel(QStringLiteral("Schema Name:")), 3, 0);
        grid->addWidget(users, 3, 1);
        layout->addWidget(box);
        (a ? txtNickNameA : txtNickNameB) = nick;
        (a ? lblStatusA : lblStatusB) = status;
        (a ? btnConnA : btnConnB) = button;
        (a ? cmbUsersA : cmbUsersB) = users;
        connect(button, &QPushButton::clicked, this, [this, a] { ToggleConnection(a); });
    };
    side(true);
    side(false);
    layout->addStretch();
    return page;
}

QWidget *TfrmDBDiff::BuildOptionsPage()
{
    auto *page = Named(new QWidget, "tbSelectOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("Please select the different objects that you wish to compare.")));
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Primary Objects")));
    chkPrimaryObj = Named(new QListWidget, "chkPrimaryObj");
    left->addWidget(chkPrimaryObj);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Detail Options")));
    chkDetailOptions = Named(new QListWidget, "chkDetailOptions");
    right->addWidget(chkDetailOptions);
    lists->addLayout(left);
    lists->addLayout(right);
    layout->addLayout(lists, 1);
    chkCaseSensitive = Named(new QCheckBox(QStringLiteral("Object name comparison must be case sensitive")),
                             "chkCaseSensitive");
    chkMatchSchema = Named(new QCheckBox(QStringLiteral("Compare owner/schema of the object along with the name")),
                           "chkMatchSchema");
    chkBothDb = Named(new QCheckBox(QStringLiteral("Run comparison with respect to both databases")), "chkBothDb");
    chkGenerateReportInMultipleFiles = Named(new QCheckBox(QStringLiteral("Span output report to multiple files")),
                                             "chkGenerateReportInMultipleFiles");
    chkHideMatchingEntries = Named(new QCheckBox(QStringLiteral("Hide matching entries")), "chkHideMatchingEntries");
    chkBothDb->setChecked(true);
    chkGenerateReportInMultipleFiles->setChecked(true);
    for (QCheckBox *c : {chkCaseSensitive, chkMatchSchema, chkBothDb, chkGenerateReportInMultipleFiles,
                         chkHideMatchingEntries})
        layout->addWidget(c);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Report file name:")));
    txtReportFileName = Named(new QLineEdit, "txtReportFileName");
    row->addWidget(txtReportFileName, 1);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("( Report will be created as an HTML file )")));
    connect(chkPrimaryObj, &QListWidget::currentRowChanged, this, [this] { ShowDetailOptions(); });
    connect(chkPrimaryObj, &QListWidget::itemChanged, this, [this] { SaveOptions(); });
    connect(chkDetailOptions, &QListWidget::itemChanged, this, [this] { SaveOptions(); });
    return page;
}

QWidget *TfrmDBDiff::BuildHtmlPage()
{
    auto *page = Named(new QWidget, "tbHTMLOptions");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Text(QStringLiteral("HTML Options - These options specifies the formating of the result. ")));
    auto *box = new QGroupBox(QStringLiteral("Style Sheet and Headers"));
    auto *boxLayout = new QVBoxLayout(box);
    rdbBuiltInCSS = Named(new QRadioButton(QStringLiteral("Use built-in Style Sheet. Tabrix will create one automatically")),
                          "rdbBuiltInCSS");
    rdbCustomCSS = Named(new QRadioButton(QStringLiteral("I want to use a custom style sheet")), "rdbCustomCSS");
    rdbCustomCSS->setChecked(true);
    txtCSSFileName = Named(new QLineEdit(QStringLiteral("DBDiff.css")), "txtCSSFileName");
    btnBrowse3 = Named(new QPushButton(QStringLiteral("Bro&wse")), "btnBrowse3");
    btnBrowse3->setToolTip(QStringLiteral("Browse"));
    auto *cssRow = new QHBoxLayout;
    cssRow->addWidget(txtCSSFileName, 1);
    cssRow->addWidget(btnBrowse3);
    boxLayout->addWidget(rdbBuiltInCSS);
    boxLayout->addWidget(rdbCustomCSS);
    boxLayout->addLayout(cssRow);
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral("Extended attributes")));
    grdExtAttr = Named(new QTableWidget(4, 2), "grdExtAttr");
    grdExtAttr->horizontalHeader()->setVisible(false);
    grdExtAttr->verticalHeader()->setVisible(false);
    const QStringList labels = {QStringLiteral("Header file"), QStringLiteral("Footer file"),
                                QStringLiteral("Match image"), QStringLiteral("Unmatch image")};
    for (int r = 0; r < 4; ++r) {
        auto *label = new QTableWidgetItem(labels.at(r));
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        grdExtAttr->setItem(r, 0, label);
        grdExtAttr->setItem(r, 1, new QTableWidgetItem);
    }
    layout->addWidget(grdExtAttr, 1);
    return page;
}

QWidget *TfrmDBDiff::BuildSummaryPage()
{
    auto *page = Named(new QWidget, "tbSummary");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Summary:")));
    txtSummary = Named(new QPlainTextEdit, "txtSummary");
    txtSummary->setReadOnly(true);
    txtSummary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(txtSummary, 1);
    return page;
}

QWidget *TfrmDBDiff::BuildRunPage()
{
    auto *page = Named(new QWidget, "tbRunSave");
    auto *layout = new QVBoxLayout(page);
    btnRunOnly = Toggle("btnRunOnly", QStringLiteral("Run Only"));
    btnRunAndSave = Toggle("btnRunAndSave", QStringLiteral("Run && Save"));
    btnSaveOnly = Toggle("btnSaveOnly", QStringLiteral("Save Only"));
    auto *group = new QButtonGroup(page);
    const QStringList texts = {
        QStringLiteral("Run the comparison routine. DO NOT save the template. I will not have to repeat these steps "
                       "again."),
        QStringLiteral("Run the comparison routine and SAVE the template so that I can use it in the future."),
        QStringLiteral("Do not run the comparison routine. Only SAVE the template file. I will use this template "
                       "later on."),
    };
    int i = 0;
    for (QToolButton *b : {btnRunOnly, btnRunAndSave, btnSaveOnly}) {
        group->addButton(b);
        auto *row = new QHBoxLayout;
        row->addWidget(b);
        row->addWidget(Text(texts.at(i++)), 1);
        layout->addLayout(row);
        connect(b, &QToolButton::toggled, this, [this] {
            const bool save = !btnRunOnly->isChecked();
            lblTemplate->setVisible(save);
            txtSaveTemplate->setVisible(save);
            btnBrowse2->setVisible(save);
        });
    }
    lblTemplate = Named(new QLabel(QStringLiteral("Template file:")), "lblTemplate");
    txtSaveTemplate = Named(new QLineEdit, "txtSaveTemplate");
    btnBrowse2 = Named(new QPushButton(QStringLiteral("Bro&wse")), "btnBrowse2");
    auto *row = new QHBoxLayout;
    row->addWidget(lblTemplate);
    row->addWidget(txtSaveTemplate, 1);
    row->addWidget(btnBrowse2);
    layout->addLayout(row);
    lblProgress = Named(new QLabel, "lblProgress");
    pbProgress = Named(new QProgressBar, "pbProgress");
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    chkAutoClose = Named(new QCheckBox(QStringLiteral("Automatically close this wizard once report is finished")),
                         "chkAutoClose");
    chkAutoClose->setChecked(true);
    layout->addWidget(lblProgress);
    layout->addWidget(pbProgress);
    layout->addWidget(chkAutoClose);
    layout->addStretch();
    btnRunOnly->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(lblTemplate), static_cast<QWidget *>(txtSaveTemplate),
                       static_cast<QWidget *>(btnBrowse2)})
        w->setVisible(false);
    connect(btnBrowse2, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), txtSaveTemplate->text(),
                                                          QStringLiteral("Tabrix DB-Diff Template (*.qdt)"));
        if (!file.isEmpty())
            txtSaveTemplate->setText(ForceFileExtension(file, QStringLiteral("qdt")));
    });
    return page;
}

int TfrmDBDiff::ShowWithTemplate(const QString &templateFile, bool prepareOnly)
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
    return exec();
}

void TfrmDBDiff::OnProgressMessage(int kind, const QString &text)
{
    if (kind == 1) {
        lblProgress->setText(text);
        return;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 1) {
        bool ok = false;
        const int value = text.left(colon).toInt(&ok);
        pbProgress->setValue(ok ? value : 50);
        lblProgress->setText(text.mid(colon + 1));
    } else {
        lblProgress->setText(text);
    }
}

void TfrmDBDiff::ShowPage(QWidget *page)
{
    pgMain->setCurrentWidget(page);
    btnBack->setEnabled(page != tbTemplate);
    btnNext->setEnabled(page != tbRunSave);
    btnFinish->setEnabled(page == tbRunSave);
}

void TfrmDBDiff::RunWork(const std::function<void()> &work)
{
    m_working = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QEventLoop loop;
    QThread *thread = QThread::create(work);
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    delete thread;
    QCoreApplication::sendPostedEvents(this);
    QApplication::restoreOverrideCursor();
    m_working = false;
}

void TfrmDBDiff::UpdatePlugins()
{
    TDBPluginCollection *plugins = GetPluginCollection();
    auto find = [&](TDirectDB *db) -> TDBPlugin * {
        if (!db || !plugins || db->options.pluginAlias.isEmpty())
            return nullptr;
        return plugins->FindByAlias(db->options.pluginAlias);
    };
    m_engine->SetPluginA(find(m_engine->ConnectionA()));
    m_engine->SetPluginB(find(m_engine->ConnectionB()));
}

void TfrmDBDiff::ToggleConnection(bool sideA)
{
    QLabel *status = sideA ? lblStatusA : lblStatusB;
    QPushButton *button = sideA ? btnConnA : btnConnB;
    QComboBox *users = sideA ? cmbUsersA : cmbUsersB;
    if (button->text() == QLatin1String("Disconnect")) {
        if (sideA)
            m_engine->SetConnectionA(nullptr);
        else
            m_engine->SetConnectionB(nullptr);
        button->setText(QStringLiteral("Establish connection"));
        status->setText(QStringLiteral("Not connected"));
        users->clear();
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
        ShowConnected(db, sideA);
    }
    UpdatePlugins();
}

void TfrmDBDiff::ShowConnected(TDirectDB *connection, bool sideA)
{
    if (!connection)
        return;
    // The comparison runs on a worker thread: its connections show no boxes
    // and have no owner window.
    connection->quiet = true;
    connection->SetOwner(nullptr);
    (sideA ? lblStatusA : lblStatusB)->setText(QStringLiteral("Connected to ") + ConnectionKey(connection));
    (sideA ? btnConnA : btnConnB)->setText(QStringLiteral("Disconnect"));
    QComboBox *users = sideA ? cmbUsersA : cmbUsersB;
    users->clear();
    users->addItem(QStringLiteral("<All Users>"));
    QStringList schemas;
    RunWork([&] { connection->GetSchemaList(&schemas); });
    users->addItems(schemas);
    users->setCurrentIndex(0);
}

void TfrmDBDiff::ShowDetailOptions()
{
    const QSignalBlocker block(chkDetailOptions);
    chkDetailOptions->clear();
    const int row = chkPrimaryObj->currentRow();
    const QList<TDBDiffPrimaryObjects> &objects = m_engine->PrimaryObjects();
    if (row < 0 || row >= objects.size())
        return;
    for (const TDBDiffDetailOption &option : objects.at(row).detailOptions)
        AddCheckItem(chkDetailOptions, option.optionName, option.isSelected);
}

void TfrmDBDiff::SaveOptions()
{
    QList<TDBDiffPrimaryObjects> &objects = m_engine->PrimaryObjects();
    const QListWidgetItem *current = chkPrimaryObj->currentItem();
    if (current) {
        for (TDBDiffPrimaryObjects &object : objects) {
            if (object.objName != current->text())
                continue;
            for (int i = 0; i < chkDetailOptions->count() && i < object.detailOptions.size(); ++i)
                object.detailOptions[i].isSelected = chkDetailOptions->item(i)->checkState() == Qt::Checked;
            break;
        }
    }
    for (int i = 0; i < chkPrimaryObj->count() && i < objects.size(); ++i)
        objects[i].isSelected = chkPrimaryObj->item(i)->checkState() == Qt::Checked;
}

void TfrmDBDiff::GoNext()
{
    if (m_working)
        return;
    QWidget *page = pgMain->currentWidget();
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
            bool ok = false;
            QString error;
            TDifferentiator *engine = m_engine.get();
            RunWork([&] { ok = engine->LoadTemplate(file, &error); });
            if (!ok) {
                ShowError(QStringLiteral("Error - cannot proceed. Reason: ") + error);
                return;
            }
            ShowConnected(engine->ConnectionA(), true);
            ShowConnected(engine->ConnectionB(), false);
            auto pick = [](QComboBox *box, const QString &schema) {
                const int at = box->findText(schema);
                if (!schema.isEmpty() && at > 0)
                    box->setCurrentIndex(at);
            };
            pick(cmbUsersA, engine->schemaA);
            pick(cmbUsersB, engine->schemaB);
            txtNickNameA->setText(engine->nickNameA);
            txtNickNameB->setText(engine->nickNameB);
            txtReportFileName->setText(engine->outputFileName);
            chkCaseSensitive->setChecked(engine->caseSensitive);
            chkBothDb->setChecked(engine->bothDb);
            chkMatchSchema->setChecked(engine->matchSchema);
            chkGenerateReportInMultipleFiles->setChecked(engine->generateReportInMultipleFiles);
            chkHideMatchingEntries->setChecked(engine->hideMatchingEntries);
            txtCSSFileName->setText(engine->cssFileName);
            (engine->useBuiltInCSS ? rdbBuiltInCSS : rdbCustomCSS)->setChecked(true);
            grdExtAttr->item(0, 1)->setText(engine->htmlHeader);
            grdExtAttr->item(1, 1)->setText(engine->htmlFooter);
        }
        ShowPage(tbConnectParam);
    } else if (page == tbConnectParam) {
        TDirectDB *a = m_engine->ConnectionA();
        TDirectDB *b = m_engine->ConnectionB();
        if (!a || !b || !a->connected || !b->connected) {
            ShowInfo(QStringLiteral("You must establish database connection to both databases before proceeding"));
            return;
        }
        m_engine->schemaA = cmbUsersA->currentIndex() > 0 ? cmbUsersA->currentText() : QString();
        m_engine->schemaB = cmbUsersB->currentIndex() > 0 ? cmbUsersB->currentText() : QString();
        m_engine->nickNameA = txtNickNameA->text();
        m_engine->nickNameB = txtNickNameB->text();
        if (m_engine->PrimaryObjects().isEmpty())
            m_engine->PrimaryObjects() = TDifferentiator::DefaultPrimaryObjects(m_engine->PluginA());
        {
            const QSignalBlocker block(chkPrimaryObj);
            chkPrimaryObj->clear();
            for (const TDBDiffPrimaryObjects &object : m_engine->PrimaryObjects())
                AddCheckItem(chkPrimaryObj, object.objName, object.isSelected);
            chkPrimaryObj->setCurrentRow(0);
        }
        ShowDetailOptions();
        if (txtReportFileName->text().trimmed().isEmpty()) {
            const QString reports = GetDataFolder() + QStringLiteral("Reports");
            if (!QDir().mkpath(reports))
                ShowError(QStringLiteral("Could not create Reports directory. You may not have enough permission"));
            txtReportFileName->setText(reports + QStringLiteral("/DbDiffReport.htm"));
        }
        ShowPage(tbSelectOptions);
    } else if (page == tbSelectOptions) {
        SaveOptions();
        m_engine->outputFileName = txtReportFileName->text().trimmed();
        m_engine->caseSensitive = chkCaseSensitive->isChecked();
        m_engine->bothDb = chkBothDb->isChecked();
        m_engine->matchSchema = chkMatchSchema->isChecked();
        m_engine->generateReportInMultipleFiles = chkGenerateReportInMultipleFiles->isChecked();
        m_engine->hideMatchingEntries = chkHideMatchingEntries->isChecked();
        grdExtAttr->setColumnWidth(0, grdExtAttr->width() * 30 / 100);
        grdExtAttr->setColumnWidth(1, grdExtAttr->width() * 66 / 100);
        grdExtAttr->item(2, 1)->setText(m_engine->imageMatch.trimmed().isEmpty() ? QStringLiteral("check.gif")
                                                                                 : m_engine->imageMatch);
        grdExtAttr->item(3, 1)->setText(m_engine->imageUnMatch.trimmed().isEmpty() ? QStringLiteral("cross.gif")
                                                                                   : m_engine->imageUnMatch);
        ShowPage(tbHTMLOptions);
    } else if (page == tbHTMLOptions) {
        m_engine->cssFileName = txtCSSFileName->text().trimmed();
        m_engine->useBuiltInCSS = rdbBuiltInCSS->isChecked();
        m_engine->htmlHeader = grdExtAttr->item(0, 1)->text();
        m_engine->htmlFooter = grdExtAttr->item(1, 1)->text();
        m_engine->imageMatch = grdExtAttr->item(2, 1)->text();
        m_engine->imageUnMatch = grdExtAttr->item(3, 1)->text();
        BuildSummary();
        ShowPage(tbSummary);
    } else if (page == tbSummary) {
        lblProgress->clear();
        ShowPage(tbRunSave);
    }
}

void TfrmDBDiff::GoBack()
{
    if (m_working)
        return;
    const int index = pgMain->currentIndex();
    if (index > 0)
        ShowPage(pgMain->widget(index - 1));
}

void TfrmDBDiff::BuildSummary()
{
    auto yes = [](bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); };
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
    for (const TDBDiffPrimaryObjects &object : m_engine->PrimaryObjects()) {
        lines << object.objName + QStringLiteral(" - ") + yes(object.isSelected);
        if (object.isSelected) {
            for (const TDBDiffDetailOption &option : object.detailOptions)
                lines << QStringLiteral("\t") + option.optionName + QStringLiteral(" - ") + yes(option.isSelected);
        }
        lines << QString();
    }
    txtSummary->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmDBDiff::Finish()
{
    if (m_working)
        return;
    const QString output = m_engine->outputFileName.trimmed();
    if (!CheckReportOutputName(output))
        return;
    if (btnRunAndSave->isChecked() || btnSaveOnly->isChecked()) {
        QString name = txtSaveTemplate->text();
        const bool saved = SaveComparisonTemplateAs(&name, QStringLiteral("qdt"),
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
    btnBack->setEnabled(false);
    bool ok = false;
    TDifferentiator *engine = m_engine.get();
    RunWork([&] { ok = engine->RunReport(); });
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

void InstallSchemaDiffWizard(QWidget *mainWindow)
{
    SetSchemaDiffWindowRunner([](QWidget *owner) {
        TfrmDBDiff wizard(owner);
        wizard.ShowWithTemplate(QString(), false);
    });
    // In a run with windows the command line's template opens the wizard.
    SetBatchHook(&TBatchHooks::SchemaDiff, [mainWindow](const QString &templateFile, QString *) {
        TfrmDBDiff wizard(mainWindow);
        wizard.ShowWithTemplate(templateFile, false);
        return true;
    });
    ApplyUnavailableMenuEntries(mainWindow);
}
