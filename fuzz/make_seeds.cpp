// Writes a small seed corpus for every fuzz target: well-formed scripts with input, pictures,
// WAV files and save files, each also a little broken. Usage: fuzz-seeds DIR (writes DIR/script,
// DIR/picture, DIR/wav and DIR/save).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Sjis.h"
#include "fuzz/FuzzCommon.h"
#include "tests/support/Bytes.h"
#include "tests/support/Fakes.h"

namespace {

namespace fs = std::filesystem;

// Numbers start at 0 in each folder, so the same n in two folders makes two separate files.
// Writing truncates, so a second run replaces its seeds instead of adding to them. The folder must
// exist already; main makes it.
void Put(const fs::path& dir, int n, const std::string& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "seed-%02d", n);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// ---- scripts ----

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Event kinds, in the order the script target numbers them.
enum : uint8_t {
    // The values run from 0 to 10 by position and go into the seed files as raw bytes. A kind put
    // in the middle would change the meaning of every pair after it.
    kClick,
    kViewClick,
    kTick,
    kTicks,
    kCtrlDown,
    kCtrlUp,
    kAnswer,
    kCommand,
    kPaint,
    kHover,
    kRightButton,
};

// Layout: one byte for `plain`, the script in Shift-JIS, two bytes for each event, then the number
// of events. With the count last, the script needs no length or end mark: the 30 events of `play`
// take the 60 bytes before the final byte.
std::string ScriptInput(bool plain, const std::string& utf8Script,
                        const std::vector<std::pair<uint8_t, uint8_t>>& events) {
    std::string s(1, char(plain ? 1 : 0));
    s += Sjis(utf8Script);
    for (auto [kind, arg] : events) {
        s += char(kind);
        s += char(arg);
    }
    // The count has one byte, so a list must stay within 255 events.
    s += char(events.size());
    return s;
}

void ScriptSeeds(const fs::path& dir) {
    const std::string scripts[] = {
        // Text, waits, choices, conditions, a switch, jumps, marks, progress, save, load, end.
        "I{M1}\n"
        "P\"最初の行\"W0P\"two\"W10\n"
        "C\"first\"{+10 J1}C\"second\"{-10 J2}\n"
        "S1 I{G\"BG01.BMP\"}<10 5{P\"low\"W0}{P\"high\"W0}J2\n"
        "S2 I{V\"BG02.BMP\"}F10 3{P\"a\"}{P\"b\"}{P\"c\"}W0 K E0 U0 L0 X\n",
        // Pictures and sounds, characters at the edges.
        "I{G\"BG01.BMP\"A\"LOOP.WAV\"}\n"
        "H0 100 40\"CH01.BMP\"D0 1 1 H1 520 360\"CH02.bmp\"=1001 1 W0\n"
        "T\"clip.wav\"P\"clip\"B\"clip.wav\"W3 R0 V\"BG02.BMP\"W0\n"
        "H2 600 450\"CH02.bmp\"D2 1 1 =802 3 W0 M0 P\"end\"W0 J3\n"
        "S3 I{R0}D0 0 0 D1 0 1 P\"three\"W0 X\n",
        // Broken: a jump to a scene without a label, an unclosed quote, an unclosed brace.
        "I{}P\"x\"W0 J7\n",
        "I{}P\"never closed W0\n",
        "I{<1 1{P\"y\"}W0 J0\n",
        // Deep nesting and scenes that jump at each other.
        "I{}" + Repeat("<0 1{", 300) + "W0",
        "S1 I{}J2 S2 I{}J1\nI{}J1\n",
        // A missing picture and a sound that is not there.
        "I{G\"NONE.BMP\"}W0\n",
        "I{A\"nothing.wav\"B\"../x.wav\"}P\"a\"W0 X\n",
    };
    // One list serves all the scripts, so its clicks and answers are not matched to what any
    // single script asks for.
    const std::vector<std::pair<uint8_t, uint8_t>> play = {
        {kPaint, 0},    {kClick, 0},       {kTicks, 31}, {kViewClick, 0},   {kPaint, 0},
        {kAnswer, 1},   {kAnswer, 8},      {kAnswer, 9}, {kViewClick, 1},   {kTicks, 20},
        {kCtrlDown, 1}, {kTicks, 31},      {kCtrlUp, 0}, {kClick, 1},       {kAnswer, 0},
        {kAnswer, 8},   {kCommand, 1},     {kAnswer, 2}, {kAnswer, 8},      {kCommand, 2},
        {kCommand, 5},  {kCommand, 6},     {kPaint, 1},  {kCommand, 0},     {kTick, 0},
        {kHover, 1},    {kRightButton, 0}, {kPaint, 0},  {kRightButton, 0}, {kPaint, 0},
    };
    int n = 0;
    for (const std::string& script : scripts) {
        // Each script gives two files: the even number has the long list and a first byte of 0,
        // the odd one a short list and a first byte of 1.
        Put(dir, n++, ScriptInput(false, script, play));
        Put(dir, n++, ScriptInput(true, script, {{kClick, 0}, {kTicks, 12}, {kClick, 2}}));
    }
}

// ---- pictures ----

std::string PictureHeader(uint8_t flags, uint32_t offset, int x, int y, const std::string& name) {
    // The fields must keep the order and widths in which the picture target reads them. They take
    // 64 bytes up to and including the name length, so with "PIC.BMP" the archive starts at byte
    // 71.
    std::string h(1, char(flags));
    h += Le32(offset);
    // The place asked for, the same moved far left, the same moved down, and one just past the top
    // left corner. For 6, 352 that gives -694, 352 and 6, 812, both off a 640 by 480 screen.
    const int spots[4][2] = {{x, y}, {x - 700, y}, {x, y + 460}, {-8, -8}};
    for (const auto& spot : spots) {
        // The target takes a leading 0xFF as a raw 32-bit coordinate; any other byte means a
        // 16-bit value to divide by 32. So 352 is stored as 11264 and read back as 352. Only -1024
        // to 1023 fits.
        h += char(0) + Le16(uint16_t(int16_t(spot[0] * 32)));
        h += char(0) + Le16(uint16_t(int16_t(spot[1] * 32)));
        h += char(spot[0] % 2 ? 3 : 16);
    }
    h += char(1);  // interlace step
    h += Le32(9);  // tick
    h += char(2);  // small-character sequence
    // Two boxes of four values: the target gives the first to DimBox and the second to
    // HighlightBox.
    const int boxes[8] = {50, 354, 544, 94, 98, 354, 448, 31};
    for (int v : boxes)
        h += char(0) + Le16(uint16_t(int16_t(v * 32)));
    // The target takes this length modulo 16, so a name must stay within 15 bytes. One of 16 would
    // read as empty and its bytes would become the start of the archive.
    h += char(name.size());
    h += name;
    return h;
}

unsigned Pattern(int x, int y) {
    // Pixels are 0 wherever x + y divides by 3, so zero and coloured pixels alternate closely in
    // every row. The mask keeps 24 bits, which x = 256 would already exceed.
    return (x + y) % 3 == 0 ? 0 : unsigned(x * 0x010203 + y * 0x030201) & 0xFFFFFF;
}

void PictureSeeds(const fs::path& dir) {
    // 36 by 1044 is the one size the target accepts for a loaded small-character sheet.
    const std::string chibi = MakeBmp(36, 1044, Pattern);
    const std::string small = MakeBmp(8, 4, Pattern);
    const std::string odd = MakeBmp(5, 3, Pattern);  // rows with padding: refused
    std::string screen = MakeBmp(640, 480, Pattern);
    // The target's 1 MiB holds 256 copies of these 4096 bytes, more than the 921654 a 640 by 480
    // picture needs. This works only with the low flag bit set, as in its row below.
    screen.resize(4096);  // grown back to a whole picture by the target's padding
    std::string eightBit = MakeBmp(8, 8, Pattern);
    // Byte 28 is the low byte of the bit count in a BMP header. The pixels stay as they were, so
    // only the header claims 8 bits.
    eightBit[28] = 8;
    std::string shortSize = small;
    shortSize[2] = 20;  // size field below the two headers
    struct Seed {
        uint8_t flags;
        uint32_t offset;
        int x, y;
        std::string name, archive;
    };
    // The second row's offset skips the small picture to reach the sheet behind it, and the offset
    // of 3 points inside a header. The names matter only when the target loads through its table.
    const Seed seeds[] = {
        {0, 0, 6, 352, "PIC.BMP", chibi},
        {0, uint32_t(small.size()), 100, 100, "pic.bmp", small + chibi},
        {0, 0, 636, 478, Sjis("ちび.bmp"), small},
        {0, 0, 10, 10, "PIC.BMP", odd},
        {1, 0, 0, 0, "PIC.BMP", screen},
        {0, 0, 0, 0, "PIC.BMP", eightBit},
        {0, 3, 0, 0, "ＰＩＣ.BMP", small},
        {0, 0, 0, 0, "PIC.BMP", shortSize},
    };
    // Each asked for in each of the target's four ways (bits 2 and 3 of the first byte).
    int n = 0;
    for (unsigned way = 0; way < 4; ++way) {
        for (const Seed& s : seeds) {
            // Ways 0 to 2 pick a shape and 3 the lookup by name. The flag of 1 survives beside
            // them: 1 with way 3 gives 13.
            const uint8_t flags = uint8_t(s.flags | way << 2);
            Put(dir, n++, PictureHeader(flags, s.offset, s.x, s.y, s.name) + s.archive);
        }
    }
}

// ---- WAV files ----

std::string Chunk(const std::string& id, const std::string& body) {
    // The size field leaves out the padding byte, as RIFF asks: 33 bytes of samples are announced
    // as 33 and take 34.
    std::string c = id + Le32(uint32_t(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}

std::string Format(uint16_t tag, uint16_t channels, uint16_t bits, size_t size = 16) {
    std::string f = Le16(tag) + Le16(channels) + Le32(22050) + Le32(22050 * channels * bits / 8) +
                    Le16(uint16_t(channels * bits / 8)) + Le16(bits);
    // A size of 18 adds two zero bytes, the empty extension length that some format chunks carry.
    f.resize(size, '\0');
    return f;
}

void WavSeeds(const fs::path& dir) {
    std::string samples;
    // An odd number of samples, so that the data chunk needs its padding byte.
    for (int i = 0; i < 33; ++i)
        samples += char(0x80 + i);
    int n = 0;
    auto riff = [](const std::string& body) { return Chunk("RIFF", "WAVE" + body); };
    Put(dir, n++, FuzzWav(64, 0x80));
    Put(dir, n++, MakeWav(samples));
    // Other chunks stand between format and data, and 33 bytes are no whole number of 4-byte
    // stereo frames.
    Put(dir, n++,
        riff(Chunk("fmt ", Format(1, 2, 16, 18)) + Chunk("LIST", "INFOabcd") +
             Chunk("fact", Le32(33)) + Chunk("data", samples)));
    Put(dir, n++, MakeWav(samples, {.tag = 3, .bits = 32}));
    // No format chunk at all, though the JUNK body begins like one, with a tag of 1.
    Put(dir, n++, riff(Chunk("JUNK", Le16(1) + std::string(20, '\0')) + Chunk("data", samples)));
    Put(dir, n++, riff(Chunk("fmt ", Format(1, 1, 8))));
    std::string cut = MakeWav(samples);
    // The sizes in the headers still promise the 10 bytes cut off here.
    cut.resize(cut.size() - 10);
    Put(dir, n++, cut);
    Put(dir, n++, Chunk("LIST", "xxxx") + MakeWav(samples));
}

// ---- save files ----

void SaveSeeds(const fs::path& dir) {
    int n = 0;
    std::string empty(kSaveSize, '\0');
    Put(dir, n++, empty);

    std::string used = empty;
    const CSaveImage image = SaveImageOf(used);
    // Scene 256 needs the high byte: it is stored as low 0, high 1.
    const int scenes[kSaveSlots] = {0, 1, 2, 5, 3, 256, 1, 0};
    for (int k = 0; k < kSaveSlots; ++k) {
        // Slot 6 is marked 0 although its block is filled in below, and slot 7 has a mark that is
        // neither 0 nor 1.
        used[k] = char(k == 6 ? 0 : (k == 7 ? 0xFF : 1));
        uint8_t* b = image.Slot(k);
        b[VelVar::kMonth] = uint8_t(k + 1);
        b[VelVar::kDay] = uint8_t(10 + k);
        b[VelVar::kSceneLow] = uint8_t(scenes[k] & 0xFF);
        b[VelVar::kSceneHigh] = uint8_t(scenes[k] >> 8);
        b[VelVar::kShownFirst + k] = 1;
        b[10] = uint8_t(k * 3);
    }
    for (int i = VelVar::kMarksFirst; i <= VelVar::kMarksLast; i += 3)
        image.Slot(0)[i] = 0x5A;
    Put(dir, n++, used);
    Put(dir, n++, used.substr(0, 100));
    // Ends partway, 500 bytes after the header and three whole blocks.
    Put(dir, n++, used.substr(0, kSaveHeader + 3 * kSaveBlock + 500));
    Put(dir, n++, used + std::string("tail bytes kept after the image"));
    Put(dir, n++, std::string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    // Each name is both the subfolder and the target whose input layout the function follows.
    const struct {
        const char* name;
        void (*make)(const fs::path&);
    } targets[] = {
        {"script", ScriptSeeds}, {"picture", PictureSeeds}, {"wav", WavSeeds}, {"save", SaveSeeds}};
    for (const auto& t : targets) {
        const fs::path dir = root / t.name;
        std::error_code ec;
        fs::create_directories(dir, ec);
        // The error code is tested, not the return value, which is also false when the folder
        // already exists. A failure stops the run but keeps the seeds already written.
        if (ec) {
            std::fprintf(stderr, "fuzz-seeds: %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
        t.make(dir);
    }
    return 0;
}
