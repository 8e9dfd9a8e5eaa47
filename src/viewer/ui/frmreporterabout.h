#pragma once
#include <QDialog>

// The report viewer's about box.
class TfrmReporterAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReporterAbout(QWidget *parent = nullptr);
};
