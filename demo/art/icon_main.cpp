// vel-icon OUTDIR NAME: writes the program's icon as OUTDIR/<N>x<N>/apps/NAME.png for each size of
// the icon theme, PNG with alpha. The same input always gives the same bytes.
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "demo/art/DemoArt.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vel-icon OUTDIR NAME\n");
        return 2;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / dim / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "vel-icon: cannot create %s: %s\n", dir.c_str(),
                         ec.message().c_str());
            return 1;
        }
        const std::vector<uint8_t> rgba = art::DrawIcon(size);
        const QImage image(rgba.data(), size, size, size * 4, QImage::Format_RGBA8888);
        const std::string path = (dir / (std::string(argv[2]) + ".png")).string();
        if (!image.save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "vel-icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
