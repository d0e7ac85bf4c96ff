/*
 * Checks how the sound bank gives out its eight slots, reads WAV files and drives the sound
 * device. The fixture joins a bank to a fake device that writes down its calls as short texts,
 * such as "create 0 5" for slot 0 and five bytes, so a test can compare the whole sequence of
 * calls. A load gives either a slot or a reason, and the helpers turn that result into a plain
 * value. The last two tests build their own bank, one without a device and one on the recorder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/SoundBank.h"
#include "sound/SoundRecorder.h"
#include "tests/support/Bytes.h"
#include "tests/support/Fakes.h"

namespace {

// The slot a load gave, or kNoSoundSlot; and what kept it from loading, or "".
uint16_t SlotOf(const VelResult<uint16_t>& r) {
    return r ? r.value() : kNoSoundSlot;
}
std::string ReasonOf(const VelResult<uint16_t>& r) {
    return r ? "" : r.error().reason;
}

class SoundBankTest : public ::testing::Test {
  protected:
    // Writes a WAV file into the scratch folder and returns its path.
    std::string Put(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        return dir.path() + name;
    }
    // The default samples are four bytes long, which is why the expected calls below read "create
    // 0 4".
    uint16_t LoadNew(const std::string& name, const std::string& samples = "\x80\x81\x82\x83") {
        return SlotOf(bank.Load(Put(name, MakeWav(samples))));
    }

    // The order of the members matters: the bank is built from the app and the device and keeps
    // using the device, so it is declared after them and destroyed before them.
    TempDir dir;
    CVelApp app;
    FakeSoundDevice device;
    CSoundBank bank{app, &device};
    FakeReporter reports;  // the bank tells nobody: its callers do
};

TEST_F(SoundBankTest, TakesTheLowestFreeSlotAndKeepsItsOwnCopy) {
    EXPECT_EQ(app.m_noSound, 0);
    EXPECT_EQ(LoadNew("a.wav", "abcde"), 0);
    EXPECT_EQ(LoadNew("b.wav", "xyz"), 1);
    EXPECT_EQ(bank.PathOf(0), dir.path() + "a.wav");
    EXPECT_EQ(std::string(device.samples[0].begin(), device.samples[0].end()), "abcde");
    EXPECT_EQ(std::string(device.samples[1].begin(), device.samples[1].end()), "xyz");
    EXPECT_FALSE(bank.IsPlaying(0));

    // Slot 0 is freed while slot 1 stays in use, so the next load has to fill the gap instead of
    // taking slot 2.
    bank.Release(0);
    EXPECT_FALSE(bank.InUse(0));
    EXPECT_EQ(bank.PathOf(0), "");
    EXPECT_EQ(LoadNew("c.wav"), 0);
    EXPECT_TRUE(bank.InUse(1));
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"create 0 5", "create 1 3", "release 0", "create 0 4"}));
}

TEST_F(SoundBankTest, ANinthSoundIsRefusedAndTheEightStay) {
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(LoadNew(std::string("s") + std::to_string(i) + ".wav"), i);
    // The ninth file is a good one, so the lack of a slot is the only reason left to refuse it.
    EXPECT_EQ(ReasonOf(bank.Load(Put("ninth.wav", MakeWav("zz")))),
              "no free sound slot (all 8 in use)");
    // Eight calls are the eight creates: the refused sound never reached the device.
    EXPECT_EQ(device.calls.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bank.PathOf(uint16_t(i)), dir.path() + "s" + std::to_string(i) + ".wav");
}

TEST_F(SoundBankTest, AnyPcmLoadsByteForByte) {
    struct {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    } formats[] = {{1, 44100, 8}, {1, 11025, 8}, {1, 22050, 16}, {2, 22050, 8}, {2, 48000, 16}};
    // Eight bytes are a whole number of sample frames in each format of the table; the largest
    // frame, two channels of 16 bits, takes four.
    const std::string samples = "\x01\x02\x03\x04\x05\x06\x07\x08";
    for (const auto& f : formats) {
        SCOPED_TRACE(std::to_string(f.channels) + " ch " + std::to_string(f.rate) + " Hz " +
                     std::to_string(f.bits) + " bit");
        uint16_t slot = SlotOf(bank.Load(Put(
            "f.wav", MakeWav(samples, {.channels = f.channels, .rate = f.rate, .bits = f.bits}))));
        // The release at the end of each round makes slot 0 free again for the next format.
        ASSERT_EQ(slot, 0);
        EXPECT_EQ(std::string(device.samples[0].begin(), device.samples[0].end()), samples);
        bank.Release(slot);
    }
}

TEST_F(SoundBankTest, EveryBadFileGetsOneLineAndNoSlot) {
    ASSERT_EQ(LoadNew("kept.wav"), 0);  // a slot in use must come through every failure untouched
    // The RIFF size adds up "WAVE" (4), the JUNK chunk (8 + 18), the format chunk (8 + 16) and the
    // data chunk (8 + 4). substr(12) drops the RIFF header of the inner file. JUNK's zeros then
    // lie at byte 20, where a plain file has its format tag, hence the tag 0 in the expected
    // message.
    const std::string riffJunkFirst = "RIFF" + Le32(4 + 26 + 24 + 12) + "WAVE" + "JUNK" + Le32(18) +
                                      std::string(18, '\0') + MakeWav("abcd").substr(12);
    struct {
        const char* name;
        std::string bytes;  // empty: the file is not written at all
        std::string message;
    } cases[] = {
        {"missing.wav", "", "cannot be opened: No such file or directory"},
        {"text.wav", "just some text", "not a RIFF WAVE file"},
        {"mp3.wav", MakeWav("abcd", {.tag = 85}), "not PCM (format tag 85)"},
        {"junk.wav", riffJunkFirst, "not PCM (format tag 0)"},
        {"nodata.wav", MakeWav("abcd").substr(0, 36) + "LIST" + Le32(4) + "INFO", "no data chunk"},
        {"short.wav", MakeWav("abcdefgh").substr(0, 48), "data chunk cut short"},
        {"empty.wav", MakeWav(""), "data chunk is empty"},
    };
    // Two of the files are cut from good ones. The first 36 bytes end just before the data chunk,
    // so LIST stands in its place. 48 bytes are the 44 of the headers and only four of the eight
    // samples promised.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.bytes.empty() ? dir.path() + c.name : Put(c.name, c.bytes);
        EXPECT_EQ(ReasonOf(bank.Load(path)), c.message);
    }
    // Writing a file below it makes folder.wav a folder. It fails at the read and not at the open,
    // so its message differs from that of the missing file.
    dir.Write("folder.wav/x", "");
    EXPECT_EQ(ReasonOf(bank.Load(dir.path() + "folder.wav")), "cannot be read: Is a directory");

    // The only call is the create for kept.wav: the files were refused before the device was asked
    // for a buffer.
    EXPECT_EQ(device.calls, std::vector<std::string>{"create 0 4"});
    EXPECT_EQ(bank.PathOf(0), dir.path() + "kept.wav");
    for (uint16_t i = 1; i < 8; ++i)
        EXPECT_FALSE(bank.InUse(i));
}

TEST_F(SoundBankTest, ABufferTheDeviceRefusesLeavesTheSlotFree) {
    device.failCreate = true;
    std::string path = Put("a.wav", MakeWav("abcd"));
    EXPECT_EQ(ReasonOf(bank.Load(path)), "the sound device refused the buffer");
    EXPECT_FALSE(bank.InUse(0));
    device.failCreate = false;
    // The same file loads into slot 0 once the device agrees, so the refusal cost neither the slot
    // nor anything else.
    EXPECT_EQ(SlotOf(bank.Load(path)), 0);
}

TEST_F(SoundBankTest, LoopsOnlyForOne) {
    struct {
        int loop;
        const char* call;
        bool looping;
    } cases[] = {{0, "play 0 once", false}, {1, "play 0 loop", true}, {2, "play 0 once", false}};
    // Only the value 1 loops. A 2 plays once, so the loop argument is not a plain true or false.
    ASSERT_EQ(LoadNew("a.wav"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        // The create, and the play of the round before, are dropped so that one call is left to
        // compare.
        device.calls.clear();
        (void)bank.Play(0, c.loop);
        EXPECT_EQ(device.calls, std::vector<std::string>{c.call});
        EXPECT_TRUE(bank.IsPlaying(0));
        EXPECT_EQ(bank.IsLooping(0), c.looping);
    }
}

TEST_F(SoundBankTest, StopThenPlayGoesOnWithTheSameBuffer) {
    ASSERT_EQ(LoadNew("a.wav"), 0);
    (void)bank.Play(0, 1);
    bank.Stop(0);
    EXPECT_FALSE(bank.IsPlaying(0));
    EXPECT_TRUE(bank.InUse(0));
    (void)bank.Play(0, 1);
    EXPECT_TRUE(bank.IsPlaying(0));
    // There is one create for two plays: Stop keeps the buffer and the slot, and only Release
    // gives them up.
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"create 0 4", "play 0 loop", "stop 0", "play 0 loop"}));
}

TEST_F(SoundBankTest, APlayTheDeviceRefusesIsReported) {
    std::string path = Put("a.wav", MakeWav("abcd"));
    ASSERT_EQ(SlotOf(bank.Load(path)), 0);
    device.failPlay = true;
    VelResult<void> played = bank.Play(0, 1);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error().reason, "the sound device refused to play it");
    EXPECT_FALSE(bank.IsPlaying(0));
    // A refused play does not cost the sound its slot, so it can be tried again.
    EXPECT_TRUE(bank.InUse(0));
}

TEST_F(SoundBankTest, SlotsNotInUseAreLeftAlone) {
    ASSERT_EQ(LoadNew("a.wav"), 0);
    bank.Release(0);
    device.calls.clear();
    // The slots are one that was released, one never used, one just past the last (7), and the
    // value that stands for no slot.
    for (uint16_t slot : {uint16_t(0), uint16_t(3), uint16_t(8), kNoSoundSlot}) {
        // Playing a slot that holds nothing counts as success, so a caller is not given an error
        // for it.
        EXPECT_TRUE(bank.Play(slot, 1));
        bank.Stop(slot);
        bank.Release(slot);
        EXPECT_FALSE(bank.IsPlaying(slot));
        EXPECT_EQ(bank.PathOf(slot), "");
    }
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(SoundBankTest, AVolumeReachesTheDeviceWhenItChangesAndANewSoundStartsAtFull) {
    ASSERT_EQ(LoadNew("a.wav"), 0);
    device.calls.clear();
    bank.SetVolume(0, 100);  // where it starts: nothing to tell
    bank.SetVolume(0, 150);  // no louder than recorded
    bank.SetVolume(0, 35);
    bank.SetVolume(0, 35);
    // Volumes are held within 0 to 100: -5 becomes 0 and is sent as gain 0.00, while 150 above
    // became 100 and changed nothing. The second 35 is not sent again.
    bank.SetVolume(0, -5);
    bank.SetVolume(3, 50);  // not in use
    EXPECT_EQ(bank.VolumeOf(0), 0);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"gain 0 0.35", "gain 0 0.00"}));

    // The next sound in the slot starts at full, as the device's new buffer does.
    bank.Release(0);
    ASSERT_EQ(LoadNew("b.wav"), 0);
    EXPECT_EQ(bank.VolumeOf(0), 100);
    device.calls.clear();
    // Had the bank kept the 0 of the released sound, this call would look like no change and the
    // new sound would stay at full volume.
    bank.SetVolume(0, 0);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"gain 0 0.00"}));
}

TEST(SoundBankNoDevice, SetsNoSound) {
    CVelApp app;
    CSoundBank bank(app, nullptr);
    EXPECT_EQ(app.m_noSound, 1);
}

TEST(SoundRecorder, FollowsTheBank) {
    TempDir dir;
    dir.Write("a.wav", MakeWav("abcdef"));
    CVelApp app;
    CSoundRecorder recorder;
    CSoundBank bank(app, &recorder);
    ASSERT_EQ(SlotOf(bank.Load(dir.path() + "a.wav")), 0);
    EXPECT_TRUE(recorder.HasBuffer(0));
    EXPECT_EQ(recorder.SizeOf(0), 6u);
    EXPECT_FALSE(recorder.IsPlaying(0));
    (void)bank.Play(0, 1);
    EXPECT_TRUE(recorder.IsPlaying(0));
    EXPECT_TRUE(recorder.IsLooping(0));
    bank.Stop(0);
    EXPECT_FALSE(recorder.IsPlaying(0));
    (void)bank.Play(0, 0);
    EXPECT_FALSE(recorder.IsLooping(0));
    bank.SetVolume(0, 25);
    EXPECT_FLOAT_EQ(recorder.GainOf(0), 0.25f);
    bank.Release(0);
    EXPECT_FALSE(recorder.HasBuffer(0));
    // The recorder is asked directly here, because the bank reports success for a slot that is not
    // in use.
    EXPECT_FALSE(recorder.Play(0, false));  // a released buffer cannot be played
    ASSERT_EQ(SlotOf(bank.Load(dir.path() + "a.wav")), 0);
    // The gain of 0.25 set before the release does not carry over to the new buffer.
    EXPECT_FLOAT_EQ(recorder.GainOf(0), 1.0f);
}

}  // namespace
