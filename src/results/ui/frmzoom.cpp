/*
 * Shows one cell value in a window as raw text, picture or plain text in a rich editor, and can
 * save it or open it in another application. ShowText must come first: it stores the value and its
 * type and resets the state the other methods read. The picture and rich text pages are filled
 * when their tab is opened, not before. SaveToFile prefers the bytes that ValueBytes derives from
 * the value and falls back to text; Launch saves through it into a new temporary folder and hands
 * the path to the opener.
 */
#include "results/ui/frmzoom.h"

#include "app/msgbox.h"
#include "app/shellutil.h"
#include "results/cutvalue.h"
#include "results/gridtools.h"
#include "results/zoompreview.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Stands in the extension column of the custom entry. The selection handler and Launch compare
// against it to know that the real extension is in txtCustom.
const char *const CustomMarker = "zxzx";

struct LaunchType {
    const char *description;
    const char *extension;
};
// The order here does not matter, since ShowText sorts the finished items. An extension must fit
// in the 16 characters that ExtensionOfItem cuts off.
const LaunchType LaunchTypes[] = {
    {"Microsoft Word (*.doc)", "doc"},       {"Microsoft Excel (*.xls)", "xls"},
    {"Microsoft Access (*.mdb)", "mdb"},     {"Adobe Acrobat (*.pdf)", "pdf"},
    {"HTML (*.htm)", "htm"},                 {"Microsoft Powerpoint (*.ppt)", "ppt"},
    {"Image File TIFF (*.tiff)", "tiff"},    {"Image File GIF (*.gif)", "gif"},
    {"Image File JPEG (*.jpg)", "jpg"},      {"Portable Network Graphics (*.png)", "png"},
    {"XML (*.xml)", "xml"},                  {"MP3 Audio (*.mp3)", "mp3"},
    {"Wave Audio (*.wav)", "wav"},           {"AVI Video Clip (*.avi)", "avi"},
    {"MPEG Video Clip (*.mpeg)", "mpeg"},    {"Text File(*.txt)", "txt"},
    {"<<Custom>>", CustomMarker},
};
} // namespace

// Qt::Window makes this a window of its own even when it has a parent; the parent still owns it.
TfrmZoom::TfrmZoom(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmZoom"));
    setWindowTitle(QStringLiteral("Zoomed data"));
    resize(406, 391);
    auto *layout = new QVBoxLayout(this);
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    txtMain = new QPlainTextEdit;
    txtMain->setObjectName(QStringLiteral("txtMain"));
    txtMain->setFont(QFont(QStringLiteral("Courier New")));
    pgcMain->addTab(txtMain, QStringLiteral("Raw Data"));
    auto *imagePage = new QWidget;
    auto *imageLayout = new QVBoxLayout(imagePage);
    imgMain = new QLabel(imagePage);
    imgMain->setObjectName(QStringLiteral("imgMain"));
    imgMain->hide();
    lblSorry = new QLabel(QStringLiteral("Unable to convert data to image."), imagePage);
    lblSorry->setObjectName(QStringLiteral("lblSorry"));
    lblSorry->hide();
    auto *scroll = new QScrollArea(imagePage);
    scroll->setWidget(imgMain);
    // The label keeps its own size, set by ShowImage, and the scroll area shows scroll bars for a
    // larger picture instead of squeezing it.
    scroll->setWidgetResizable(false);
    imageLayout->addWidget(scroll, 1);
    imageLayout->addWidget(lblSorry);
    pgcMain->addTab(imagePage, QStringLiteral("Image"));
    txtRich = new QTextEdit;
    txtRich->setObjectName(QStringLiteral("txtRich"));
    txtRich->setAcceptRichText(false);
    pgcMain->addTab(txtRich, QStringLiteral("Rich Text"));
    auto *other = new QWidget;
    auto *otherLayout = new QVBoxLayout(other);
    otherLayout->addWidget(new QLabel(QStringLiteral("Select a desired application from the list below."), other));
    lstCustom = new QListWidget(other);
    lstCustom->setObjectName(QStringLiteral("lstCustom"));
    otherLayout->addWidget(lstCustom, 1);
    lblCustom = new QLabel(QStringLiteral("Custom file extension. Examples: sql, rpt, or mov"), other);
    lblCustom->setObjectName(QStringLiteral("lblCustom"));
    txtCustom = new QLineEdit(other);
    txtCustom->setObjectName(QStringLiteral("txtCustom"));
    txtCustom->setToolTip(QStringLiteral("Type the file extension of file. Tabrix will save a file with this "
                                         "extension and then ask the OS to open it."));
    otherLayout->addWidget(lblCustom);
    otherLayout->addWidget(txtCustom);
    btnLaunch = new QPushButton(QStringLiteral("&Launch Application"), other);
    btnLaunch->setObjectName(QStringLiteral("btnLaunch"));
    otherLayout->addWidget(btnLaunch);
    pgcMain->addTab(other, QStringLiteral("Other"));
    layout->addWidget(pgcMain, 1);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->hide();
    layout->addWidget(lblNote);
    auto *bottom = new QHBoxLayout;
    statusBar = new QLabel(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave = new QPushButton(QStringLiteral("&Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    bottom->addWidget(statusBar, 1);
    bottom->addWidget(btnClose);
    bottom->addWidget(btnSave);
    layout->addLayout(bottom);

    connect(pgcMain, &QTabWidget::currentChanged, this, &TfrmZoom::pgcMainChange);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnSave, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save"));
        if (!path.isEmpty())
            SaveToFile(path);
    });
    connect(btnLaunch, &QPushButton::clicked, this, &TfrmZoom::Launch);
    // Clearing the list can emit this signal with an empty text, which yields an empty extension
    // and hides the custom field.
    connect(lstCustom, &QListWidget::currentTextChanged, this, [this](const QString &item) {
        const bool custom = ExtensionOfItem(item) == QLatin1String(CustomMarker);
        txtCustom->setVisible(custom);
        lblCustom->setVisible(custom);
    });
}

// Items are a description padded to 150 characters followed by the extension, so the extension
// sits at the far right, out of sight. Example: the XML entry is 153 characters long; its last 16
// are 13 spaces and `xml`, and trimming leaves `xml`. Texts under 20 characters give an empty
// result.
QString TfrmZoom::ExtensionOfItem(const QString &item)
{
    return item.size() < 20 ? QString() : item.right(16).trimmed();
}

void TfrmZoom::ShowText(const QString &value, int sqlType, bool cut)
{
    m_value = value;
    m_sqlType = sqlType;
    // Makes ShowImage decode again; without this the picture page would keep the result of the
    // previous value.
    m_decoded = false;
    m_cut = cut;
    TZoomPreview preview = TZoomPreview::Of(value);
    m_whole = preview.whole;
    // Kept only for a shortened or rewrapped preview. For a whole value the rich text page reads
    // txtMain instead and so sees edits made there.
    m_shown = m_whole ? QString() : preview.text;
    // A preview is no value of its own: edits of it would be saved nowhere.
    txtMain->setReadOnly(!m_whole);
    txtMain->setPlainText(preview.text);
    preview.text.clear();
    // Counts the editor's text when it holds the whole value, otherwise the full value and not the
    // preview.
    statusBar->setText(QStringLiteral("Length = ")
                       + QString::number(m_whole ? txtMain->toPlainText().size() : value.size()));
    QStringList notes;
    if (!m_whole && preview.shownChars < value.size())
        notes << QStringLiteral("Shown: the first %1 of %2 characters, long lines broken every %3 characters. "
                                "Save and Launch write the whole value.")
                     .arg(preview.shownChars)
                     .arg(value.size())
                     .arg(TZoomPreview::DisplayLineChars);
    else if (!m_whole)
        notes << QStringLiteral("Shown with long lines broken every %1 characters. Save and Launch write the value "
                                "as it is.")
                     .arg(TZoomPreview::DisplayLineChars);
    // Independent of the preview notes: `cut` says the value itself is incomplete, so both notes
    // can appear together, and the label turns red.
    if (cut)
        notes << CutValueText(value.size(), IsBinarySqlType(sqlType));
    lblNote->setText(notes.join(QLatin1Char('\n')));
    lblNote->setStyleSheet(cut ? QStringLiteral("color: #c00000;") : QString());
    lblNote->setVisible(!notes.isEmpty());
    imgMain->hide();
    lblSorry->hide();
    // Going back to the first tab means that opening the picture or rich text page later is a tab
    // change again, which is what fills them.
    pgcMain->setCurrentIndex(0);
    lstCustom->clear();
    QStringList items;
    for (const LaunchType &type : LaunchTypes)
        items << QString::fromLatin1(type.description).leftJustified(150) + QString::fromLatin1(type.extension);
    // `<` sorts before letters, so the custom entry comes first.
    items.sort();
    lstCustom->addItems(items);
    txtCustom->hide();
    lblCustom->hide();
}

// Works from the stored value, not from txtMain, so edits do not show up in these bytes. On false,
// ShowImage reports failure and SaveToFile writes text.
bool TfrmZoom::ValueBytes(QByteArray *bytes) const
{
    return CellBytes(m_value, m_sqlType, bytes);
}

// The numbers follow the order of the addTab calls in the constructor and must change with it. The
// rich text is refilled on each visit, so changes made on that page are lost when it is opened
// again.
void TfrmZoom::pgcMainChange()
{
    if (pgcMain->currentIndex() == 1)
        ShowImage();
    else if (pgcMain->currentIndex() == 2)
        txtRich->setPlainText(m_whole ? txtMain->toPlainText() : m_shown);
}

void TfrmZoom::ShowImage()
{
    if (m_decoded)
        return;
    // Set before the attempt, so a value that is no picture is not decoded again on each visit
    // either.
    m_decoded = true;
    QByteArray bytes;
    QImage image;
    if (ValueBytes(&bytes) && image.loadFromData(bytes)) {
        imgMain->setPixmap(QPixmap::fromImage(image));
        // The scroll area does not resize its widget, so the label has to take the picture's size
        // itself.
        imgMain->resize(image.size());
        imgMain->show();
        lblSorry->hide();
    } else {
        imgMain->hide();
        lblSorry->show();
    }
}

bool TfrmZoom::SaveToFile(const QString &path)
{
    QByteArray bytes;
    if (!ValueBytes(&bytes))
        bytes = (m_whole ? txtMain->toPlainText() : m_value).toUtf8();
    QFile file(path);
    // flush is part of the test because written data may still be buffered, and a full disk might
    // show only then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        ShowError(QStringLiteral("Unable to save the data to ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    // An incomplete value still counts as saved; the user is told, and the result stays true.
    if (m_cut)
        ShowInfo(QStringLiteral("Only the part that was fetched was saved.\n")
                 + CutValueText(m_value.size(), IsBinarySqlType(m_sqlType)));
    return true;
}

// The file type and extension are checked before anything is created on disk. The result is false
// when a step fails, otherwise it is what the opener reports.
bool TfrmZoom::Launch()
{
    QListWidgetItem *item = lstCustom->currentItem();
    if (!item) {
        ShowError(QStringLiteral("Please select a file type before launching an external application"));
        return false;
    }
    QString extension = ExtensionOfItem(item->text());
    if (extension == QLatin1String(CustomMarker))
        extension = txtCustom->text();
    const QString safe = SafeExtension(extension);
    if (safe.isEmpty()) {
        ShowError(QStringLiteral("The file extension may hold letters and digits only."));
        return false;
    }
    // A folder of our own (mode 0700), so the file cannot be read or replaced by others.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tabrix-zoom-XXXXXX"));
    // The other application reads the file after this method has returned, so the folder must
    // outlive the `folder` object.
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        ShowError(QStringLiteral("Unable to create a folder for the file: ") + folder.errorString());
        return false;
    }
    const QString path = folder.filePath(QStringLiteral("ZoomedData.") + safe);
    SetBusyCursor(true);
    const bool saved = SaveToFile(path);
    SetBusyCursor(false);
    if (!saved)
        return false;
    // The opener says itself when no application takes the file.
    return opener ? opener(path) : OpenLocalFile(path);
}
