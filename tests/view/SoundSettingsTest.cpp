// The sound's switches and volumes in the real frame: the settings dialog, the menu, the settings
// file, and the quiet while the program is inactive, down to the recording device's gains.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QSpinBox>

#include "app/MainFrm.h"
#include "dialogs/SettingsDlg.h"
#include "engine/Settings.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "gfx/VelView.h"
#include "sound/SoundBank.h"
#include "sound/SoundRecorder.h"
#include "tests/support/Fakes.h"

namespace {

template <typename W>
W* Child(QDialog* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

struct SoundFrame {
    SoundFrame() {
        g.app.m_settingsPath = g.home.dir.path() + "config/vel/vel.conf";
        g.app.m_pSoundBank = &bank;
        g.dir.Write("sound/LOOP.WAV", MakeWav(std::string(100, char(0x80))));
        g.dir.Write("sound/CLIP.WAV", MakeWav(std::string(50, char(0x80))));
        g.app.SetGameRoot(g.dir.path());
        frame = std::make_unique<CMainFrame>(g.app, *g.doc);
        frame->View()->StopTimer();
        frame->m_onFrameworkDialog = [this](QDialog* dialog, int id) {
            if (onShown) onShown(dialog, id);
            if (dialog->isVisible()) dialog->reject();
        };
        // The loop in slot 0, the one-shot in slot 1, both playing.
        started = g.Start(Sjis("I{}A\"LOOP.WAV\"T\"CLIP.WAV\"P\"音\"W0"));
    }
    QString MenuText(int id) {
        frame->UpdateCommandStates();
        return frame->Action(id)->text();
    }

    TestGame g;
    CSoundRecorder recorder;
    CSoundBank bank{g.app, &recorder};
    std::unique_ptr<CMainFrame> frame;
    std::function<void(QDialog*, int)> onShown;
    bool started = false;
};

TEST(SoundSettings, TheDialogShowsSwitchesAndVolumesAndOkGivesThemToTheDevice) {
    SoundFrame f;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(f.recorder.IsPlaying(0) && f.recorder.IsPlaying(1));
    const QString loopItem = f.MenuText(ID_SOUND_LOOP), clipItem = f.MenuText(ID_SOUND_ONCE);
    EXPECT_FALSE(loopItem.contains(QString::fromUtf8("音量")));  // at full, as it always read

    int shownAs = 0;
    f.onShown = [&](QDialog* dialog, int id) {
        shownAs = id;
        auto* loopOn = Child<QCheckBox>(dialog, "loopSoundOn");
        auto* clipOn = Child<QCheckBox>(dialog, "clipSoundOn");
        auto* loopVolume = Child<QSpinBox>(dialog, "loopVolume");
        auto* clipVolume = Child<QSpinBox>(dialog, "clipVolume");
        auto* mute = Child<QCheckBox>(dialog, "muteInactive");
        ASSERT_TRUE(loopOn && clipOn && loopVolume && clipVolume && mute);
        EXPECT_TRUE(loopOn->isChecked() && clipOn->isChecked() && loopVolume->isEnabled());
        EXPECT_EQ(loopVolume->value(), 100);
        EXPECT_EQ(clipVolume->value(), 100);
        EXPECT_FALSE(mute->isChecked());
        loopOn->setChecked(false);
        loopVolume->setValue(30);
        clipVolume->setValue(0);
        mute->setChecked(true);
        dialog->accept();
    };
    ASSERT_TRUE(f.frame->RunCommand(ID_SOUND_VOLUME));
    EXPECT_EQ(shownAs, ID_SETTINGS);
    // The loop switched off as its menu command does it: paused, still loaded; the one-shot
    // plays on, silent.
    EXPECT_EQ(f.g.app.m_loopSoundOn, 0);
    EXPECT_FALSE(f.recorder.IsPlaying(0));
    EXPECT_TRUE(f.recorder.HasBuffer(0));
    EXPECT_FLOAT_EQ(f.recorder.GainOf(0), 0.3f);
    EXPECT_TRUE(f.recorder.IsPlaying(1));
    EXPECT_FLOAT_EQ(f.recorder.GainOf(1), 0.0f);
    // A silent sound says so in the menu.
    EXPECT_EQ(f.MenuText(ID_SOUND_ONCE), clipItem + QString::fromUtf8("  音量 0 %"));
    EXPECT_EQ(f.MenuText(ID_SOUND_LOOP), loopItem + QString::fromUtf8("  音量 30 %"));
    EXPECT_FALSE(f.frame->Action(ID_SOUND_LOOP)->isChecked());

    CVelApp read;
    read.m_settingsPath = f.g.app.m_settingsPath;
    LoadSettings(read);
    EXPECT_EQ(read.m_loopVolume, 30);
    EXPECT_EQ(read.m_clipVolume, 0);
    EXPECT_EQ(read.m_muteInactive, 1);

    // Quiet while another program has the focus, and as set once the focus is back.
    f.frame->OnApplicationState(Qt::ApplicationInactive);
    EXPECT_FLOAT_EQ(f.recorder.GainOf(0), 0.0f);
    f.frame->OnApplicationState(Qt::ApplicationActive);
    EXPECT_FLOAT_EQ(f.recorder.GainOf(0), 0.3f);

    // Switched on again in the dialog, the loop plays on at its volume.
    f.onShown = [](QDialog* dialog, int) {
        Child<QCheckBox>(dialog, "loopSoundOn")->setChecked(true);
        dialog->accept();
    };
    ASSERT_TRUE(f.frame->RunCommand(ID_SETTINGS));
    EXPECT_TRUE(f.recorder.IsPlaying(0));
    EXPECT_FLOAT_EQ(f.recorder.GainOf(0), 0.3f);
}

TEST(SoundSettings, WithoutASoundDeviceTheSoundsSettingsAreGreyedOut) {
    CVelApp app;
    app.m_noSound = 1;
    CSettingsDlg dialog(app, true);
    for (const char* name :
         {"loopSoundOn", "clipSoundOn", "loopVolume", "clipVolume", "muteInactive"}) {
        auto* w = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        EXPECT_FALSE(w->isEnabled()) << name;
    }
    EXPECT_TRUE(dialog.m_baseTicks->isEnabled());
}

}  // namespace
