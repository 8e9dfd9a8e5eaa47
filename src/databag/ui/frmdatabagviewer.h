#pragma once
#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TDataBag;

// "DataBag Viewer": the DataBags of a folder, the header, first rows and
// stored CREATE script of the selected one, and its load into a table
// through the export wizard. Needs no connection.
class TfrmDataBagViewer : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataBagViewer(QWidget *owner = nullptr);
    ~TfrmDataBagViewer() override;

    void Execute();
    // The folder of the chosen entry, ending in a separator.
    QString GetSelectedFolder() const;
    void ListBags();
    void ShowBagDetails(const QString &path);
    void ShowPreview();
    TDataBag *Bag() const { return m_bag.get(); }

    // The address "Guide Me" opens (setting "DataBagGuideUrl"); the button
    // is hidden while it is empty.
    static QString GuideAddress();

    QLabel *lblHeader = nullptr;
    QComboBox *cmbFolder = nullptr;
    QListWidget *lstMain = nullptr;
    QTabWidget *pgcMain = nullptr;
    QWidget *tbDetails = nullptr;
    QWidget *tbData = nullptr;
    QWidget *TabSheet1 = nullptr;
    QLabel *lblFileName = nullptr;
    QLabel *lblCreationDate = nullptr;
    QLabel *lblDSN = nullptr;
    QLabel *lblDBMS = nullptr;
    QLabel *lblTableName = nullptr;
    QLabel *lblColumnCount = nullptr;
    QLabel *lblRowCount = nullptr;
    QTableWidget *grdMain = nullptr;
    QPlainTextEdit *txtTableDesign = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnShowVideo = nullptr;

private:
    void ClearDetails();
    void cmbFolderClick(int index);
    void btnExportClick();

    std::unique_ptr<TDataBag> m_bag;
    int m_lastFolderIndex = 0;
};
