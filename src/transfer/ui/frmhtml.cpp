/*
 * Runs a wizard that publishes a query's result as HTML, saves the choices as a template, or does
 * both. Prepare seeds the form, and Next and Back walk the pages. On the new-template path
 * FormToTemplate copies the form into m_format; on the existing path a template file fills
 * m_format and the wizard jumps straight to the summary. Finish then writes m_format to disk,
 * passes it to Publish, or both, and Publish runs the generator on a worker thread. m_running
 * marks that run and keeps Finish and the Close button from acting meanwhile.
 */
#include "transfer/ui/frmhtml.h"

#include "transfer/ui/workerrun.h"
#include "transfer/xferhtmldata.h"

#include "app/debuglog.h"
#include "app/dsnconfig.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/textutil.h"
#include "app/ui/frmsql.h"
#include "dbaccess/connstring.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The limit applies to setText as well as to typing, so a longer value put in by code is cut to
// maxLength.
QLineEdit *Edit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, bool checkable = false)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(checkable);
    return b;
}

// Hands the page's layout back through the last argument, so in BuildPages l means the page made
// most recently. The caption is wrapped in bold tags and read as rich text, so it must not hold
// markup characters of its own.
QWidget *Page(QStackedWidget *stack, const char *name, const QString &caption, QVBoxLayout **layout)
{
    auto *page = new QWidget(stack);
    page->setObjectName(QLatin1String(name));
    *layout = new QVBoxLayout(page);
    if (!caption.isEmpty()) {
        auto *title = new QLabel(QStringLiteral("<b>") + caption + QStringLiteral("</b>"), page);
        (*layout)->addWidget(title);
    }
    stack->addWidget(page);
    return page;
}

// The first widget takes the spare width and the second keeps its natural size. Adding them to the
// layout makes row their parent, whatever parent they were created with.
QWidget *Row(QWidget *parent, QWidget *a, QWidget *b)
{
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(a, 1);
    l->addWidget(b);
    return row;
}
} // namespace

TfrmHTML::TfrmHTML(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHTML"));
    setWindowTitle(QStringLiteral("Web Publishing Wizard"));
    BuildPages();
}

// The order of creation matters: buttons checked along the way already fire
// UpdateOptionVisibility, which takes the existence of btnSaveTmplateBrows as the sign that the
// other widgets it uses exist too.
void TfrmHTML::BuildPages()
{
    auto *main = new QVBoxLayout(this);
    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    main->addWidget(pgcMain, 1);
    QVBoxLayout *l = nullptr;

    tbOpening = Page(pgcMain, "tbOpening", QString(), &l);
    // Neither choice is checked at the start, so Next asks for one before it leaves this page.
    btnNewTemplate = Button(tbOpening, "btnNewTemplate", QStringLiteral("New"), true);
    btnExistingTemplate = Button(tbOpening, "btnExistingTemplate", QStringLiteral("Existing"), true);
    l->addWidget(btnNewTemplate);
    l->addWidget(new QLabel(QStringLiteral("Create a new export template. You can save this new template for future "
                                           "use. You must create a template if you wish to shedule a task or access "
                                           "it from command line parameters."),
                            tbOpening));
    l->addWidget(btnExistingTemplate);
    l->addWidget(new QLabel(QStringLiteral("Use an existing template that you created previoiusly. "), tbOpening));
    txtTemplateFileName = Edit(tbOpening, "txtTemplateFileName", 32767);
    btnBrowseTemplateFile = Button(tbOpening, "btnBrowseTemplateFile", QStringLiteral("&Browse"));
    l->addWidget(Row(tbOpening, txtTemplateFileName, btnBrowseTemplateFile));
    l->addStretch();
    // Either button may be up, never both down.
    connect(btnNewTemplate, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            btnExistingTemplate->setChecked(false);
        UpdateOptionVisibility();
    });
    connect(btnExistingTemplate, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            btnNewTemplate->setChecked(false);
        UpdateOptionVisibility();
    });
    // A cancelled dialog returns an empty name, and the box then keeps its text.
    connect(btnBrowseTemplateFile, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                       QStringLiteral("HTML export template (*.het)"));
        if (!f.isEmpty())
            txtTemplateFileName->setText(f);
    });

    tbTemplate = Page(pgcMain, "tbTemplate", QStringLiteral("HTML Page Format"), &l);
    auto *form = new QFormLayout;
    txtHeader = Edit(tbTemplate, "txtHeader", 512);
    btnHeaderBrowse = Button(tbTemplate, "btnHeaderBrowse", QStringLiteral("..."));
    txtFooter = Edit(tbTemplate, "txtFooter", 512);
    btnFooterBrowse = Button(tbTemplate, "btnFooterBrowse", QStringLiteral("..."));
    form->addRow(QStringLiteral("Header file"), Row(tbTemplate, txtHeader, btnHeaderBrowse));
    form->addRow(QStringLiteral("Footer file"), Row(tbTemplate, txtFooter, btnFooterBrowse));
    l->addLayout(form);
    chkPages = new QCheckBox(QStringLiteral("Display result in multiple pages"), tbTemplate);
    chkPages->setObjectName(QStringLiteral("chkPages"));
    chkPages->setChecked(true);
    l->addWidget(chkPages);
    auto *label4 = new QLabel(QStringLiteral("Number of records per page"), tbTemplate);
    label4->setObjectName(QStringLiteral("Label4"));
    txtRecPerPage = Edit(tbTemplate, "txtRecPerPage", 10);
    txtRecPerPage->setText(QStringLiteral("25"));
    l->addWidget(Row(tbTemplate, label4, txtRecPerPage));
    chkLinkImages = new QCheckBox(QStringLiteral("Use images for links to Next and Previous Pages"), tbTemplate);
    chkLinkImages->setObjectName(QStringLiteral("chkLinkImages"));
    l->addWidget(chkLinkImages);
    l->addWidget(new QLabel(QStringLiteral("Note: You can leave the Header and Footer files to their default values "
                                           "and let Tabrix generate these files for you."),
                            tbTemplate));
    l->addStretch();
    // label4 has no member, so the pointer is captured by value; the page owns the label.
    // Disabling chkLinkImages does not uncheck it, which is why Next and Back test both boxes
    // before showing the image page.
    connect(chkPages, &QCheckBox::toggled, this, [this, label4](bool on) {
        label4->setEnabled(on);
        txtRecPerPage->setEnabled(on);
        chkLinkImages->setEnabled(on);
    });
    // One handler serves both buttons. b is captured by value because the loop variable changes
    // and is gone by the time of a click.
    for (QPushButton *b : {btnHeaderBrowse, btnFooterBrowse}) {
        connect(b, &QPushButton::clicked, this, [this, b] {
            const QString f = QFileDialog::getOpenFileName(
                this, QString(), QString(), QStringLiteral("Include files (*.inc *.htm *.html *.txt)"));
            if (!f.isEmpty())
                (b == btnHeaderBrowse ? txtHeader : txtFooter)->setText(f);
        });
    }

    tbTableProp = Page(pgcMain, "tbTableProp", QStringLiteral("Table Properties"), &l);
    chkAltProp = new QCheckBox(QStringLiteral("Specify different values for ODD and EVEN rows and columns."),
                               tbTableProp);
    chkAltProp->setObjectName(QStringLiteral("chkAltProp"));
    chkAltProp->setChecked(true);
    l->addWidget(chkAltProp);
    tabProps = new QTabWidget(tbTableProp);
    tabProps->setObjectName(QStringLiteral("tabProps"));
    // Builds one tab of labelled boxes. The pairs hold the addresses of the members to fill, with
    // nullptr for a label nobody needs later. The two lists are read by the same index, so they
    // must have equal length and order.
    auto tab = [&](const QString &caption, QList<QPair<QLabel **, QLineEdit **>> boxes,
                   QList<QPair<const char *, QString>> names) {
        auto *w = new QWidget(tabProps);
        auto *f = new QFormLayout(w);
        for (int i = 0; i < boxes.size(); ++i) {
            auto *label = new QLabel(names[i].second, w);
            label->setTextFormat(Qt::PlainText); // "<TH>" is a caption, not markup
            *boxes[i].second = Edit(w, names[i].first, 512);
            if (boxes[i].first)
                *boxes[i].first = label;
            f->addRow(label, *boxes[i].second);
        }
        tabProps->addTab(w, caption);
    };
    // The order of these calls fixes the tab indexes: 0 for the header, 1 for rows and 2 for
    // columns. CheckTableProperties uses those numbers to bring up the tab with a faulty box.
    tab(QStringLiteral("Table Header"), {{nullptr, &txtHeaderProp}}, {{"txtHeaderProp", QStringLiteral("<TH>")}});
    tab(QStringLiteral("Table Row"), {{&lblEvenRows, &txtEvenRows}, {&lblOddRows, &txtOddRows}},
        {{"txtEvenRows", QStringLiteral("Properties for EVEN numbered rows")},
         {"txtOddRows", QStringLiteral("Properties for ODD numbered rows")}});
    tab(QStringLiteral("Table Column"), {{&lblEvenCols, &txtEvenCols}, {&lblOddCols, &txtOddCols}},
        {{"txtEvenCols", QStringLiteral("Properties for EVEN numbered columns")},
         {"txtOddCols", QStringLiteral("Properties for ODD numbered columns")}});
    l->addWidget(tabProps);
    auto *tagsNote =
        new QLabel(QStringLiteral("Specify the properties that will appear in the <TH>, <TR> and <TD> tags. "), tbTableProp);
    tagsNote->setObjectName(QStringLiteral("lblTagsNote"));
    tagsNote->setTextFormat(Qt::PlainText); // the tags are shown, not read as markup
    l->addWidget(tagsNote);
    l->addWidget(new QLabel(QStringLiteral("'::DATA' is parameter that will get replaced by the actual data value."),
                            tbTableProp));
    // With the box off, the EVEN fields stand for all rows and columns and are relabelled to say
    // so. The ODD fields are just disabled and keep their text, so it is there again when the box
    // is checked.
    connect(chkAltProp, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *w : QList<QWidget *>{txtOddRows, txtOddCols, lblOddRows, lblOddCols})
            w->setEnabled(on);
        lblEvenRows->setText(on ? QStringLiteral("Properties for EVEN numbered rows")
                                : QStringLiteral("Properties for ALL rows"));
        lblEvenCols->setText(on ? QStringLiteral("Properties for EVEN numbered columns")
                                : QStringLiteral("Properties for ALL columns"));
    });

    tbImages = Page(pgcMain, "tbImages", QStringLiteral("Button Images"), &l);
    form = new QFormLayout;
    txtMoveFirst = Edit(tbImages, "txtMoveFirst", 256);
    txtMovePrevious = Edit(tbImages, "txtMovePrevious", 256);
    txtMoveNext = Edit(tbImages, "txtMoveNext", 256);
    txtMoveLast = Edit(tbImages, "txtMoveLast", 256);
    form->addRow(QStringLiteral("First page"), txtMoveFirst);
    form->addRow(QStringLiteral("Previous page"), txtMovePrevious);
    form->addRow(QStringLiteral("Next page"), txtMoveNext);
    form->addRow(QStringLiteral("Last page"), txtMoveLast);
    l->addLayout(form);
    l->addWidget(new QLabel(QStringLiteral("The value must be relative to the target directory."), tbImages));
    l->addWidget(new QLabel(QStringLiteral("Example: images/next.jpg"), tbImages));
    l->addStretch();

    tbTargetLoc = Page(pgcMain, "tbTargetLoc", QStringLiteral("Target Location"), &l);
    form = new QFormLayout;
    txtTargetLoc = Edit(tbTargetLoc, "txtTargetLoc", 512);
    btnBrowseTargetLoc = Button(tbTargetLoc, "btnBrowseTargetLoc", QStringLiteral("..."));
    txtFName = Edit(tbTargetLoc, "txtFName", 32);
    form->addRow(QStringLiteral("Target location"), Row(tbTargetLoc, txtTargetLoc, btnBrowseTargetLoc));
    form->addRow(QStringLiteral("File names should start with..."), txtFName);
    l->addLayout(form);
    l->addStretch();
    connect(btnBrowseTargetLoc, &QPushButton::clicked, this, [this] {
        txtTargetLoc->setText(QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select the target location for the HTML files.")));
    });

    tbSaveTemplate = Page(pgcMain, "tbSaveTemplate", QString(), &l);
    btnRunOnly = Button(tbSaveTemplate, "btnRunOnly", QStringLiteral("Run Only"), true);
    // The doubled ampersand shows as one; a single one would turn the next character into a
    // shortcut.
    btnRunAndSave = Button(tbSaveTemplate, "btnRunAndSave", QStringLiteral("Run && Save"), true);
    btnSaveOnly = Button(tbSaveTemplate, "btnSaveOnly", QStringLiteral("Save Only"), true);
    // The exclusive group keeps one of the three down from the first check onwards. Changing the
    // choice fires toggled on both the old and the new button, which is harmless because the
    // handler reads the current state afresh.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QPushButton *b : {btnRunOnly, btnRunAndSave, btnSaveOnly}) {
        group->addButton(b);
        l->addWidget(b);
        connect(b, &QPushButton::toggled, this, [this] { UpdateOptionVisibility(); });
    }
    // Fires the handler before the save boxes exist, and UpdateOptionVisibility returns early. The
    // call at the end of BuildPages makes up for it.
    btnRunOnly->setChecked(true);
    lblSaveTemplate = new QLabel(QStringLiteral("Template file:"), tbSaveTemplate);
    txtSaveTemplate = Edit(tbSaveTemplate, "txtSaveTemplate", 32767);
    btnSaveTmplateBrows = Button(tbSaveTemplate, "btnSaveTmplateBrows", QStringLiteral("Bro&wse"));
    l->addWidget(lblSaveTemplate);
    l->addWidget(Row(tbSaveTemplate, txtSaveTemplate, btnSaveTmplateBrows));
    l->addStretch();
    connect(btnSaveTmplateBrows, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                       QStringLiteral("HTML export template (*.het)"));
        if (!f.isEmpty())
            txtSaveTemplate->setText(f);
    });

    tbSummary = Page(pgcMain, "tbSummary", QStringLiteral("Export Summary"), &l);
    txtSummary = new QPlainTextEdit(tbSummary);
    txtSummary->setObjectName(QStringLiteral("txtSummary"));
    txtSummary->setReadOnly(true);
    l->addWidget(txtSummary, 1);
    btnViewSQL = Button(tbSummary, "btnViewSQL", QStringLiteral("View/Modify SQL"));
    l->addWidget(btnViewSQL);
    lblProgress1 = new QLabel(tbSummary);
    lblProgress1->setObjectName(QStringLiteral("lblProgress1"));
    lblProgress2 = new QLabel(tbSummary);
    lblProgress2->setObjectName(QStringLiteral("lblProgress2"));
    l->addWidget(lblProgress1);
    l->addWidget(lblProgress2);
    lblProgress1->hide();
    lblProgress2->hide();
    // The edited statement goes into m_sql alone; Finish copies it into m_format. The summary
    // needs no rebuild, as it doesn't show the SQL.
    connect(btnViewSQL, &QPushButton::clicked, this, [this] {
        TfrmSQL editor(this);
        m_sql = editor.EditText(m_sql, true);
    });

    auto *buttons = new QHBoxLayout;
    btnClose = Button(this, "btnClose", QStringLiteral("&Close"));
    btnBack = Button(this, "btnBack", QStringLiteral("&Back"));
    btnNext = Button(this, "btnNext", QStringLiteral("&Next"));
    btnFinish = Button(this, "btnFinish", QStringLiteral("&Finish"));
    buttons->addStretch();
    for (QPushButton *b : {btnClose, btnBack, btnNext, btnFinish}) {
        // Keeps Enter in a line edit from pressing one of these four, as a QDialog makes its push
        // buttons auto-default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    main->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (!m_running)
            reject();
    });
    connect(btnBack, &QPushButton::clicked, this, &TfrmHTML::Back);
    connect(btnNext, &QPushButton::clicked, this, &TfrmHTML::Next);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmHTML::Finish);
    // The first call that finds all the widgets in place; it hides the template file boxes that
    // the starting choices don't need.
    UpdateOptionVisibility();
}

void TfrmHTML::UpdateOptionVisibility()
{
    // This button is created last of the widgets used below, so one test covers them all.
    if (!btnSaveTmplateBrows)
        return; // still being built
    const bool existing = btnExistingTemplate->isChecked();
    txtTemplateFileName->setVisible(existing);
    btnBrowseTemplateFile->setVisible(existing);
    // Run & Save and Save Only both need a file name, so the test is for anything but Run Only.
    const bool save = !btnRunOnly->isChecked();
    for (QWidget *w : QList<QWidget *>{lblSaveTemplate, txtSaveTemplate, btnSaveTmplateBrows})
        w->setVisible(save);
}

// Puts the wizard on its first page with the default texts, and must run before the dialog is
// used. Without a connection the user, password and data source members are left as they were, and
// Publish then has no connection to lend.
void TfrmHTML::Prepare(const QString &sql, TDirectDB *connection)
{
    m_sql = sql;
    m_connection = connection;
    if (connection) {
        m_user = connection->User();
        m_password = connection->Password();
        m_dataSource = connection->DataSource();
    }
    Show(tbOpening);
    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
    tabProps->setCurrentIndex(0);
    // The defaults are real names in the current folder, so leaving the format page creates both
    // files there unless they exist or the names were changed.
    const QString here = QDir::currentPath();
    txtHeader->setText(here + QStringLiteral("/DHeader.inc"));
    txtFooter->setText(here + QStringLiteral("/DFooter.inc"));
    // These defaults hold the ::DATA placeholder that CheckTableProperties demands of a box that
    // isn't blank.
    txtEvenCols->setText(QStringLiteral("<td> ::DATA </td>"));
    txtOddCols->setText(QStringLiteral("<td> ::DATA </td>"));
    txtEvenRows->setText(QStringLiteral("<tr BGCOLOR=\"#FFFFCC\"> ::DATA </tr>"));
    txtOddRows->setText(QStringLiteral("<tr BGCOLOR=\"#FFFFFF\"> ::DATA </tr>"));
    txtHeaderProp->setText(QStringLiteral("<th bgcolor=\"#000000\"><font color=\"#FFFFFF\"> ::DATA </font></th>"));
    // Offers the template that Finish saved last; the box is empty when no such setting has been
    // stored.
    txtTemplateFileName->setText(ReadSetting(QStringLiteral("LastHET"), QString()));
}

void TfrmHTML::Execute(const QString &sql, TDirectDB *connection)
{
    Prepare(sql, connection);
    exec();
}

void TfrmHTML::Show(QWidget *page) { pgcMain->setCurrentWidget(page); }

// Checks the current page, then shows the one after it; a failed check returns with the page
// unchanged. With New, several pages and image links the path is opening, format, table, images,
// target, save and summary. Without image links the images page is skipped, and with Existing the
// opening page leads directly to the summary.
void TfrmHTML::Next()
{
    QWidget *page = pgcMain->currentWidget();
    // Returns void, so "return error(...)" can report, move the focus and leave Next in one
    // statement.
    auto error = [](QWidget *focus, const QString &text) {
        ShowError(text);
        focus->setFocus();
    };
    if (page == tbOpening) {
        if (!btnNewTemplate->isChecked() && !btnExistingTemplate->isChecked()) {
            ShowError(QStringLiteral("Please select either a new or existing template"));
            return;
        }
        if (btnExistingTemplate->isChecked()) {
            const QString name = txtTemplateFileName->text().trimmed();
            if (name.isEmpty())
                return error(txtTemplateFileName, QStringLiteral("Please select an HTML export template file"));
            // isFile is also false for a folder, so a folder's name is refused here before any
            // reading.
            if (!QFileInfo(name).isFile())
                return error(txtTemplateFileName,
                             QStringLiteral("HTML Export template file ") + name + QStringLiteral(" does not exist"));
            // Read into a local first, so a file that can't be read leaves m_format and m_sql
            // unchanged.
            THTMLFmt loaded(name);
            if (!loaded.readFromFile())
                return error(txtTemplateFileName, loaded.LastError());
            m_format = loaded;
            // The template's statement replaces the one given to Prepare. It has to be copied,
            // because Finish writes m_sql back into m_format and would otherwise overwrite the
            // loaded text.
            m_sql = loaded.sqlText;
            TemplateToForm();
            BuildSummary();
            Show(tbSummary);
            btnFinish->setEnabled(true);
            btnNext->setEnabled(false);
        } else {
            if (m_sql.trimmed().isEmpty()) {
                ShowError(QStringLiteral(
                    "The SQL query string is empty. You must select a query to run in order to publish"));
                return;
            }
            Show(tbTemplate);
        }
        btnBack->setEnabled(true);
    } else if (page == tbTemplate) {
        // The files are made when this page is left, so they stay on disk even if the wizard is
        // closed later without publishing.
        CreateDefaultIncludeFiles();
        Show(tbTableProp);
        // Filled in only when blank, so a folder chosen on an earlier pass is kept.
        if (txtTargetLoc->text().trimmed().isEmpty())
            txtTargetLoc->setText(QDir::currentPath());
    } else if (page == tbTableProp) {
        if (!CheckTableProperties())
            return;
        // Back uses the same condition to decide whether the images page lies in between; the two
        // must agree, or the way back would differ from the way forward.
        Show(chkPages->isChecked() && chkLinkImages->isChecked() ? tbImages : tbTargetLoc);
    } else if (page == tbImages) {
        Show(tbTargetLoc);
    } else if (page == tbTargetLoc) {
        Show(tbSaveTemplate);
    } else if (page == tbSaveTemplate) {
        if (!btnRunOnly->isChecked() && !btnRunAndSave->isChecked() && !btnSaveOnly->isChecked()) {
            ShowError(QStringLiteral("Please select an option before proceeding"));
            return;
        }
        if (!btnRunOnly->isChecked()) {
            QString name = txtSaveTemplate->text().trimmed();
            if (name.isEmpty())
                return error(txtSaveTemplate, QStringLiteral("Must provide a name for the template file."));
            // The name "report" becomes "report.het", while "report.txt" already has a suffix and
            // stays. The result goes back into the box because Finish reads the name from there.
            if (QFileInfo(name).suffix().isEmpty())
                name += QStringLiteral(".het");
            txtSaveTemplate->setText(name);
        }
        // Must come before the check and the summary, as CheckTemplate tests m_format and not the
        // form.
        FormToTemplate();
        // A template that cannot be published is refused before it is saved.
        if (const QString problem = TXFerHTMLData::CheckTemplate(m_format); !problem.isEmpty()) {
            ShowError(problem);
            return;
        }
        BuildSummary();
        Show(tbSummary);
        btnFinish->setEnabled(true);
        btnNext->setEnabled(false);
    }
}

void TfrmHTML::Back()
{
    // The summary is the one page with Finish on and Next off, and no step back leads to it, so
    // both can be set before looking at the page.
    btnFinish->setEnabled(false);
    btnNext->setEnabled(true);
    QWidget *page = pgcMain->currentWidget();
    if (page == tbTemplate) {
        Show(tbOpening);
        btnBack->setEnabled(false);
    } else if (page == tbTableProp) {
        Show(tbTemplate);
    } else if (page == tbImages) {
        Show(tbTableProp);
    } else if (page == tbTargetLoc) {
        Show(chkPages->isChecked() && chkLinkImages->isChecked() ? tbImages : tbTableProp);
    } else if (page == tbSaveTemplate) {
        Show(tbTargetLoc);
    } else if (page == tbSummary) {
        // An existing template skipped the pages in between, so the way back skips them too.
        if (btnExistingTemplate->isChecked()) {
            Show(tbOpening);
            btnBack->setEnabled(false);
        } else {
            Show(tbSaveTemplate);
        }
    }
}

// The boxes are tested in array order and the first failure ends the check, so the user sees one
// message at a time. The tab numbers follow the order in which BuildPages adds the tabs.
bool TfrmHTML::CheckTableProperties()
{
    struct Check {
        QLineEdit *box;
        int tab;
        const char *text;
        bool always;
    } checks[] = {
        {txtHeaderProp, 0, "You must have a ::DATA variable in the Table Header.", true},
        {txtEvenRows, 1, "You must have a ::DATA variable in row property.", true},
        {txtEvenCols, 2, "You must have a ::DATA variable in columns property.", true},
        {txtOddRows, 1, "You must have a ::DATA variable in row property.", false},
        {txtOddCols, 2, "You must have a ::DATA variable in columns property.", false},
    };
    for (const Check &c : checks) {
        // With the alternate values off, FormToTemplate stores the EVEN texts for the odd ones
        // too, so the ODD boxes don't matter and are skipped.
        if (!c.always && !chkAltProp->isChecked())
            continue;
        const QString text = c.box->text();
        // A blank box passes, and the comparison ignores case: "<td>::data</td>" is accepted,
        // while "<td></td>" is refused.
        if (!text.trimmed().isEmpty() && !text.toUpper().contains(QStringLiteral("::DATA"))) {
            // The box's tab has to be in front first, or the focus would go to a field that can't
            // be seen.
            tabProps->setCurrentIndex(c.tab);
            ShowError(QLatin1String(c.text));
            c.box->setFocus();
            return false;
        }
    }
    return true;
}

// Writes the default header and footer text to the named files. A failed write goes to the debug
// log and not to a box, so the wizard moves on regardless.
void TfrmHTML::CreateDefaultIncludeFiles()
{
    struct Include {
        QString path;
        QStringList lines;
        const char *nullText;
    } files[] = {
        {txtHeader->text().trimmed(), DefaultHTMLHeaderLines(), "The header file name is null"},
        {txtFooter->text().trimmed(), DefaultHTMLFooterLines(), "The footer file name is null"},
    };
    for (const Include &f : files) {
        if (ExtractNamePart(f.path).isEmpty()) {
            // A blank name is published with the default text; no file is made.
            DebugLog(QLatin1String(f.nullText));
            return;
        }
        if (QFileInfo::exists(f.path))
            continue; // never overwritten
        QString error;
        // The join puts line ends between the lines and the last one is added by hand, so the
        // lines "a" and "b" are written as "a\r\nb\r\n".
        if (!WriteBufferToFile((f.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), f.path,
                               &error))
            DebugLog(QStringLiteral("Could not create the include file ") + f.path + QStringLiteral(": ") + error);
    }
}

// Called when the save page is left, so m_format holds the form as it was then. The statement and
// the template's file name are still to come; Finish sets them. On the existing path this isn't
// called and m_format stays as loaded.
void TfrmHTML::FormToTemplate()
{
    const bool alt = chkAltProp->isChecked();
    m_format.headerFile = txtHeader->text();
    m_format.footerFile = txtFooter->text();
    m_format.headerCellTemplate = txtHeaderProp->text();
    m_format.evenRowTemplate = txtEvenRows->text();
    m_format.evenColumnTemplate = txtEvenCols->text();
    // With the alternate values off, the even texts fill the odd fields as well, so all rows and
    // columns look alike. The ODD boxes keep what was typed in them.
    m_format.oddRowTemplate = alt ? txtOddRows->text() : txtEvenRows->text();
    m_format.oddColumnTemplate = alt ? txtOddCols->text() : txtEvenCols->text();
    m_format.targetFolder = txtTargetLoc->text();
    m_format.filePrefix = txtFName->text();
    // Image names are stored just when the links use images; otherwise the fields are emptied, so
    // names left in the boxes don't get into the template.
    const bool images = chkLinkImages->isChecked();
    m_format.firstPageImage = images ? txtMoveFirst->text() : QString();
    m_format.previousPageImage = images ? txtMovePrevious->text() : QString();
    m_format.nextPageImage = images ? txtMoveNext->text() : QString();
    m_format.lastPageImage = images ? txtMoveLast->text() : QString();
    // These are the values Prepare took from the connection. Publish compares them with the same
    // members later, so a template made here matches the caller's connection and can borrow it.
    m_format.userId = m_user;
    m_format.dataSource = m_dataSource;
    // The password goes into a template only when the data source's login
    // keeps it anyway.
    m_format.password.clear();
    if (m_connection) {
        const QString key = ConnectionKey(m_connection);
        // The empty key is tested first, so no settings are looked up for a connection that has
        // none. On each other path the password stays cleared.
        if (!key.isEmpty() && TTabrixDSNConfig(key, false).GetRememberPassword())
            m_format.password = m_password;
    }
    if (chkPages->isChecked()) {
        bool ok = false;
        // "50" gives 50. An empty box, "abc" or a number too large for an int such as "9999999999"
        // makes the conversion fail, and 25 is used.
        const int rows = txtRecPerPage->text().trimmed().toInt(&ok);
        m_format.rowsPerPage = ok ? rows : 25;
    } else {
        // Marks the export to one single page, where the number in the box has no meaning.
        m_format.rowsPerPage = -1;
    }
}

// Shows a loaded template in the form, which BuildSummary reads. Texts longer than a box's limit
// are cut on display, but the existing path doesn't copy the form back, so m_format keeps them
// whole.
void TfrmHTML::TemplateToForm()
{
    txtHeader->setText(m_format.headerFile);
    txtFooter->setText(m_format.footerFile);
    txtHeaderProp->setText(m_format.headerCellTemplate);
    txtEvenRows->setText(m_format.evenRowTemplate);
    txtOddRows->setText(m_format.oddRowTemplate);
    txtEvenCols->setText(m_format.evenColumnTemplate);
    txtOddCols->setText(m_format.oddColumnTemplate);
    txtTargetLoc->setText(m_format.targetFolder);
    txtFName->setText(m_format.filePrefix);
    txtMoveFirst->setText(m_format.firstPageImage);
    txtMovePrevious->setText(m_format.previousPageImage);
    txtMoveNext->setText(m_format.nextPageImage);
    txtMoveLast->setText(m_format.lastPageImage);
    txtRecPerPage->setText(QString::number(m_format.rowsPerPage));
}

// Reads the form and not m_format, so the form has to be filled first. The text is a snapshot;
// Next rebuilds it each time before it shows the summary.
void TfrmHTML::BuildSummary()
{
    QStringList lines;
    lines << QStringLiteral("--------------  Summary Information   -------------");
    lines << (txtHeader->text().trimmed().isEmpty() ? QStringLiteral("Auto-generated HTML header will be used.")
                                                    : QStringLiteral("Header file: ") + txtHeader->text());
    lines << (txtFooter->text().trimmed().isEmpty() ? QStringLiteral("Auto-generated HTML footer will be used.")
                                                    : QStringLiteral("Footer file: ") + txtFooter->text());
    lines << (chkPages->isChecked()
                  ? QStringLiteral("Will display ") + txtRecPerPage->text() + QStringLiteral(" records per page.")
                  : QStringLiteral("All the data will be exported to only one page."));
    if (chkAltProp->isChecked())
        lines << QStringLiteral("Odd and even rows/columns will have different properties");
    lines << QStringLiteral("Target location: ") + txtTargetLoc->text();
    if (!txtFName->text().trimmed().isEmpty())
        lines << QStringLiteral("HTML file prefix: ") + txtFName->text();
    txtSummary->setPlainText(lines.join(QLatin1Char('\n')));
}

// With an existing template this just publishes. Otherwise Run Only publishes, Save Only writes
// the template, and Run & Save writes it and then publishes. A failure in either step leaves the
// wizard open for another try.
void TfrmHTML::Finish()
{
    if (m_running)
        return;
    // Copied this late because the statement can still be edited on the summary page.
    m_format.sqlText = m_sql;
    const bool existing = btnExistingTemplate->isChecked();
    bool closeAfter = false;
    // Saving comes first, so the template is kept even if publishing fails afterwards, and a
    // failed save stops the run before any page is made.
    if (!existing && (btnRunAndSave->isChecked() || btnSaveOnly->isChecked())) {
        m_format.SetTemplateFileName(txtSaveTemplate->text());
        if (!m_format.writeToFile()) {
            ShowError(QStringLiteral("The template could not be saved: ") + m_format.LastError());
            return;
        }
        // Takes the name from m_format and not from the box; the next Prepare offers it on the
        // opening page.
        WriteSetting(QStringLiteral("LastHET"), m_format.fileName);
        closeAfter = true;
    }
    // The test for existing is needed because Save Only may still be checked from an earlier pass
    // over the save page, and an existing template must be published all the same.
    if (!btnSaveOnly->isChecked() || existing) {
        if (!Publish())
            return; // the wizard stays open
        ShowInfo(QStringLiteral("The query result is successfully published"));
        closeAfter = true;
    }
    if (closeAfter)
        accept();
}

// Waits for the generator and returns whether it succeeded. A failure has already been shown in a
// box by then, so Finish just returns on false.
bool TfrmHTML::Publish()
{
    m_running = true;
    // Next is missing here because it's already off on the summary page, where Finish is enabled.
    for (QPushButton *b : {btnClose, btnBack, btnFinish, btnViewSQL})
        b->setEnabled(false);
    lblProgress2->clear();
    lblProgress1->setText(QStringLiteral("Exporting data. Please wait..."));
    lblProgress1->show();
    lblProgress2->show();
    // The caller's connection is lent when the template names its data
    // source and user; otherwise the generator connects with the template's.
    const bool same = m_connection && m_format.userId == m_user
                      && ConnectionStringWithoutPassword(m_format.dataSource)
                             == ConnectionStringWithoutPassword(m_dataSource);
    // The comparison leaves the password out, so data sources that differ in nothing else still
    // count as the same. Without a connection from the caller this is null as well.
    TDirectDB *lent = same ? m_connection : nullptr;
    TWorkerMailbox mailbox;
    // The generator's status texts come from the worker thread, so they go through the mailbox
    // instead of to the label. The mailbox is declared first and so outlives the generator that
    // refers to it.
    TXFerHTMLData generator([&mailbox](const QString &text) { mailbox.SetStatus(text); });
    // The worker reads this copy, so it doesn't share m_format with the dialog's own code.
    const THTMLFmt format = m_format;
    bool ok = false;
    // The job writes ok, which is read after RunOnWorker has returned. The second function writes
    // to a label and so belongs on the GUI thread; it picks up the status text the mailbox holds.
    RunOnWorker([&] { ok = generator.Publish(format, lent); },
                [&] {
                    QString text;
                    if (mailbox.TakeStatus(&text))
                        lblProgress2->setText(text);
                });
    m_running = false;
    for (QPushButton *b : {btnClose, btnBack, btnFinish, btnViewSQL})
        b->setEnabled(true);
    // A success clears the failure text of an earlier attempt.
    m_lastFailure = ok ? QString() : generator.LastError();
    if (!ok) {
        // The progress lines go away on failure because the wizard stays open; after a success
        // Finish closes it.
        lblProgress1->hide();
        lblProgress2->hide();
        ShowError(QStringLiteral("The query result could not be published: ") + m_lastFailure);
    }
    return ok;
}
