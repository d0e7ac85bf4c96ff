/*
 * Lets the player edit a copy of the application's settings. The constructor builds the widgets
 * and fills them from ValuesOf; OK and cancel only close the dialog, and nothing is written to the
 * application here until Apply is called. A caller therefore runs the dialog, reads Values after
 * it was accepted and passes the result to Apply, handling the two sound switches itself. Widget
 * ranges do the validation, so Values yields numbers within them.
 */
#include "dialogs/SettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/VelDialog.h"
#include "engine/Settings.h"
#include "engine/VelApp.h"
#include "gfx/Letterbox.h"

namespace {

// Greys a control out and gives the missing sound device as the reason. The control still receives
// its stored value and Values still reads it, so a setting survives OK on a machine without sound.
void NoDevice(QWidget* w) {
    w->setEnabled(false);
    w->setToolTip(QString::fromUtf8("ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽがありません"));
}

}  // namespace

// `app` is read only during construction and no reference to it is kept, so later changes to the
// application do not show in an open dialog.
CSettingsDlg::CSettingsDlg(const CVelApp& app, bool speechAvailable, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("設定"));
    setModal(true);
    setFont(CVelDialog::DialogFont());

    m_baseTicks = new QSpinBox(this);
    m_baseTicks->setObjectName(QStringLiteral("autoBaseTicks"));
    // The unit is a tenth of a second, so 15 stands for 1.5 seconds. A stored value outside the
    // range is pulled to the nearest end when it is set below, and Values then returns that end.
    m_baseTicks->setRange(0, kAutoBaseTicksMax);
    m_baseTicks->setSuffix(QString::fromUtf8(" ×0.1秒"));
    m_charsPerTick = new QSpinBox(this);
    m_charsPerTick->setObjectName(QStringLiteral("autoCharsPerTick"));
    // This is a divisor by its label: one tenth of a second per so many characters. At 12, a page
    // of 36 characters adds 0.3 seconds, and a larger number means a shorter wait.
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
    // The index of an entry is the number stored in displayFit, so the order of these three lines
    // matters and must change together with VelFit.
    m_displayFit->addItem(QString::fromUtf8("4:3を保つ"));
    m_displayFit->addItem(QString::fromUtf8("整数倍のみ"));
    m_displayFit->addItem(QString::fromUtf8("画面いっぱいに引き伸ばす"));

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("自動送りの待ち:"), m_baseTicks);
    form->addRow(QString::fromUtf8("文字数による追加:"), m_charsPerTick);
    form->addRow(m_textHook);
    form->addRow(m_readAloud);
    form->addRow(QString::fromUtf8("全画面の表示:"), m_displayFit);

    // A switch that is off keeps its sound silent at any volume; the volume stays for when it is
    // switched on again.
    m_loopSoundOn = new QCheckBox(QString::fromUtf8("ﾙｰﾌﾟｻｳﾝﾄﾞ"), this);
    m_loopSoundOn->setObjectName(QStringLiteral("loopSoundOn"));
    m_loopVolume = AddVolume(form, m_loopSoundOn, "loopVolume", !app.m_noSound);
    m_clipSoundOn = new QCheckBox(QString::fromUtf8("効果音"), this);
    m_clipSoundOn->setObjectName(QStringLiteral("clipSoundOn"));
    m_clipVolume = AddVolume(form, m_clipSoundOn, "clipVolume", !app.m_noSound);
    m_muteInactive = new QCheckBox(QString::fromUtf8("ｳｨﾝﾄﾞｳが非ｱｸﾃｨﾌﾞの間は消音"), this);
    m_muteInactive->setObjectName(QStringLiteral("muteInactive"));
    form->addRow(m_muteInactive);
    if (app.m_noSound) NoDevice(m_muteInactive);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Filled in last, when the volume boxes are already connected to their sliders, so setting a
    // box also moves its slider.
    const VelSettingsValues v = ValuesOf(app);
    m_baseTicks->setValue(v.autoBaseTicks);
    m_charsPerTick->setValue(v.autoCharsPerTick);
    m_textHook->setChecked(v.textHook != 0);
    m_readAloud->setChecked(v.readAloud != 0);
    m_loopSoundOn->setChecked(v.loopSoundOn != 0);
    m_clipSoundOn->setChecked(v.clipSoundOn != 0);
    m_loopVolume->setValue(v.loopVolume);
    m_clipVolume->setValue(v.clipVolume);
    m_muteInactive->setChecked(v.muteInactive != 0);
    // An index outside the list would leave the box without a selection, so a stray stored value
    // goes to the nearest entry.
    m_displayFit->setCurrentIndex(std::clamp(v.displayFit, 0, kVelFitCount - 1));
}

// A row of the form: the switch, a slider and the volume in per cent, which move together.
QSpinBox* CSettingsDlg::AddVolume(QFormLayout* form, QCheckBox* on, const char* name,
                                  bool enabled) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, 100);
    slider->setPageStep(10);
    auto* volume = new QSpinBox(this);
    volume->setObjectName(QString::fromLatin1(name));
    volume->setRange(0, 100);
    volume->setSuffix(QStringLiteral(" %"));
    connect(slider, &QSlider::valueChanged, volume, &QSpinBox::setValue);
    // The two connections do not loop forever, because setValue emits valueChanged only on a
    // change: dragging to 40 sets the box to 40, which sets the slider to the 40 it already has,
    // and there it stops.
    connect(volume, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(volume);
    // The switch itself serves as the row's label.
    form->addRow(on, row);
    if (!enabled) {
        for (QWidget* w : std::initializer_list<QWidget*>{on, slider, volume})
            NoDevice(w);
    }
    // Only the box is returned; the slider mirrors it and is never read for the result.
    return volume;
}

VelSettingsValues CSettingsDlg::Values() const {
    VelSettingsValues v;
    v.autoBaseTicks = m_baseTicks->value();
    v.autoCharsPerTick = m_charsPerTick->value();
    v.textHook = m_textHook->isChecked() ? 1 : 0;
    v.readAloud = m_readAloud->isChecked() ? 1 : 0;
    v.loopSoundOn = m_loopSoundOn->isChecked() ? 1 : 0;
    v.clipSoundOn = m_clipSoundOn->isChecked() ? 1 : 0;
    v.loopVolume = m_loopVolume->value();
    v.clipVolume = m_clipVolume->value();
    v.muteInactive = m_muteInactive->isChecked() ? 1 : 0;
    // currentIndex is -1 when nothing is selected, which becomes entry 0.
    v.displayFit = std::max(0, m_displayFit->currentIndex());
    return v;
}

// Copies the fields as they are, without the widgets' limits. If the application held a volume of
// 120, this would give 120 while Values gives 100, and the two structs would compare unequal.
VelSettingsValues CSettingsDlg::ValuesOf(const CVelApp& app) {
    VelSettingsValues v;
    v.autoBaseTicks = app.m_autoDelayBaseTicks;
    v.autoCharsPerTick = app.m_autoDelayCharsPerTick;
    v.textHook = app.m_textHook;
    v.readAloud = app.m_readAloud;
    v.loopSoundOn = app.m_loopSoundOn;
    v.clipSoundOn = app.m_clipSoundOn;
    v.loopVolume = app.m_loopVolume;
    v.clipVolume = app.m_clipVolume;
    v.muteInactive = app.m_muteInactive;
    v.displayFit = app.m_displayFit;
    return v;
}

// Copies without a range check, so `values` should come from Values or already be within the
// widgets' limits. `app` must not be null.
void CSettingsDlg::Apply(const VelSettingsValues& values, CVelApp* app) {
    app->m_autoDelayBaseTicks = values.autoBaseTicks;
    app->m_autoDelayCharsPerTick = values.autoCharsPerTick;
    app->m_textHook = values.textHook;
    app->m_readAloud = values.readAloud;
    app->m_loopVolume = values.loopVolume;
    app->m_clipVolume = values.clipVolume;
    app->m_muteInactive = values.muteInactive;
    app->m_displayFit = values.displayFit;
}
