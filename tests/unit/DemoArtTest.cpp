// The demo's generated pictures and sounds, read back the way the game reads them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "demo/art/DemoArt.h"
#include "engine/Sjis.h"
#include "gfx/Dib.h"
#include "sound/SoundBank.h"
#include "tests/support/Bytes.h"
#include "tests/support/Fakes.h"

namespace {

const std::string kGenerator = VEL_DEMO_ART;
const std::string kBuilt = VEL_DEMO_ART_OUT;
const char* const kSounds[] = {"BGM01.WAV", "BGM02.WAV", "SE01.WAV",
                               "SE02.WAV",  "SE03.WAV",  "SE04.WAV"};

int RunGenerator(const std::string& dir) {
    std::string cmd = "'" + kGenerator + "' '" + dir + "' >'" + dir + "run.out' 2>&1";
    int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> ListedPictures() {
    std::filesystem::path list =
        std::filesystem::path(__FILE__).parent_path() / "../../demo/pictures.txt";
    std::ifstream in(list);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

bool IsBlack(const uint8_t* p) {
    return (p[0] | p[1] | p[2]) == 0;
}

// The set the build drew, which the demo's archive is packed from. Most tests read it; one runs the
// generator again and compares.
class DemoArtTest : public ::testing::Test {
  protected:
    static std::string Path(const std::string& name) { return kBuilt + name; }
    static std::string Read(const std::string& name) { return ReadFileBytes(Path(name)); }

    // Loads a generated picture the way the game does, from an "archive" holding it alone.
    static std::unique_ptr<CDib> Load(const std::string& name, DibShape shape) {
        auto dib = std::make_unique<CDib>();
        EXPECT_TRUE(dib->LoadAt(Path(name), 0, Sjis(name), shape)) << name;
        return dib;
    }
    // Pixel (x, y), y from the top, of a loaded picture.
    static const uint8_t* Pixel(const CDib& dib, int x, int y) {
        return dib.m_pBits + (size_t(dib.Height() - 1 - y) * dib.Width() + x) * 3;
    }
};

TEST_F(DemoArtTest, WritesEveryListedPictureAndSoundAndTheStampLast) {
    std::vector<std::string> names = ListedPictures();
    ASSERT_EQ(names.size(), 15u);
    for (const char* s : kSounds)
        names.push_back(s);
    const auto stampTime = std::filesystem::last_write_time(Path("art.stamp"));
    for (const std::string& name : names) {
        ASSERT_TRUE(std::filesystem::exists(Path(name))) << name;
        EXPECT_LE(std::filesystem::last_write_time(Path(name)), stampTime) << name;
    }
}

TEST_F(DemoArtTest, PicturesHaveTheShapesTheGameNeeds) {
    struct Case {
        const char* name;
        DibShape shape;
        int w, h;  // 0: any width that is a multiple of 4 up to 400, any height up to 480
    };
    const Case cases[] = {
        {"BG01.BMP", DibShape::Screen, 640, 480},
        {"BG02.BMP", DibShape::Screen, 640, 480},
        {"BG03.BMP", DibShape::Screen, 640, 480},
        {"BG04.BMP", DibShape::Screen, 640, 480},
        {"BG05.BMP", DibShape::Screen, 640, 480},
        {"BG06.BMP", DibShape::Screen, 640, 480},
        {"CH01.BMP", DibShape::Keyed, 0, 0},
        {"CH02.BMP", DibShape::Keyed, 0, 0},
        {"CH03.BMP", DibShape::Keyed, 0, 0},
        {"CH04.BMP", DibShape::Keyed, 0, 0},
        {"CH05.BMP", DibShape::Keyed, 0, 0},
        {"CH06.BMP", DibShape::Keyed, 0, 0},
        // The text window covers the dimmed box (columns 48..591, lines 353..446) and its edge.
        {"テキストウィンドウ.BMP", DibShape::Keyed, 544, 96},
        {"選択ウィンドウ.BMP", DibShape::Keyed, 448, 32},
        {"ちび.BMP", DibShape::Chibi, 36, 1044},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Read(c.name);
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(GetLe32(file, 2), file.size());  // the size field is the whole file
        EXPECT_EQ(GetLe32(file, 10), 54u);         // no colour table
        auto dib = Load(c.name, c.shape);
        ASSERT_EQ(dib->m_bLoaded, 1);
        EXPECT_EQ(dib->BitCount(), 24);
        EXPECT_EQ(dib->SizeImage(), uint32_t(dib->Width()) * dib->Height() * 3);
        if (c.w) {
            EXPECT_EQ(dib->Width(), c.w);
            EXPECT_EQ(dib->Height(), c.h);
        } else {
            EXPECT_EQ(dib->Width() % 4, 0);
            EXPECT_LE(dib->Width(), 400);
            EXPECT_LE(dib->Height(), 480);
        }
    }
}

TEST_F(DemoArtTest, CharactersStandOnTransparentBlackAndDiffer) {
    std::set<std::string> distinct;
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "CH0" + std::to_string(n) + ".BMP";
        SCOPED_TRACE(name);
        auto dib = Load(name, DibShape::Keyed);
        ASSERT_EQ(dib->m_bLoaded, 1);
        const int w = dib->Width(), h = dib->Height();
        EXPECT_TRUE(IsBlack(Pixel(*dib, 0, 0)));
        EXPECT_TRUE(IsBlack(Pixel(*dib, w - 1, 0)));
        size_t figure = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                figure += !IsBlack(Pixel(*dib, x, y));
        // A figure, not a speck and not a filled rectangle.
        EXPECT_GT(figure, size_t(w) * h / 5);
        EXPECT_LT(figure, size_t(w) * h * 4 / 5);
        distinct.insert(std::string(reinterpret_cast<const char*>(dib->m_pBits), dib->SizeImage()));
    }
    EXPECT_EQ(distinct.size(), 6u);
}

TEST_F(DemoArtTest, WindowFramesAreBordersAroundTransparentInsides) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;  // inside that must stay black, so the dimmed box shows through
    };
    // The text lines run from (54, 358) on screen, that is (6, 6) in the picture.
    const Case cases[] = {{"テキストウィンドウ.BMP", 6, 6, 500, 84},
                          {"選択ウィンドウ.BMP", 6, 5, 420, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dib = Load(c.name, DibShape::Keyed);
        ASSERT_EQ(dib->m_bLoaded, 1);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x)
                ASSERT_TRUE(IsBlack(Pixel(*dib, x, y))) << x << "," << y;
        // The border runs along all four edges.
        const int w = dib->Width(), h = dib->Height();
        EXPECT_FALSE(IsBlack(Pixel(*dib, w / 2, 1)));
        EXPECT_FALSE(IsBlack(Pixel(*dib, w / 2, h - 2)));
        EXPECT_FALSE(IsBlack(Pixel(*dib, 1, h / 2)));
        EXPECT_FALSE(IsBlack(Pixel(*dib, w - 2, h / 2)));
    }
}

TEST_F(DemoArtTest, EverySmallCharacterSequenceMoves) {
    auto dib = Load("ちび.BMP", DibShape::Chibi);
    ASSERT_EQ(dib->m_bLoaded, 1);
    // Cell c as the game reads it: 3888 bytes from (28 - c) x 3888, bottom row first.
    auto cell = [&](int c) {
        return std::string(reinterpret_cast<const char*>(dib->m_pBits) + (28 - c) * 3888, 3888);
    };
    for (int c = 0; c < 29; ++c) {
        std::string px = cell(c);
        size_t drawn = 0;
        for (size_t i = 0; i < px.size(); i += 3)
            drawn += (px[i] | px[i + 1] | px[i + 2]) != 0;
        EXPECT_GT(drawn, 200u) << "cell " << c;
    }
    for (int s = 0; s < 7; ++s)
        for (int k = 1; k < g_chibiCellCount[s]; ++k)
            EXPECT_NE(cell(g_chibiFirstCell[s] + k), cell(g_chibiFirstCell[s] + k - 1))
                << "sequence " << s << " cell " << k;
}

TEST_F(DemoArtTest, SoundsArePcmMono8Bit22050AndTheTunesLoopCleanly) {
    size_t total = 0;
    for (const char* name : kSounds) {
        SCOPED_TRACE(name);
        const std::string file = Read(name);
        total += file.size();
        VelResult<WavData> parsed =
            ParseWav(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        ASSERT_TRUE(parsed) << parsed.error().reason;
        const WavData& wav = parsed.value();
        EXPECT_EQ(wav.formatTag, 1);
        EXPECT_EQ(file.compare(12, 4, "fmt "), 0);
        EXPECT_EQ(uint8_t(file[22]), 1);       // one channel
        EXPECT_EQ(GetLe32(file, 24), 22050u);  // samples a second
        EXPECT_EQ(uint8_t(file[34]), 8);       // bits a sample
        const uint8_t* s = reinterpret_cast<const uint8_t*>(file.data()) + wav.dataOffset;
        const size_t n = wav.dataSize;
        const bool tune = std::string(name).rfind("BGM", 0) == 0;
        if (tune) {
            EXPECT_GE(n, 8u * 22050);
            EXPECT_LE(n, 16u * 22050);
            // Played in a loop, the last sample runs into the first without a click.
            EXPECT_LE(std::abs(int(s[n - 1]) - int(s[0])), 6);
        } else {
            EXPECT_LT(n, 3u * 22050);
            EXPECT_LE(std::abs(int(s[n - 1]) - 128), 2);  // ends in silence
        }
    }
    EXPECT_LT(total, 3u * 1024 * 1024);
}

TEST_F(DemoArtTest, EveryRunWritesTheSameBytes) {
    TempDir again;
    ASSERT_EQ(RunGenerator(again.path()), 0) << again.Read("run.out");
    size_t compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(again.path())) {
        const std::string name = e.path().filename().string();
        if (name == "run.out") continue;
        EXPECT_TRUE(Read(name) == again.Read(name)) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 22u);  // 15 pictures, 6 sounds, the stamp
}

// The icon at each size of the icon theme: a lantern standing clear of its square's edges on a
// transparent ground, lit from within, its edges smoothed by partial cover.
TEST(DemoIcon, ALanternOnATransparentGroundAtEverySize) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> rgba = art::DrawIcon(size);
        ASSERT_EQ(rgba.size(), size_t(size) * size * 4);
        auto at = [&](int x, int y) { return &rgba[(size_t(y) * size + x) * 4]; };
        int clearEdge = 0, partial = 0;
        for (int i = 0; i < size; ++i) {
            // The left and right columns, and the bottom row, hold nothing.
            clearEdge += at(0, i)[3] == 0 && at(size - 1, i)[3] == 0 && at(i, size - 1)[3] == 0;
        }
        for (size_t i = 3; i < rgba.size(); i += 4) {
            partial += rgba[i] > 0 && rgba[i] < 255;
            if (rgba[i] == 0) {
                EXPECT_EQ(rgba[i - 3] | rgba[i - 2] | rgba[i - 1], 0) << "pixel " << i / 4;
            }
        }
        EXPECT_EQ(clearEdge, size);
        EXPECT_GT(partial, size);
        // The paper is opaque, bright where the light is, red towards its sides.
        const uint8_t* middle = at(size / 2, size * 54 / 100);
        const uint8_t* side = at(size * 35 / 100, size * 54 / 100);
        EXPECT_EQ(middle[3], 255);
        EXPECT_GT(middle[0] + middle[1] + middle[2], 3 * 200);
        EXPECT_EQ(side[3], 255);
        EXPECT_GT(side[0], side[2] + 60);
    }
    EXPECT_TRUE(art::DrawIcon(0).empty());
}

}  // namespace
