#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "sound/OpenAlDevice.h"

namespace {

ALint SourceInt(unsigned source, ALenum what) {
    ALint v = -1;
    alGetSourcei(source, what, &v);
    return v;
}

// The mixer runs on its own thread in real time; waits up to two seconds for `done`.
bool WaitFor(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(OpenAlDevice, PlaysPausesGoesOnAndReleases) {
    // No sound card is needed: OpenAL Soft's null backend mixes in real time without output.
    setenv("ALSOFT_DRIVERS", "null", 0);
    auto device = COpenAlDevice::Open();
    if (!device) {
        const char* drivers = std::getenv("ALSOFT_DRIVERS");
        GTEST_SKIP() << "OpenAL could not open a device (ALSOFT_DRIVERS="
                     << (drivers ? drivers : "unset") << "); nothing to test the device on";
    }
    const unsigned loopSource = device->SourceOf(0);
    ASSERT_NE(loopSource, 0u);

    // Two seconds of a square wave, so that no offset below wraps around.
    std::vector<uint8_t> samples(2 * 22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 50) % 2 ? 0xC0 : 0x40;
    ASSERT_TRUE(device->CreateBuffer(0, samples.data(), samples.size()));
    ALint buffer = SourceInt(loopSource, AL_BUFFER);
    ASSERT_NE(buffer, 0);
    ALint bits = 0, channels = 0, rate = 0, size = 0;
    alGetBufferi(ALuint(buffer), AL_SIZE, &size);
    alGetBufferi(ALuint(buffer), AL_BITS, &bits);
    alGetBufferi(ALuint(buffer), AL_CHANNELS, &channels);
    alGetBufferi(ALuint(buffer), AL_FREQUENCY, &rate);
    EXPECT_EQ(size, ALint(samples.size()));
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(SourceInt(loopSource, AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_FALSE(device->CreateBuffer(0, samples.data(), samples.size()));  // one buffer a slot

    ASSERT_TRUE(device->Play(0, true));
    EXPECT_EQ(SourceInt(loopSource, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(loopSource, AL_LOOPING), AL_TRUE);
    ASSERT_TRUE(WaitFor([&] { return SourceInt(loopSource, AL_SAMPLE_OFFSET) > 2000; }));

    ASSERT_TRUE(device->Stop(0));
    EXPECT_EQ(SourceInt(loopSource, AL_SOURCE_STATE), AL_PAUSED);
    ALint stoppedAt = SourceInt(loopSource, AL_SAMPLE_OFFSET);
    EXPECT_GT(stoppedAt, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(SourceInt(loopSource, AL_SAMPLE_OFFSET), stoppedAt);

    ASSERT_TRUE(device->Play(0, true));
    EXPECT_EQ(SourceInt(loopSource, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_GE(SourceInt(loopSource, AL_SAMPLE_OFFSET), stoppedAt);  // not rewound
    ASSERT_TRUE(
        WaitFor([&] { return SourceInt(loopSource, AL_SAMPLE_OFFSET) > stoppedAt + 1000; }));
    // Playing what already plays does not rewind it either.
    ALint before = SourceInt(loopSource, AL_SAMPLE_OFFSET);
    ASSERT_TRUE(device->Play(0, true));
    EXPECT_GE(SourceInt(loopSource, AL_SAMPLE_OFFSET), before);

    // A one-shot of a fifth of a second ends by itself and then starts again from the top.
    const unsigned clipSource = device->SourceOf(1);
    std::vector<uint8_t> clip(22050 / 5, 0xA0);
    ASSERT_TRUE(device->CreateBuffer(1, clip.data(), clip.size()));
    ASSERT_TRUE(device->Play(1, false));
    EXPECT_EQ(SourceInt(clipSource, AL_LOOPING), AL_FALSE);
    ASSERT_TRUE(WaitFor([&] { return SourceInt(clipSource, AL_SOURCE_STATE) == AL_STOPPED; }));
    ASSERT_TRUE(device->Stop(1));  // pausing an ended sound changes nothing
    ASSERT_TRUE(device->Play(1, false));
    EXPECT_EQ(SourceInt(clipSource, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_LT(SourceInt(clipSource, AL_SAMPLE_OFFSET), ALint(clip.size()) / 2);

    device->ReleaseBuffer(0);
    EXPECT_EQ(SourceInt(loopSource, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(loopSource, AL_BUFFER), 0);
    EXPECT_FALSE(alIsBuffer(ALuint(buffer)));
    EXPECT_FALSE(device->Play(0, true));
    EXPECT_FALSE(device->Stop(0));
    ASSERT_TRUE(device->CreateBuffer(0, clip.data(), clip.size()));  // the slot is free again
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(OpenAlDevice, MixesAtTheSoundsRateAndRestsWhileNothingPlays) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    auto device = COpenAlDevice::Open();
    if (!device) GTEST_SKIP() << "OpenAL could not open a device";
    EXPECT_EQ(device->MixRate(), 22050);
    if (!alcIsExtensionPresent(alcGetContextsDevice(alcGetCurrentContext()),
                               "ALC_SOFT_pause_device")) {
        GTEST_SKIP() << "this OpenAL cannot pause a device";
    }
    EXPECT_FALSE(device->Mixing());  // nothing plays yet

    std::vector<uint8_t> loop(2 * 22050, 0xC0);
    const unsigned loopSource = device->SourceOf(0);
    ASSERT_TRUE(device->CreateBuffer(0, loop.data(), loop.size()));
    ASSERT_TRUE(device->SetGain(0, 0.25f));
    ALfloat gain = 0;
    alGetSourcef(loopSource, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_FALSE(device->Mixing());  // a gain is no sound

    // A loop plays from the moment it is started, and on from where it stopped.
    ASSERT_TRUE(device->Play(0, true));
    EXPECT_TRUE(device->Mixing());
    ASSERT_TRUE(WaitFor([&] { return SourceInt(loopSource, AL_SAMPLE_OFFSET) > 2000; }));
    ASSERT_TRUE(device->Stop(0));
    EXPECT_FALSE(device->Mixing());
    const ALint stoppedAt = SourceInt(loopSource, AL_SAMPLE_OFFSET);
    ASSERT_TRUE(device->Play(0, true));
    EXPECT_TRUE(device->Mixing());
    EXPECT_GE(SourceInt(loopSource, AL_SAMPLE_OFFSET), stoppedAt);
    ASSERT_TRUE(
        WaitFor([&] { return SourceInt(loopSource, AL_SAMPLE_OFFSET) > stoppedAt + 1000; }));

    // A one-shot beside it ends by itself; the loop keeps the device mixing.
    std::vector<uint8_t> clip(22050 / 10, 0xA0);
    const unsigned clipSource = device->SourceOf(1);
    ASSERT_TRUE(device->CreateBuffer(1, clip.data(), clip.size()));
    ASSERT_TRUE(device->Play(1, false));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return SourceInt(clipSource, AL_SOURCE_STATE) == AL_STOPPED; }, 2000));
    QTest::qWait(200);
    EXPECT_TRUE(device->Mixing());

    // Alone, the device rests once it has ended, and the next play starts it from the top.
    device->ReleaseBuffer(0);
    EXPECT_FALSE(device->Mixing());
    ASSERT_TRUE(device->Play(1, false));
    EXPECT_TRUE(device->Mixing());
    EXPECT_EQ(SourceInt(clipSource, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !device->Mixing(); }, 2000));
    EXPECT_EQ(SourceInt(clipSource, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

}  // namespace
