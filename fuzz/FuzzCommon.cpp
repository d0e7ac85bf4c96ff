#include "fuzz/FuzzCommon.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "engine/UserData.h"
#include "tests/support/TestArchive.h"

namespace {
TempDir& Folder() {
    static TempDir* dir = [] {
        auto* d = new TempDir;
        // What the game keeps for the player (the slots' records) goes into the folder too, not
        // into the user's own data folder.
        ::setenv("XDG_DATA_HOME", (d->path() + "home/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (d->path() + "home/config").c_str(), 1);
        WriteTestArchive(d->path() + "data/gra.mbm");
        d->Write("sound/LOOP.WAV", FuzzWav(64, 0x80));
        d->Write("sound/clip.wav", FuzzWav(17, 0x40));
        d->Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
        // Removed at a normal exit; a crash leaves it for whoever looks at the crash.
        std::atexit([] { delete dir; });
        return d;
    }();
    return *dir;
}
bool& GameInUse() {
    static bool inUse = false;
    return inUse;
}

// The files the targets write, open for the whole process.
int OpenForWriting(const std::string& relPath, off_t* size) {
    static std::map<std::string, int> open;
    int& fd = open.try_emplace(relPath, -1).first->second;
    struct stat st;
    // The game replaces its save file by renaming a new one over it: then the one held open has
    // no name any more, and the new one is opened.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_nlink == 0)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        fd = ::open((FuzzFolder() + relPath).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::fstat(fd, &st) != 0)
            FuzzCheckFailed("opening the input file", __FILE__, __LINE__);
    }
    *size = st.st_size;
    return fd;
}

void WriteAll(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FuzzCheckFailed("writing the input file", __FILE__, __LINE__);
        done += size_t(n);
    }
}

void WriteFile(const std::string& relPath, const uint8_t* bytes, size_t size) {
    off_t had;
    const int fd = OpenForWriting(relPath, &had);
    WriteAll(fd, bytes, size);
    if (had > off_t(size) && ::ftruncate(fd, off_t(size)) != 0)
        FuzzCheckFailed("shortening the input file", __FILE__, __LINE__);
}
}  // namespace

const std::string& FuzzFolder() {
    return Folder().path();
}

void FuzzWrite(const std::string& relPath, const uint8_t* bytes, size_t size) {
    WriteFile(relPath, bytes, size);
}

void FuzzWrite(const std::string& relPath, const std::string& bytes) {
    WriteFile(relPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void FuzzWriteRepeated(const std::string& relPath, const uint8_t* bytes, size_t size, size_t pieces,
                       size_t rest) {
    if (rest > size) FuzzCheckFailed("rest within one piece", __FILE__, __LINE__);
    const size_t total = size * pieces + rest;
    // One buffer for the process, grown to the largest file asked for and filled by doubling.
    static std::vector<uint8_t> scratch;
    if (scratch.size() < total) scratch.resize(total);
    if (size > 0) std::memcpy(scratch.data(), bytes, std::min(size, total));
    for (size_t have = std::min(size, total); have < total; have *= 2)
        std::memcpy(scratch.data() + have, scratch.data(), std::min(have, total - have));
    WriteFile(relPath, scratch.data(), total);
}

void FuzzRead(const std::string& relPath, std::string* out) {
    out->clear();
    const int fd = ::open((FuzzFolder() + relPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out->resize(size_t(st.st_size));
    size_t done = 0;
    for (;;) {
        if (done == out->size()) out->resize(done + 4096);
        const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    out->resize(done);
    ::close(fd);
}

long long FuzzFileSize(const std::string& relPath) {
    struct stat st;
    if (::stat((FuzzFolder() + relPath).c_str(), &st) != 0) return -1;
    return st.st_size;
}

std::string FuzzWav(size_t samples, uint8_t first) {
    std::string data;
    for (size_t i = 0; i < samples; ++i)
        data += char(uint8_t(first + i));
    return MakeWav(data);
}

namespace {
// The application object and the document of the process. The document lives in storage kept for
// the whole process and is never destroyed: what it holds at the end is not lost memory.
CVelApp& ProcessApp() {
    static CVelApp* app = new CVelApp;
    return *app;
}
CVelDoc* ProcessDoc() {
    alignas(CVelDoc) static unsigned char storage[sizeof(CVelDoc)];
    static CVelDoc* doc = new (storage) CVelDoc(ProcessApp());
    return doc;
}
// What a fresh application object over the folder holds.
const CVelApp& FreshApp() {
    static const CVelApp* fresh = [] {
        auto* a = new CVelApp;
        a->SetGameRoot(FuzzFolder());
        return a;
    }();
    return *fresh;
}
}  // namespace

FuzzGame::FuzzGame() : app(ProcessApp()) {
    if (GameInUse()) FuzzCheckFailed("one FuzzGame at a time", __FILE__, __LINE__);
    GameInUse() = true;
    app = FreshApp();
    app.m_pPictureWnd = &pictureWnd;
    app.m_pTextWnd = &textWnd;
    app.m_pChoiceWnd = &choiceWnd;
    app.m_pMessageBox = &box;
    app.m_pDialogHost = &dialogs;
    app.m_pExit = &exit;
    app.m_pPictureTable = &TestPictureTable();
    bank = std::make_unique<CSoundBank>(app, &device);
    app.m_pSoundBank = bank.get();
    // A dialog with no answer queued is cancelled, as a player might, but a script can offer one
    // over and over (a chooser waits for the player, so that is no circle): a player who has
    // cancelled this many has left the game.
    dialogs.onUnanswered = [this] {
        if (dialogs.unanswered >= 64) app.EndProgram(0);
    };
    doc = ProcessDoc();
}

namespace {
// Empties the folder `dir` (ending in "/") and what it holds, leaving the folder itself.
void EmptyFolder(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + name;
        // The entry tells its kind on most file systems; only where it does not is it asked.
        bool folder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0) continue;
            folder = S_ISDIR(st.st_mode);
        }
        if (folder) {
            EmptyFolder(path + "/");
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }
    ::closedir(d);
}
}  // namespace

FuzzGame::~FuzzGame() {
    // Put back now rather than before the next input, so that what an input allocates is freed
    // within it (libFuzzer runs an input again, looking for a leak, when it is not). Nothing of
    // this game's fakes stays reachable from the objects that outlive it.
    doc->Reset();
    app = CVelApp();
    // Nor does what the game kept for the player (the records beside the slots): an input that
    // finds a fault finds it again when run alone.
    // Most inputs save nothing, and then the folder of the records is empty or missing.
    static const std::string slots = UserDataDir(FuzzFolder()) + "slots/";
    if (::rmdir(slots.c_str()) != 0 && errno != ENOENT) EmptyFolder(slots);
    GameInUse() = false;
}

void FuzzCheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}
