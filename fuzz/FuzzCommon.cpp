#include "fuzz/FuzzCommon.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

#include "tests/support/TestArchive.h"

namespace {
TempDir& Folder() {
    static TempDir* dir = [] {
        auto* d = new TempDir;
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
}  // namespace

const std::string& FuzzFolder() {
    return Folder().path();
}

void FuzzWrite(const std::string& relPath, const uint8_t* bytes, size_t size) {
    std::ofstream out(FuzzFolder() + relPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    if (!out) FuzzCheckFailed("writing the input file", __FILE__, __LINE__);
}

void FuzzWrite(const std::string& relPath, const std::string& bytes) {
    FuzzWrite(relPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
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

FuzzGame::FuzzGame() {
    app.m_pPictureWnd = &pictureWnd;
    app.m_pTextWnd = &textWnd;
    app.m_pChoiceWnd = &choiceWnd;
    app.m_pMessageBox = &box;
    app.m_pDialogHost = &dialogs;
    app.m_pExit = &exit;
    app.m_pPictureTable = &TestPictureTable();
    app.SetGameRoot(FuzzFolder());
    bank = std::make_unique<CSoundBank>(app, &device);
    app.m_pSoundBank = bank.get();
    // A dialog with no answer queued is cancelled, as a player might, but a script can offer one
    // over and over (a chooser waits for the player, so that is no circle): a player who has
    // cancelled this many has left the game.
    dialogs.onUnanswered = [this] {
        if (dialogs.unanswered >= 64) app.EndProgram(0);
    };
    if (GameInUse()) FuzzCheckFailed("one FuzzGame at a time", __FILE__, __LINE__);
    GameInUse() = true;
    alignas(CVelDoc) static unsigned char storage[sizeof(CVelDoc)];
    doc = new (storage) CVelDoc(app);
}

FuzzGame::~FuzzGame() {
    doc->~CVelDoc();
    GameInUse() = false;
}

void FuzzCheckFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}
