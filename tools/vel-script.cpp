// vel-script: converts between the game's script file "IPTXT.DAT" (every byte inverted) and
// plain text, optionally UTF-8 for editing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/Files.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"

namespace {

// Reads the whole input into memory, changes it and writes it out in one go. decode inverts first
// and then converts to UTF-8, while encode converts to Shift-JIS before inverting, because both
// conversions work on plain text. Errors and the size warning go to stderr, so they do not mix
// with a text written to standard output.
void Usage(std::FILE* to) {
    std::fputs(
        "usage: vel-script decode [--utf8] IPTXT.DAT OUT.TXT\n"
        "       vel-script encode [--utf8] IN.TXT IPTXT.DAT\n"
        "\n"
        "decode     writes the plain text of an inverted script file\n"
        "encode     writes the inverted script file of a plain text\n"
        "--utf8     the plain text is UTF-8 (converted from/to Shift-JIS, code page 932)\n"
        "-          as a file name: standard input, or standard output\n"
        "--version  the program's version\n",
        to);
}

// Prints the reason for a failure itself, so the caller only has to exit.
bool ReadFile(const std::string& path, std::string* bytes) {
    if (path == "-") {
        std::ostringstream ss;
        // Copying the stream buffer keeps whitespace and zero bytes. Empty input sets the fail
        // state of ss alone, so it passes the check below as an empty text.
        ss << std::cin.rdbuf();
        *bytes = ss.str();
        if (std::cin.bad()) {
            std::fprintf(stderr, "vel-script: standard input: cannot be read\n");
            return false;
        }
        return true;
    }
    VelResult<std::string> read = ReadToolInput(path);
    if (!read) {
        std::fprintf(stderr, "vel-script: %s: %s\n", path.c_str(), read.error().reason.c_str());
        return false;
    }
    *bytes = read.value();
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        // fwrite may only fill the buffer; the flush brings out a late error, such as a full disk,
        // before success is reported.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "vel-script: standard output: cannot write: %s\n",
                         std::strerror(errno));
            return false;
        }
        return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing writes out what is still buffered, so the one test after it covers opening, writing
    // and closing.
    out.close();
    if (!out) {
        std::fprintf(stderr, "vel-script: %s: cannot write: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Serves both directions, as inverting twice gives the first value again: 0x41 becomes 0xBE, and
// 0xBE becomes 0x41. The parameter is a copy, so the caller's bytes stay as they are.
std::string Inverted(std::string bytes) {
    for (char& c : bytes)
        c = char(~uint8_t(c));
    return bytes;
}

// UTF-8 text to Shift-JIS; a character code page 932 cannot hold is reported where it stands.
bool ToSjis(const std::string& path, const std::string& utf8, std::string* sjis) {
    size_t bad = 0;
    if (Utf8TextToSjis(utf8, sjis, nullptr, &bad)) return true;
    int line, column;
    CUtf8LineIndex(utf8).LineColumn(bad, &line, &column);
    std::fprintf(stderr,
                 "%s:%d:%d: error: this character cannot be written in Shift-JIS (code page 932)\n",
                 path.c_str(), line, column);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        Usage(stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("vel-script %s\n", VEL_VERSION);
        return 0;
    }
    int i = 1;
    std::string verb = argc > i ? argv[i++] : "";
    bool utf8 = false;
    // The option counts only right after the verb; as the last argument, for instance, it would be
    // taken for the output name.
    if (argc > i && !std::strcmp(argv[i], "--utf8")) {
        utf8 = true;
        ++i;
    }
    // Exactly two names must be left. For "decode --utf8 A B" argc is 5 and i is 3, which leaves
    // 2.
    if ((verb != "decode" && verb != "encode") || argc - i != 2) {
        Usage(stderr);
        return 2;
    }
    std::string in = argv[i], out = argv[i + 1];
    std::string bytes;
    // The input is in memory before the output is opened and emptied, so both names may be the
    // same file.
    if (!ReadFile(in, &bytes)) return 1;

    if (verb == "decode") {
        std::string plain = Inverted(bytes);
        if (utf8) plain = SjisToUtf8(plain);
        return WriteFile(out, plain) ? 0 : 1;
    }

    // Without --utf8 the bytes are taken as Shift-JIS and go on without a check.
    std::string sjis = bytes;
    if (utf8 && !ToSjis(in, bytes, &sjis)) return 1;
    // Only a warning: the whole text is still written. The size is taken after conversion, where a
    // kana of three UTF-8 bytes counts as two.
    if (sjis.size() > kScriptSize)
        std::fprintf(stderr,
                     "vel-script: warning: %s is %zu bytes; the game reads only the first %zu\n",
                     in.c_str(), sjis.size(), kScriptSize);
    return WriteFile(out, Inverted(sjis)) ? 0 : 1;
}
