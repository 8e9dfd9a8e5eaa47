#pragma once
#include <QDialog>

class QTableWidget;

// "Character Formats": the user's own named character formats in a grid of
// description and format, kept in "sFormat.dat" in the data folder, with the
// legend of the formatting keywords.
class TfrmCharFormat : public QDialog
{
public:
    explicit TfrmCharFormat(QWidget *owner = nullptr);

    // Fills the grid from the file and shows the dialog modally; true when it
    // closed with "&Ok" and the file was saved.
    bool Execute();
    // Loads the file into a fresh grid (100 rows, three empty rows always
    // left below the last format).
    void LoadFormats();
    // Writes every row with a description and a format; false after the
    // error box when the file could not be written (the old file stays).
    bool SaveFormats();

protected:
    // The columns take their share of the grid once it has its shown width.
    void showEvent(QShowEvent *event) override;

private:
    // Each of the two columns 46 % of the grid's width.
    void InitGrid();

    QTableWidget *grdMain;
};
