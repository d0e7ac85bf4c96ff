#include "dialogs/SettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/VelDialog.h"
#include "engine/Settings.h"
#include "engine/VelApp.h"
#include "gfx/Letterbox.h"

CSettingsDlg::CSettingsDlg(const CVelApp& app, bool speechAvailable, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("設定"));
    setModal(true);
    setFont(CVelDialog::DialogFont());

    m_baseTicks = new QSpinBox(this);
    m_baseTicks->setObjectName(QStringLiteral("autoBaseTicks"));
    m_baseTicks->setRange(0, kAutoBaseTicksMax);
    m_baseTicks->setSuffix(QString::fromUtf8(" ×0.1秒"));
    m_charsPerTick = new QSpinBox(this);
    m_charsPerTick->setObjectName(QStringLiteral("autoCharsPerTick"));
    m_charsPerTick->setRange(kAutoCharsPerTickMin, kAutoCharsPerTickMax);
    m_charsPerTick->setSuffix(QString::fromUtf8(" 文字ごとに0.1秒"));
    m_textHook = new QCheckBox(QString::fromUtf8("ﾃｷｽﾄをｸﾘｯﾌﾟﾎﾞｰﾄﾞへ"), this);
    m_textHook->setObjectName(QStringLiteral("textHook"));
    m_readAloud = new QCheckBox(QString::fromUtf8("読み上げ"), this);
    m_readAloud->setObjectName(QStringLiteral("readAloud"));
    if (!speechAvailable) {
        m_readAloud->setEnabled(false);
        m_readAloud->setToolTip(QString::fromUtf8("音声合成ｴﾝｼﾞﾝがありません"));
    }

    m_displayFit = new QComboBox(this);
    m_displayFit->setObjectName(QStringLiteral("displayFit"));
    m_displayFit->addItem(QString::fromUtf8("4:3を保つ"));
    m_displayFit->addItem(QString::fromUtf8("整数倍のみ"));
    m_displayFit->addItem(QString::fromUtf8("画面いっぱいに引き伸ばす"));

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("自動送りの待ち:"), m_baseTicks);
    form->addRow(QString::fromUtf8("文字数による追加:"), m_charsPerTick);
    form->addRow(m_textHook);
    form->addRow(m_readAloud);
    form->addRow(QString::fromUtf8("全画面の表示:"), m_displayFit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    const VelSettingsValues v = ValuesOf(app);
    m_baseTicks->setValue(v.autoBaseTicks);
    m_charsPerTick->setValue(v.autoCharsPerTick);
    m_textHook->setChecked(v.textHook != 0);
    m_readAloud->setChecked(v.readAloud != 0);
    m_displayFit->setCurrentIndex(std::clamp(v.displayFit, 0, kVelFitCount - 1));
}

VelSettingsValues CSettingsDlg::Values() const {
    VelSettingsValues v;
    v.autoBaseTicks = m_baseTicks->value();
    v.autoCharsPerTick = m_charsPerTick->value();
    v.textHook = m_textHook->isChecked() ? 1 : 0;
    v.readAloud = m_readAloud->isChecked() ? 1 : 0;
    v.displayFit = std::max(0, m_displayFit->currentIndex());
    return v;
}

VelSettingsValues CSettingsDlg::ValuesOf(const CVelApp& app) {
    VelSettingsValues v{app.m_autoDelayBaseTicks, app.m_autoDelayCharsPerTick, app.m_textHook,
                        app.m_readAloud};
    v.displayFit = app.m_displayFit;
    return v;
}

void CSettingsDlg::Apply(const VelSettingsValues& values, CVelApp* app) {
    app->m_autoDelayBaseTicks = values.autoBaseTicks;
    app->m_autoDelayCharsPerTick = values.autoCharsPerTick;
    app->m_textHook = values.textHook;
    app->m_readAloud = values.readAloud;
    app->m_displayFit = values.displayFit;
}
