/*
 * Reports that an executable was written and offers to run it and to open its folder. OK merely
 * closes the dialog: acting on the two check boxes is left to the code that shows it, which can
 * use the static startReport and openFolder for that. Both are replaceable function objects shared
 * by all instances.
 */
#include "results/ui/frmexeconf.h"

#include "app/shellutil.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

// Started detached and without arguments, so the report keeps running when this program ends.
std::function<bool(const QString &)> TfrmExeConf::startReport = [](const QString &program) {
    return QProcess::startDetached(program, {});
};
std::function<bool(const QString &)> TfrmExeConf::openFolder = [](const QString &folder) {
    return OpenLocalFile(folder);
};

TfrmExeConf::TfrmExeConf(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExeConf"));
    setWindowTitle(QStringLiteral("Executable creation status"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Success"), this);
    auto *inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel(QStringLiteral("The target EXE file has been created successfully.  "), group));
    chkRunNow = new QCheckBox(QStringLiteral("Run newly created executable"), group);
    chkRunNow->setObjectName(QStringLiteral("chkRunNow"));
    // Both boxes start ticked, so pressing Enter at once asks for both actions.
    chkRunNow->setChecked(true);
    inner->addWidget(chkRunNow);
    chkOpenFolder = new QCheckBox(QStringLiteral("Open the folder containing file"), group);
    chkOpenFolder->setObjectName(QStringLiteral("chkOpenFolder"));
    chkOpenFolder->setChecked(true);
    inner->addWidget(chkOpenFolder);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}
