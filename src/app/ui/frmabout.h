#pragma once
#include "app/supportlinks.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QsciScintilla;
class TEditorSettings;

// "About Tabrix". Created hidden at start and kept for the whole run; its
// creation sets up the shared SQL highlighting and editor settings, which
// every SQL editor of the program uses from then on.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *owner = nullptr);

    // The shared highlighting scheme and styles (what the options dialog
    // copies and lists).
    TEditorSettings *parMain() const;
    // The hidden editor that export code uses as a scratch text buffer.
    QsciScintilla *synHTML = nullptr;

    // Appends the run-time rules again (the hidden "Syntax Highlighting..."
    // menu command).
    void AddExtraKeywords();

    QLabel *imgBanner = nullptr;
    QLabel *lblProduct = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblMail = nullptr;
    QLabel *lblWebAddress = nullptr;
    QPushButton *btnOk = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void OpenWebAddress();
};

// The shared About window (null before the shared windows exist).
extern QPointer<TfrmAbout> frmAbout;
