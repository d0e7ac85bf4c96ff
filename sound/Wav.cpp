// The RIFF walk of a WAV file, done the way the game's files were always read: the first chunk of
// the RIFF body is the format chunk whatever it is called, 18 bytes of it are read even when the
// chunk is shorter (a plain 16-byte "fmt " chunk then lends two bytes of the next chunk's header),
// and only the format tag is looked at.
#include <cstring>

#include "sound/SoundBank.h"

namespace {

constexpr size_t kChunkHeader = 8;
constexpr size_t kFormatRead = 18;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IdIs(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The position after a chunk of `size` bytes whose data starts at `data`, with the pad byte that
// follows an odd-sized chunk. 64-bit so that a size near 4 GiB cannot wrap around.
uint64_t After(size_t data, uint32_t size) {
    return uint64_t(data) + size + (size & 1u);
}

VelError Fail(std::string text) {
    return VelError{std::move(text)};
}

}  // namespace

VelResult<WavData> ParseWav(const uint8_t* bytes, size_t size) {
    if (!bytes) size = 0;

    // Find the RIFF chunk of form "WAVE" among the chunks at the top of the file.
    size_t riffBody = 0;
    size_t riffEnd = 0;
    bool foundRiff = false;
    for (uint64_t pos = 0; pos + kChunkHeader <= size;) {
        const uint8_t* h = bytes + pos;
        uint32_t chunkSize = Le32(h + 4);
        size_t data = size_t(pos) + kChunkHeader;
        if (IdIs(h, "RIFF") && data + 4 <= size && IdIs(bytes + data, "WAVE")) {
            riffBody = data + 4;
            // A RIFF size that claims more than the file holds is taken as "to the end".
            uint64_t end = uint64_t(data) + chunkSize;
            riffEnd = end > size ? size : size_t(end);
            foundRiff = riffEnd >= riffBody;
            break;
        }
        pos = After(data, chunkSize);
    }
    if (!foundRiff) return Fail("not a RIFF WAVE file");

    if (riffBody + kChunkHeader > riffEnd) return Fail("no format chunk");
    uint32_t formatSize = Le32(bytes + riffBody + 4);
    size_t format = riffBody + kChunkHeader;
    if (format + kFormatRead > riffEnd) return Fail("format chunk shorter than 18 bytes");
    uint16_t tag = uint16_t(bytes[format] | bytes[format + 1] << 8);
    if (tag != 1) return Fail("not PCM (format tag " + std::to_string(tag) + ")");

    for (uint64_t pos = After(format, formatSize); pos + kChunkHeader <= riffEnd;) {
        const uint8_t* h = bytes + pos;
        uint32_t chunkSize = Le32(h + 4);
        size_t data = size_t(pos) + kChunkHeader;
        if (IdIs(h, "data")) {
            if (uint64_t(data) + chunkSize > size) return Fail("data chunk cut short");
            WavData wav;
            wav.dataOffset = data;
            wav.dataSize = chunkSize;
            wav.formatTag = tag;
            return wav;
        }
        pos = After(data, chunkSize);
    }
    return Fail("no data chunk");
}
