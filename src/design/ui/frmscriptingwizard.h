#pragma once
#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class TDBPlugin;
class TDBProcCollection;
class TDBTableCollection;
class TDDLScriptWriter;
class TDirectDB;
class TScriptListObject;

// "Scripting Wizard": writes the DDL of the ticked catalog objects into one
// script file (TDDLScriptWriter). While it writes, Start, the list and Close
// wait for it.
class TfrmScriptingWizard : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmScriptingWizard(QWidget *owner);
    ~TfrmScriptingWizard() override;

    // Fills the list over the catalog and shows the window modally.
    void Execute(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection *tables,
                 TDBProcCollection *procedures);
    // The same without the modal loop (Execute uses it).
    void Open(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection *tables, TDBProcCollection *procedures);

    void FillObjectList();
    void generateScript();
    void SelectAll1Click();
    void ToggleSelection1Click();
    bool Writing() const { return m_writing; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildForm();
    void SetWriting(bool writing);
    void FreeEntries();

    QCheckBox *chkTables = nullptr;
    QCheckBox *chkViews = nullptr;
    QCheckBox *chkProcedures = nullptr;
    QCheckBox *chkIndexes = nullptr;
    QCheckBox *chkTriggers = nullptr;
    QLineEdit *txtOutputFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QListWidget *lstObjects = nullptr;
    QMenu *ppmObjects = nullptr;
    QProgressBar *prbMain = nullptr;
    QCheckBox *chkCloseAfter = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnClose = nullptr;
    QStatusBar *stbMain = nullptr;

    std::unique_ptr<TDDLScriptWriter> m_writer;
    std::vector<std::unique_ptr<TScriptListObject>> m_entries; // the list items' entries
    bool m_writing = false;
};
