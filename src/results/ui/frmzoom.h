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
// hexadecimal text and are turned back into their bytes.
class TfrmZoom : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmZoom(QWidget *parent = nullptr);

    // The value and the SQL type of its column (10000 when unknown).
    void ShowText(const QString &value, int sqlType);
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

    // Opens launched files (default: the desktop's default application).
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
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnLaunch = nullptr;

private:
    bool ValueBytes(QByteArray *bytes) const;
    void pgcMainChange();

    QString m_value;
    int m_sqlType = 10000;
    bool m_decoded = false;
};
