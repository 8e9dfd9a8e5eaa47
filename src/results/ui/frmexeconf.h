#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;

// "Executable creation status": the report was written; run it, open its
// folder, or both.
class TfrmExeConf : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExeConf(QWidget *parent = nullptr);

    QCheckBox *chkRunNow = nullptr;
    QCheckBox *chkOpenFolder = nullptr;

    // Starts a written report as a program of its own (QProcess::startDetached
    // unless replaced); false when it could not start.
    static std::function<bool(const QString &program)> startReport;
    // Opens a folder in the desktop's file manager (OpenLocalFile unless replaced).
    static std::function<bool(const QString &folder)> openFolder;
};
