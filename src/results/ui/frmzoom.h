#pragma once
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

// "Zoomed data": one cell value in full, as text, as a picture, as rich text,
// or handed to another application by file type. Binary columns arrive as
// hexadecimal text and are turned back into their bytes. A value too large
// to lay out at once is shown as a preview (TZoomPreview), read-only, with
// its full length named; Save and Launch always write the whole value. A
// value the fetch cut carries a note that says so.
class TfrmZoom : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmZoom(QWidget *parent = nullptr);

    // The value and the SQL type of its column (10000 when unknown); `cut`:
    // the value is only the first part of a longer one, cut when fetched.
    void ShowText(const QString &value, int sqlType, bool cut = false);
    // Whether the text pages show the whole value (false: a preview).
    bool ShowsWholeValue() const { return m_whole; }
    // The picture page; decodes once per ShowText.
    void ShowImage();
    // Writes the value (its bytes when it decodes) to `path`; false with an
    // error box when the file cannot be written.
    bool SaveToFile(const QString &path);
    // Writes the value into a private folder with the chosen extension and
    // hands the file to the opener; false with an error box on failure.
    bool Launch();
    // The extension of a launch-list entry ("" for short entries).
    static QString ExtensionOfItem(const QString &item);

    // Opens launched files (default: the desktop's default application) and
    // says so when nothing opens them.
    std::function<bool(const QString &path)> opener;

    QTabWidget *pgcMain = nullptr;
    QPlainTextEdit *txtMain = nullptr;
    QLabel *imgMain = nullptr;
    QLabel *lblSorry = nullptr;
    QTextEdit *txtRich = nullptr;
    QListWidget *lstCustom = nullptr;
    QLineEdit *txtCustom = nullptr;
    QLabel *lblCustom = nullptr;
    QLabel *statusBar = nullptr;
    QLabel *lblNote = nullptr; // preview and cut notes
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnLaunch = nullptr;

private:
    bool ValueBytes(QByteArray *bytes) const;
    void pgcMainChange();

    QString m_value;
    QString m_shown; // the text pages' text when it is a preview
    int m_sqlType = 10000;
    bool m_decoded = false;
    bool m_whole = true;
    bool m_cut = false;
};
