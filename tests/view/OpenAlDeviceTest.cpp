#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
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

// The game opens its device on a thread of its own while the window system starts, and plays on
// the main one: the quiet check still runs there, and the device rests once a sound has ended.
TEST(OpenAlDevice, OpenedOnAnotherThreadItRestsAfterASoundPlayedHere) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    auto device = std::async(std::launch::async, [] { return COpenAlDevice::Open(); }).get();
    if (!device) GTEST_SKIP() << "OpenAL could not open a device";
    if (!alcIsExtensionPresent(alcGetContextsDevice(alcGetCurrentContext()),
                               "ALC_SOFT_pause_device")) {
        GTEST_SKIP() << "this OpenAL cannot pause a device";
    }
    std::vector<uint8_t> clip(22050 / 10, 0xA0);
    ASSERT_TRUE(device->CreateBuffer(0, clip.data(), clip.size()));
    ASSERT_TRUE(device->Play(0, false));
    EXPECT_TRUE(device->Mixing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !device->Mixing(); }, 2000));
}

// What the player hears, rendered through OpenAL's loopback device with the attributes the
// player's context is made with: `sources` mono 8-bit sounds started together, `frames` stereo
// float frames. With `limiter`, the context has OpenAL's output limiter instead (as before).
std::vector<float> Render(const std::vector<uint8_t>& sound, int sources, int frames,
                          bool limiter = false) {
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<float> out;
    ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
    if (!device || !render) return out;
    std::vector<int> attributes = COpenAlDevice::ContextAttributes(device);
    attributes.pop_back();  // the closing 0
    for (size_t i = 0; i + 1 < attributes.size(); i += 2) {
        if (attributes[i] == ALC_OUTPUT_LIMITER_SOFT && limiter) attributes[i + 1] = ALC_TRUE;
    }
    attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                         ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, 0});
    ALCcontext* previous = alcGetCurrentContext();
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (context && alcMakeContextCurrent(context)) {
        ALuint buffer = 0, source[2] = {};
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO8, sound.data(), ALsizei(sound.size()), 22050);
        alGenSources(sources, source);
        for (int i = 0; i < sources; ++i)
            alSourcei(source[i], AL_BUFFER, ALint(buffer));
        alSourcePlayv(sources, source);
        out.resize(size_t(frames) * 2);
        render(device, out.data(), frames);
        if (alGetError() != AL_NO_ERROR) out.clear();
        alDeleteSources(sources, source);
        alDeleteBuffers(1, &buffer);
    }
    alcMakeContextCurrent(previous);
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return out;
}

TEST(OpenAlDevice, OneSoundComesOutAsTheLimiterLetItAndTwoAddUpPastFullScale) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        GTEST_SKIP() << "this OpenAL has no loopback device to render on";
    // The loudest a sound of the game can be: 8-bit samples from 0 to 255, square and
    // sawtooth, 0.4 s.
    std::vector<uint8_t> sound(8820);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = i < 4410 ? ((i / 50) % 2 ? 0xFF : 0x00) : uint8_t(i * 7);
    const int frames = 11025;
    const std::vector<float> one = Render(sound, 1, frames);
    const std::vector<float> limited = Render(sound, 1, frames, true);
    ASSERT_EQ(one.size(), size_t(frames) * 2);
    ASSERT_EQ(limited.size(), one.size());

    // Through the limiter the same samples came out later by its look-ahead (at most a few
    // milliseconds), and otherwise bit for bit the same.
    const auto heard = [](const std::vector<float>& v) {
        return size_t(std::find_if(v.begin(), v.end(), [](float s) { return s != 0; }) - v.begin());
    };
    const size_t start = heard(one), delayed = heard(limited);
    ASSERT_EQ(start, 0u);
    ASSERT_GE(delayed, start);
    ASSERT_LE(delayed, size_t(2 * 22050 / 100));  // 10 ms of stereo frames
    ASSERT_EQ(delayed % 2, 0u);
    const float* late = limited.data() + delayed;
    size_t differing = 0;
    for (size_t i = 0; i + delayed < limited.size(); ++i)
        differing += std::memcmp(&one[i], &late[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
    float peak = 0;
    for (float s : one)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.5f);
    EXPECT_LE(peak, 1.0f);

    // Two together are their sum, past full scale where it goes there: the device's conversion
    // clips it, as a plain mixer does, where the limiter would have pressed it down.
    const std::vector<float> two = Render(sound, 2, frames);
    ASSERT_EQ(two.size(), one.size());
    EXPECT_GT(2 * peak, 1.0f);
    for (size_t i = 0; i < one.size(); ++i) {
        if (two[i] != 2 * one[i]) {
            ADD_FAILURE() << "sample " << i << ": " << two[i] << ", not twice " << one[i];
            break;
        }
    }
}

}  // namespace
