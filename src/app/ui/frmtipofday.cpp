/*
 * Shows tips one at a time from a list loaded at construction, using an index that stays on the
 * tip last shown. Opening the window moves to the next tip, and closing it stores the check box as
 * a setting. ShowStartupTip reads that setting to decide whether to open the window at all; it
 * reuses one shared instance, so the index carries over from one showing to the next.
 */
#include "app/ui/frmtipofday.h"
#include "app/settingsstore.h"
#include "app/tipsfile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

QPointer<TfrmTipOfDay> frmTipOfDay;

TfrmTipOfDay::TfrmTipOfDay(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmTipOfDay"));
    setWindowTitle(QStringLiteral("Tip of the day"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(440, 260);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlTip"));
    // A child widget does not fill its own background by default; without this the white Window
    // colour would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    auto *heading = new QLabel(QStringLiteral("Did you know..."), panel);
    QFont hf = heading->font();
    hf.setPointSize(hf.pointSize() + 4);
    hf.setBold(true);
    heading->setFont(hf);
    txtTip = new QPlainTextEdit(panel);
    txtTip->setObjectName(QStringLiteral("txtTip"));
    txtTip->setReadOnly(true);
    txtTip->setFrameShape(QFrame::NoFrame);
    txtTip->setFont(QFont(QStringLiteral("Arial"), 10));
    auto *pl = new QVBoxLayout(panel);
    pl->addWidget(heading);
    pl->addWidget(txtTip, 1);

    chkShowTipOnStartup = new QCheckBox(QStringLiteral("Show tip on startup"), this);
    chkShowTipOnStartup->setObjectName(QStringLiteral("chkShowTipOnStartup"));
    btnBack = new QPushButton(QStringLiteral("&Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addWidget(chkShowTipOnStartup);
    row->addStretch();
    row->addWidget(btnBack);
    row->addWidget(btnNext);
    row->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(row);

    connect(btnNext, &QPushButton::clicked, this, &TfrmTipOfDay::ShowNextTip);
    connect(btnBack, &QPushButton::clicked, this, &TfrmTipOfDay::ShowPreviousTip);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    LoadTips();
    const int n = int(m_tips.size());
    // bounded excludes its upper end, so ten tips give a start index from 0 to 8. With no tip or
    // one, n - 1 is not above 0 and the index is 0 without a draw. The first showing steps on from
    // here before it displays anything.
    m_index = n - 1 > 0 ? int(QRandomGenerator::global()->bounded(n - 1)) : 0;
}

void TfrmTipOfDay::LoadTips()
{
    m_tips = LoadTipLines(TipsFilePath());
}

void TfrmTipOfDay::showCurrent()
{
    if (m_tips.isEmpty()) {
        txtTip->clear();
        return;
    }
    // value gives an empty string for an index outside the list, which SetCurrentIndex does not
    // rule out.
    txtTip->setPlainText(FormatTip(m_tips.value(m_index)));
}

void TfrmTipOfDay::ShowNextTip()
{
    if (m_tips.isEmpty())
        return;
    m_index = NextTipIndex(m_index, int(m_tips.size()));
    showCurrent();
}

void TfrmTipOfDay::ShowPreviousTip()
{
    if (m_tips.isEmpty())
        return;
    m_index = PreviousTipIndex(m_index, int(m_tips.size()));
    showCurrent();
}

void TfrmTipOfDay::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they must not advance the tip or reset the check box.
    if (event->spontaneous())
        return;
    ShowNextTip();
    chkShowTipOnStartup->setChecked(ReadSetting(QStringLiteral("ShowTipOnStartup"), QStringLiteral("1"))
                                    == QLatin1String("1"));
}

// Close, Esc and the close box all end here, so the check box is stored however the dialog is
// closed.
void TfrmTipOfDay::done(int result)
{
    WriteSetting(QStringLiteral("ShowTipOnStartup"),
                 chkShowTipOnStartup->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    QDialog::done(result);
}

void ShowStartupTip()
{
    if (ReadSetting(QStringLiteral("ShowTipOnStartup"), QStringLiteral("1")) != QLatin1String("1"))
        return;
    if (!frmTipOfDay)
        frmTipOfDay = new TfrmTipOfDay;
    frmTipOfDay->exec();
}
