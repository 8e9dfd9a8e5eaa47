#pragma once
#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QsciScintilla;
class TExpFmt;

// The "Tabrix Export Template Editor": loads one export template, shows its
// logins and queries on the page of its kind and writes it back. What the
// pages do not show (output table, owner, field list) is written back as it
// was read.
class TfrmQetEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQetEditor(QWidget *owner = nullptr);
    ~TfrmQetEditor() override;

    // Loads `file` (as the open dialog's choice would); false when it cannot be read.
    bool LoadFile(const QString &file);
    // The loaded template, or none.
    TExpFmt *Template() const { return fmt.get(); }

    QCheckBox *chkVersion39 = nullptr;
    QPushButton *btnLoadFile = nullptr, *btnSaveFile = nullptr, *btnClose = nullptr;
    QStackedWidget *pgcMain = nullptr;
    QWidget *tbDB = nullptr, *tbText = nullptr;
    QLineEdit *txtSDSN = nullptr, *txtSUID = nullptr, *txtSPWD = nullptr;
    QLineEdit *txtTDSN = nullptr, *txtTUID = nullptr, *txtTPWD = nullptr;
    QsciScintilla *txtSSQL = nullptr, *txtTSQL = nullptr, *txtFSQL = nullptr;
    QLineEdit *txtFDSN = nullptr, *txtFUID = nullptr, *txtFPWD = nullptr;
    QLineEdit *txtFOutputFileName = nullptr, *txtFFieldSeperator = nullptr, *txtEnclosure = nullptr;
    QCheckBox *chkFixedLength = nullptr, *chkIncTitle = nullptr, *chkWriteNulls = nullptr;

public slots:
    void btnLoadFileClick();
    void btnSaveFileClick();

private:
    std::unique_ptr<TExpFmt> fmt;
    QString outputTable;
    QString outputOwner;
};

class QPlainTextEdit;

// The "Debug Window": the settings of one export template as lines of text,
// passwords masked.
class TfrmDebug : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDebug(QWidget *owner = nullptr);

    QLineEdit *txtQetFile = nullptr;
    QPushButton *Button3 = nullptr, *Button2 = nullptr;
    QPlainTextEdit *txtAnswer = nullptr;

public slots:
    void Button3Click();
};
