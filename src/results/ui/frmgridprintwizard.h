#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The grid print options: typeface, title, maximum column width, alternate
// row colour, SQL text and one of three layouts.
class TfrmGridPrintWizard : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGridPrintWizard(QWidget *parent = nullptr);

    QLabel *lblFontName;
    QPushButton *btnFontBrowse;
    QLineEdit *txtTitle;
    QLabel *lblMaxWidth;
    QLineEdit *txtMaxWidth;
    QLabel *lblMaxWidthInches;
    QCheckBox *chkAltText;
    QCheckBox *chkPrintSQL;
    QRadioButton *rbTabular;
    QRadioButton *rbBestFit;
    QRadioButton *rbOneRecord;
    QLabel *imgHolder;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    void SetChosenFont(const QString &name, int size);
    QString ChosenFontName() const { return m_fontName; }
    int ChosenFontSize() const { return m_fontSize; }
    // The maximum column width typed, in inches (valid after OK).
    double MaxWidthInches() const { return m_maxWidth; }
    QString GetTitle() const { return m_title; }
    int GetPrintFormat() const { return m_format; }

    void chkFormFormatClick();
    void btnFontBrowseClick();
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowPreview(int format);

    QString m_fontName;
    int m_fontSize = 8;
    double m_maxWidth = 4.0;
    QString m_title;
    int m_format = 1;
};
