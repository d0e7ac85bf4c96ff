// vel-save: shows what a save file "SVDAT.SAV" holds, or creates an empty one.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/VelDoc.h"

namespace {

// Shows a save file by laying its bytes over a zeroed buffer of kSaveSize and reading that through
// CSaveImage, or creates a new file of that size filled with zeros. Show leaves the file
// untouched, and Create writes only to a file it has just made. Both return the exit status that
// main passes on: 0 for success, 1 for a failure with the file; main itself returns 2 for bad
// usage.
void Usage(std::FILE* to) {
    std::fputs(
        "usage: vel-save show SVDAT.SAV     the eight slots and the persistent marks that are set\n"
        "       vel-save create SVDAT.SAV   an empty save file (8224 zero bytes); never "
        "overwrites\n"
        "       vel-save --help | --version\n",
        to);
}

int Show(const char* path) {
    VelResult<std::string> read = ReadToolInput(path);
    if (!read) {
        std::fprintf(stderr, "vel-save: %s: %s\n", path, read.error().reason.c_str());
        return 1;
    }
    const std::string& file = read.value();
    if (file.size() != kSaveSize) {
        std::printf("note: %s is %zu bytes, not %zu; %s\n", path, file.size(), kSaveSize,
                    file.size() < kSaveSize
                        ? "the game reads what is there and completes it at the next save"
                        : "the game ignores the bytes past the end and keeps them");
    }
    // CSaveImage is given a pointer without a length, so the buffer has the full size whatever the
    // file holds. A file of 100 bytes fills the first 100 and leaves zeros after them; a longer
    // one is cut at kSaveSize.
    std::vector<uint8_t> bytes(kSaveSize, 0);
    std::copy_n(file.begin(), std::min(file.size(), kSaveSize), bytes.begin());
    const CSaveImage image(bytes.data());
    for (int k = 0; k < kSaveSlots; ++k) {
        const uint8_t* block = image.Slot(k);
        std::printf("slot %d (button %d): %-6s %2u月%2u日  scene %u\n", k, k + 1,
                    image.Used(k) ? "used" : "empty", unsigned(block[VelVar::kMonth]),
                    unsigned(block[VelVar::kDay]), unsigned(image.Scene(k)));
    }
    std::string marks;
    for (int i = 0; i < VelVar::kMarkCount; ++i) {
        // Marks are listed under their variable number, not their place in Marks(): entry 2
        // appears as kMarksFirst + 2.
        if (!image.Marks()[i]) continue;
        marks += ' ';
        marks += std::to_string(VelVar::kMarksFirst + i);
        marks += '=';
        marks += std::to_string(image.Marks()[i]);
    }
    std::printf("persistent marks set:%s\n", marks.empty() ? " none" : marks.c_str());
    return 0;
}

int Create(const char* path) {
    // O_EXCL makes the check for an existing file and the creation a single step, so a save that
    // appears just before the call is not overwritten either.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            std::fprintf(stderr, "vel-save: %s already exists; it is left as it is\n", path);
        else
            std::fprintf(stderr, "vel-save: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::string zeros(kSaveSize, '\0');
    bool ok = ::write(fd, zeros.data(), zeros.size()) == ssize_t(zeros.size());
    // close comes before "&& ok" so that the descriptor is released even after a failed write; its
    // own failure counts as well.
    ok = ::close(fd) == 0 && ok;
    // A partial file is removed, as O_EXCL would otherwise refuse the same path on the next try.
    if (!ok) {
        std::fprintf(stderr, "vel-save: %s: cannot write: %s\n", path, std::strerror(errno));
        ::unlink(path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        Usage(stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("vel-save %s\n", VEL_VERSION);
        return 0;
    }
    if (argc != 3) {
        Usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "show")) return Show(argv[2]);
    if (!std::strcmp(argv[1], "create")) return Create(argv[2]);
    Usage(stderr);
    return 2;
}
