#pragma once
#include <QWidget>

// A window that is never shown: it lives from start-up to the end of the
// program and owns the XML documents of the adapters that name it.
class TfrmHolder : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmHolder(QWidget *parent = nullptr);
};

// The holder created at start-up; null before that and after it is gone.
TfrmHolder *frmHolder();
