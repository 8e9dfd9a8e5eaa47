#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QRadioButton;
class TDBTable;
class TDBTableCollection;
class TDirectDB;
struct TNewRelationDataHolder;

// "New Local Relationship": asks for a parent-child link of the holder's
// table that the database does not declare.
class TfrmNewRelationship : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewRelationship(QWidget *parent = nullptr);

    // Fills the lists and shows the dialog modally; on OK the holder's other
    // four fields are filled and the result is true.
    bool Execute(TDBTableCollection *tables, TDirectDB *db, TNewRelationDataHolder *holder);
    // Fills the lists without showing the dialog (Execute's first half).
    void Prepare(TDBTableCollection *tables, TDirectDB *db, TDBTable *table);
    // The answer as chosen; false when a choice is missing.
    bool Answer(TNewRelationDataHolder *holder) const;

private:
    void FillColumns(QComboBox *box, TDBTable *table);
    void SecondaryTableChanged();
    void OkClicked();

    TDBTableCollection *m_tables = nullptr;
    TDirectDB *m_db = nullptr;
    TDBTable *m_table = nullptr;
    QLabel *m_header;
    QLabel *m_lblParent;
    QLabel *m_lblChild;
    QRadioButton *m_oneToMany;
    QRadioButton *m_manyToOne;
    QComboBox *m_thisFields;
    QComboBox *m_secTables;
    QComboBox *m_secFields;
};
