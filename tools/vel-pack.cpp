// vel-pack: packs BMP pictures into the picture archive and writes the picture table that finds
// them; lists and extracts the pictures of an archive.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/Sjis.h"
#include "gfx/Dib.h"

namespace {

const char kUsage[] =
    "usage: vel-pack build LIST DIR OUT.mbm [--table OUT.cpp]\n"
    "       vel-pack list ARCHIVE\n"
    "       vel-pack extract ARCHIVE LIST DIR\n"
    "\n"
    "  build    packs the BMP files of DIR named in LIST back to back, in list order, into\n"
    "           OUT.mbm; with --table also writes the C++ source of the picture table\n"
    "  list     shows each picture of ARCHIVE: index, offset, size, width x height, bits a pixel\n"
    "  extract  writes the pictures of ARCHIVE into DIR as BMP files named by LIST\n"
    "\n"
    "LIST holds one picture name a line, UTF-8 (a line that is not valid UTF-8 is read as\n"
    "Shift-JIS); blank lines are skipped. Names are looked up in DIR without regard to case.\n"
    "\n"
    "--help, --version  this text; the program's version\n";

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kHeadersSize = 54;

uint32_t Get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadFile(const std::string& path, std::string* bytes, std::string* error) {
    VelResult<std::string> read = ReadToolInput(path);
    if (!read) {
        *error = read.error().reason;
        return false;
    }
    *bytes = read.value();
    return true;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

struct ListName {
    std::string sjis;  // as it goes into the table
    std::string utf8;  // as it is on disk
    int line = 0;
};

// Reads the picture list; on failure prints what is wrong and returns false.
bool ReadList(const std::string& path, std::vector<ListName>* names) {
    std::string text, error;
    if (!ReadFile(path, &text, &error)) {
        std::fprintf(stderr, "vel-pack: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        ListName name;
        name.line = number;
        if (IsValidUtf8(line)) {
            size_t bad = 0;
            if (!Utf8ToSjis(line, &name.sjis, &bad)) {
                std::fprintf(stderr,
                             "vel-pack: %s:%d: \"%s\": character %zu has no Shift-JIS form\n",
                             path.c_str(), number, line.c_str(), bad + 1);
                return false;
            }
            name.utf8 = line;
        } else {
            name.sjis = line;
            name.utf8 = SjisToUtf8(line);
        }
        if (name.utf8.find('/') != std::string::npos || name.utf8 == "." || name.utf8 == "..") {
            std::fprintf(stderr, "vel-pack: %s:%d: \"%s\" is not a plain file name\n", path.c_str(),
                         number, name.utf8.c_str());
            return false;
        }
        for (const ListName& before : *names) {
            if (SjisNameEqualNoCase(before.sjis, name.sjis)) {
                std::fprintf(stderr,
                             "vel-pack: %s:%d: \"%s\" is the name of line %d again (ignoring "
                             "case); only the first could ever be found\n",
                             path.c_str(), number, name.utf8.c_str(), before.line);
                return false;
            }
        }
        names->push_back(std::move(name));
    }
    if (names->empty()) {
        std::fprintf(stderr, "vel-pack: %s: no picture names\n", path.c_str());
        return false;
    }
    return true;
}

// What is wrong with a BMP file of `bytes`, or empty.
std::string BmpProblem(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < kHeadersSize) {
        return std::to_string(bytes.size()) + " bytes, too short for the two BMP headers (54)";
    }
    if (p[0] != 'B' || p[1] != 'M') return "no BMP file header (\"BM\")";
    uint32_t size = Get32(p + 2);
    if (size != bytes.size()) {
        return "size field " + std::to_string(size) + " is not the file size " +
               std::to_string(bytes.size());
    }
    VelResult<void> fits =
        CheckDibShape(p + kFileHeaderSize, bytes.size() - kFileHeaderSize, DibShape::Keyed);
    return fits ? std::string() : fits.error().reason;
}

// A C++ string literal of the bytes; octal escapes cannot run into a following digit's meaning
// the way hex escapes do, as they stop after three digits.
std::string CppLiteral(const std::string& bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += ch;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "vel-pack: %s: cannot write: %s\n", path.c_str(),
                     SystemError(errno).c_str());
        return false;
    }
    return true;
}

std::string TableSource(const std::string& listPath, const std::vector<ListName>& names,
                        const std::vector<uint32_t>& offsets) {
    std::string src;
    src += "// Generated by vel-pack from " + std::filesystem::path(listPath).filename().string() +
           "; do not edit.\n";
    src += "#include \"gfx/Dib.h\"\n\nnamespace {\nconst CPictureRow kRows[] = {\n";
    for (size_t i = 0; i < names.size(); ++i) {
        src += "    {" + CppLiteral(names[i].sjis) + ", " + std::to_string(offsets[i]) + "u},";
        // The name as it reads, unless it would end the comment's line early or continue it.
        const std::string& shown = names[i].utf8;
        bool plain = shown.find('\\') == std::string::npos;
        for (char c : shown)
            plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
        if (plain) src += "  // " + shown;
        src += "\n";
    }
    src += "};\n}  // namespace\n\n";
    src += "const CPictureTable& BuiltInPictureTable() {\n";
    src += "    static const CPictureTable table{kRows, sizeof kRows / sizeof kRows[0]};\n";
    src += "    return table;\n}\n";
    return src;
}

int Build(const std::string& listPath, const std::string& dir, const std::string& outPath,
          const std::string& tablePath) {
    std::vector<ListName> names;
    if (!ReadList(listPath, &names)) return 1;
    std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    std::string archive;
    std::vector<uint32_t> offsets;
    for (const ListName& name : names) {
        std::string path = FindNoCase(folder, name.utf8);
        std::string bytes, error;
        if (!ReadFile(path, &bytes, &error)) {
            std::fprintf(stderr, "vel-pack: %s (%s:%d): %s\n", path.c_str(), listPath.c_str(),
                         name.line, error.c_str());
            return 1;
        }
        std::string problem = BmpProblem(bytes);
        if (!problem.empty()) {
            std::fprintf(stderr, "vel-pack: %s: %s\n", path.c_str(), problem.c_str());
            return 1;
        }
        if (archive.size() + bytes.size() > UINT32_MAX) {
            std::fprintf(stderr, "vel-pack: %s: the archive would pass 4 GiB\n", path.c_str());
            return 1;
        }
        offsets.push_back(uint32_t(archive.size()));
        archive += bytes;
    }
    if (!WriteFile(outPath, archive)) return 1;
    if (!tablePath.empty() && !WriteFile(tablePath, TableSource(listPath, names, offsets)))
        return 1;
    return 0;
}

struct StoredPicture {
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    unsigned bits = 0;
};

// Walks the archive by the size fields of its BMP file headers; on a bad header prints where and
// what, and returns false with the pictures found before it.
bool WalkArchive(const std::string& path, const std::string& bytes,
                 std::vector<StoredPicture>* pictures) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = 0;
    while (at < bytes.size()) {
        size_t left = bytes.size() - at;
        const char* problem = nullptr;
        uint32_t size = left >= 6 ? Get32(p + at + 2) : 0;
        if (left < kHeadersSize) {
            problem = "the archive ends inside the BMP headers";
        } else if (p[at] != 'B' || p[at + 1] != 'M') {
            problem = "no BMP file header (\"BM\")";
        } else if (size < kHeadersSize) {
            problem = "the size field is below 54";
        } else if (size > left) {
            problem = "the size field reaches past the end of the archive";
        }
        if (problem) {
            std::fprintf(stderr, "vel-pack: %s: picture %zu at byte %zu: %s\n", path.c_str(),
                         pictures->size(), at, problem);
            return false;
        }
        const unsigned char* info = p + at + kFileHeaderSize;
        pictures->push_back({uint32_t(at), size, int32_t(Get32(info + 4)), int32_t(Get32(info + 8)),
                             unsigned(info[14] | info[15] << 8)});
        at += size;
    }
    return true;
}

int List(const std::string& path) {
    std::string bytes, error;
    if (!ReadFile(path, &bytes, &error)) {
        std::fprintf(stderr, "vel-pack: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::vector<StoredPicture> pictures;
    bool whole = WalkArchive(path, bytes, &pictures);
    std::printf("index     offset       size  picture\n");
    for (size_t i = 0; i < pictures.size(); ++i) {
        const StoredPicture& s = pictures[i];
        std::printf("%5zu %10u %10u  %d x %d, %u bits\n", i, s.offset, s.size, int(s.width),
                    int(s.height), s.bits);
    }
    return whole ? 0 : 1;
}

int Extract(const std::string& archivePath, const std::string& listPath, const std::string& dir) {
    std::vector<ListName> names;
    if (!ReadList(listPath, &names)) return 1;
    std::string bytes, error;
    if (!ReadFile(archivePath, &bytes, &error)) {
        std::fprintf(stderr, "vel-pack: %s: %s\n", archivePath.c_str(), error.c_str());
        return 1;
    }
    std::vector<StoredPicture> pictures;
    if (!WalkArchive(archivePath, bytes, &pictures)) return 1;
    if (pictures.size() != names.size()) {
        std::fprintf(stderr, "vel-pack: %s holds %zu pictures, %s names %zu\n", archivePath.c_str(),
                     pictures.size(), listPath.c_str(), names.size());
        return 1;
    }
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "vel-pack: %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!WriteFile(folder + names[i].utf8,
                       bytes.substr(pictures[i].offset, pictures[i].size))) {
            return 1;
        }
    }
    return 0;
}

int Usage(const char* problem) {
    std::fprintf(stderr, "vel-pack: %s\n%s", problem, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("vel-pack %s\n", VEL_VERSION);
            return 0;
        }
    }
    if (args.empty()) return Usage("no command");
    const std::string& command = args[0];
    if (command == "build") {
        std::string table;
        std::vector<std::string> rest;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--table") {
                if (i + 1 >= args.size()) return Usage("--table needs a file name");
                table = args[++i];
            } else if (args[i].rfind("--", 0) == 0) {
                return Usage(("unknown option " + args[i]).c_str());
            } else {
                rest.push_back(args[i]);
            }
        }
        if (rest.size() != 3) return Usage("build takes LIST DIR OUT.mbm");
        return Build(rest[0], rest[1], rest[2], table);
    }
    if (command == "list") {
        if (args.size() != 2) return Usage("list takes ARCHIVE");
        return List(args[1]);
    }
    if (command == "extract") {
        if (args.size() != 4) return Usage("extract takes ARCHIVE LIST DIR");
        return Extract(args[1], args[2], args[3]);
    }
    return Usage(("unknown command " + command).c_str());
}
