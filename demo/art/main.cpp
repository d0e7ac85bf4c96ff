// vel-demo-art OUTDIR: writes the demo game's pictures (24-bit BMP) and sounds (8-bit WAV) into
// OUTDIR, then "art.stamp". The same input always gives the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "demo/art/DemoArt.h"

namespace {

bool Write(const std::filesystem::path& dir, const std::string& name,
           const std::vector<uint8_t>& bytes) {
    std::string path = (dir / name).string();
    if (art::WriteFile(path, bytes)) return true;
    std::fprintf(stderr, "vel-demo-art: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vel-demo-art OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "vel-demo-art: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }

    bool ok = true;
    for (int n = 1; n <= 6; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "BG%02d.BMP", n);
        ok = Write(dir, name, art::DrawBackground(n).EncodeBmp(false, 100u + n)) && ok;
        std::snprintf(name, sizeof name, "CH%02d.BMP", n);
        ok = Write(dir, name, art::DrawFigure(n).EncodeBmp(true, 200u + n)) && ok;
    }
    ok = Write(dir, "テキストウィンドウ.BMP", art::DrawTextWindow().EncodeBmp(true, 301)) && ok;
    ok = Write(dir, "選択ウィンドウ.BMP", art::DrawChoiceWindow().EncodeBmp(true, 302)) && ok;
    ok = Write(dir, "ちび.BMP", art::DrawChibiSheet().EncodeBmp(true, 303)) && ok;

    const struct {
        int id;
        const char* name;
    } sounds[] = {{1, "BGM01.WAV"}, {2, "BGM02.WAV"}, {11, "SE01.WAV"},
                  {12, "SE02.WAV"}, {13, "SE03.WAV"}, {14, "SE04.WAV"}};
    for (const auto& s : sounds)
        ok = Write(dir, s.name, art::EncodeWav(art::MakeSound(s.id))) && ok;

    if (!ok) return 1;
    // Last, so that a stamp newer than the generator means a complete set.
    return Write(dir, "art.stamp", {'o', 'k', '\n'}) ? 0 : 1;
}
