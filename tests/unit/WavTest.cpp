/*
 * Checks ParseWav against WAV files assembled byte by byte. Small builders nest into each other: a
 * chunk body goes into Chunk, chunks are joined and wrapped by Riff, and Parse hands the bytes to
 * the parser and flattens its answer into a Result. One test runs a table of whole files, good and
 * malformed, and compares either the place of the samples or the exact refusal text. The other
 * cuts a good file at each length to show that missing bytes are noticed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/SoundBank.h"
#include "tests/support/Bytes.h"

namespace {

// A chunk with its pad byte; `declared` overrides the size written in its header.
std::string Chunk(const std::string& id, const std::string& body, int64_t declared = -1) {
    std::string c = id + Le32(uint32_t(declared < 0 ? body.size() : declared)) + body;
    // The pad follows the real body length, not the declared one, and is not counted in the
    // header's size.
    if (body.size() % 2) c += '\0';
    return c;
}

std::string Riff(const std::string& body) {
    // The RIFF size covers the four bytes of "WAVE" plus the body, but not the first eight bytes.
    return "RIFF" + Le32(uint32_t(4 + body.size())) + "WAVE" + body;
}

std::string FmtBody(unsigned tag) {
    // These fields make 16 bytes: mono, 22050 Hz, 22050 bytes per second, one byte per frame, 8
    // bits per sample.
    return Le16(tag) + Le16(1) + Le32(22050) + Le32(22050) + Le16(1) + Le16(8);
}
std::string Fmt(unsigned tag = 1) {
    return Chunk("fmt ", FmtBody(tag));
}

const std::string kSamples = "\x80\x90\xA0\xB0\xC0";  // odd on purpose: the chunk gets a pad byte

struct Result {
    bool ok;
    WavData wav;
    std::string error;
};

// Parses a copy of exactly the given size, so that a read past its end is a real overrun.
Result Parse(const std::string& file) {
    std::vector<uint8_t> bytes(file.begin(), file.end());
    Result r{};
    VelResult<WavData> parsed = ParseWav(bytes.data(), bytes.size());
    r.ok = bool(parsed);
    if (parsed)
        r.wav = parsed.value();
    else
        r.error = parsed.error().reason;
    return r;
}

struct WavCase {
    const char* name;
    std::string file;
    size_t dataOffset;  // 0: the file is refused with `error`
    std::string error;
};

TEST(ParseWav, FindsTheSamplesOrSaysWhatIsWrong) {
    const std::string data = Chunk("data", kSamples);
    // Offsets add up from the front: 12 bytes of RIFF header, 8 + 16 for fmt and 8 for the data
    // header give 44. An 18-byte fmt, or a 17-byte one with its pad, gives 46. A size of
    // 0xFFFFFFFF plus its pad byte would wrap to zero in 32-bit arithmetic.
    const WavCase cases[] = {
        {"plain 16-byte fmt", Riff(Fmt() + data), 44, ""},
        {"18-byte fmt", Riff(Chunk("fmt ", FmtBody(1) + Le16(0)) + data), 46, ""},
        {"odd-sized fmt is padded", Riff(Chunk("fmt ", FmtBody(1) + "x") + data), 46, ""},
        {"LIST and fact skipped",
         Riff(Fmt() + Chunk("LIST", "INFOabcd") + Chunk("fact", Le32(5)) + data), 44 + 16 + 12, ""},
        {"odd-sized LIST is padded", Riff(Fmt() + Chunk("LIST", "INFOabc") + data), 44 + 16, ""},
        {"first chunk taken as fmt whatever its name",
         Riff(Chunk("JUNK", Le16(1) + std::string(16, 'j')) + data), 46, ""},
        {"RIFF size beyond the file", "RIFF" + Le32(0xFFFFFFF0) + "WAVE" + Fmt() + data, 44, ""},
        {"odd data at the very end without its pad", Riff(Fmt() + "data" + Le32(5) + kSamples), 44,
         ""},

        {"empty file", "", 0, "not a RIFF WAVE file"},
        {"big-endian RIFX", "RIFX" + Riff(Fmt() + data).substr(4), 0, "not a RIFF WAVE file"},
        {"RIFF of another form", Riff(Fmt() + data).replace(8, 4, "AVI "), 0,
         "not a RIFF WAVE file"},
        {"nothing in the RIFF", Riff(""), 0, "no format chunk"},
        {"16-byte fmt and nothing after it", Riff(Fmt()), 0, "format chunk shorter than 18 bytes"},
        {"first chunk is not fmt", Riff(Chunk("JUNK", std::string(18, '\0')) + Fmt() + data), 0,
         "not PCM (format tag 0)"},
        {"MPEG layer 3", Riff(Fmt(85) + data), 0, "not PCM (format tag 85)"},
        {"extensible", Riff(Fmt(0xFFFE) + data), 0, "not PCM (format tag 65534)"},
        {"no data chunk", Riff(Fmt() + Chunk("LIST", "INFO")), 0, "no data chunk"},
        {"chunk size near 4 GiB", Riff(Fmt() + Chunk("LIST", "INFO", 0xFFFFFFFF) + data), 0,
         "no data chunk"},
        {"fmt size near 4 GiB", Riff(Chunk("fmt ", FmtBody(1), 0xFFFFFFFF) + data), 0,
         "no data chunk"},
        {"data cut short", Riff(Fmt() + "data" + Le32(100) + kSamples), 0, "data chunk cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Parse(c.file);
        // Zero can mark a refusal because samples can never start at offset 0, where the RIFF
        // header stands.
        if (c.dataOffset) {
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.wav.dataOffset, c.dataOffset);
            EXPECT_EQ(r.wav.dataSize, kSamples.size());
            EXPECT_EQ(r.wav.formatTag, 1);
            EXPECT_EQ(c.file.substr(r.wav.dataOffset, r.wav.dataSize), kSamples);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.error);
        }
    }
}

TEST(ParseWav, EveryTruncationIsRefused) {
    const std::string file = Riff(Fmt() + Chunk("LIST", "INFOabc") + Chunk("data", kSamples));
    // Without the final pad byte the samples are all there; one byte less and they are not.
    for (size_t n = 0; n + 1 < file.size(); ++n) {
        SCOPED_TRACE(n);
        Result r = Parse(file.substr(0, n));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_TRUE(Parse(file.substr(0, file.size() - 1)).ok);
}

}  // namespace
