/*
 * Stands in for the engine's host services and gives a test a throwaway game folder to run a
 * document in. TestGame hands its fakes to the application object, writes the picture archive and
 * sets the game root before it makes the document; the test then drives the story with clicks and
 * ticks. The fakes log calls in order, and the Take methods return only what came since the last
 * one. The BMP and WAV builders put their files together in memory.
 */
#include "tests/support/Fakes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Sjis.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestArchive.h"

int FakeDialogHost::DoModal(int templateId) {
    shown.push_back(templateId);
    // A count rather than a flag: if onUnanswered opens another dialog, InDialog stays true until
    // the outer one ends too.
    ++m_depth;
    int a = 2;
    if (answers.empty()) {
        ++unanswered;
        if (onUnanswered) onUnanswered();
    } else {
        a = answers.front();
        answers.pop_front();
    }
    --m_depth;
    return a;
}

bool FakeSoundDevice::CreateBuffer(int slot, const uint8_t* data, size_t size) {
    calls.push_back("create " + std::to_string(slot) + " " + std::to_string(size));
    // The call is logged before this exit, so a refused buffer still shows in `calls` while the
    // slot's samples stay as they were.
    if (failCreate) return false;
    samples[slot].assign(data, data + size);
    return true;
}

bool FakeSoundDevice::Play(int slot, bool loop) {
    calls.push_back("play " + std::to_string(slot) + (loop ? " loop" : " once"));
    return !failPlay;
}

bool FakeSoundDevice::Stop(int slot) {
    calls.push_back("stop " + std::to_string(slot));
    return true;
}

void FakeSoundDevice::ReleaseBuffer(int slot) {
    calls.push_back("release " + std::to_string(slot));
    samples[slot].clear();
}

bool FakeSoundDevice::SetGain(int slot, float gain) {
    char text[32];
    // Two decimals make the float comparable as text: 0.4f gives "0.40".
    std::snprintf(text, sizeof text, "gain %d %.2f", slot, double(gain));
    calls.push_back(text);
    return true;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vel-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable copy that ends in a null.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    m_path = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
    // Errors go into `ec` because a destructor must not throw.
    std::error_code ec;
    // A test may have made files read-only; make them writable again so they can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(m_path, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The iterator doesn't visit the folder itself, and removing its entries needs write
    // permission on it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& relPath, const std::string& bytes) const {
    std::filesystem::path p = m_path + relPath;
    // Makes the folders on the way, so a path such as "config/vel/vel.conf" can be written in one
    // call.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TempDir::Read(const std::string& relPath) const {
    return ReadFileBytes(m_path + relPath);
}

bool TempDir::Exists(const std::string& relPath) const {
    return std::filesystem::exists(m_path + relPath);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. m_had
    // tells a variable that was empty from one that was not set.
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had) {
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

TestGame::TestGame() {
    app.m_pClipboard = &clipboard;
    app.m_pSpeech = &speech;
    app.m_pClock = &clock;
    app.m_pPictureWnd = &pictureWnd;
    app.m_pTextWnd = &textWnd;
    app.m_pChoiceWnd = &choiceWnd;
    app.m_pMessageBox = &box;
    app.m_pDialogHost = &dialogs;
    app.m_pExit = &exit;
    app.m_pPictureTable = &TestPictureTable();
    WriteTestArchive(dir.path() + "data/gra.mbm");
    app.SetGameRoot(dir.path());
    doc = std::make_unique<CVelDoc>(app);
}

// Members go in reverse order of declaration: the document first, then the application, then the
// fakes they point to, and the scratch folders last.
TestGame::~TestGame() = default;

void TestGame::WriteScript(const std::string& plain) const {
    std::string inverted = plain;
    // Flipping the bits is its own inverse: 'I' (0x49) is stored as 0xB6, and flipping that gives
    // 0x49 again.
    for (char& c : inverted)
        c = char(~uint8_t(c));
    dir.Write("IPTXT.DAT", inverted);
}

bool TestGame::Start(const std::string& plain) {
    WriteScript(plain);
    // A save file that is already there is kept, so a test can prepare one before Start.
    if (!dir.Exists("SVDAT.SAV")) dir.Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
    return doc->OnNewDocument();
}

std::vector<std::string> TestGame::TakeRepaints() {
    std::vector<std::string> names;
    for (auto& r : repaints)
        names.push_back(r.wnd);
    repaints.clear();
    return names;
}

void TestGame::Click() {
    doc->Click(CVelDoc::kNoChoice);
}

void TestGame::Pick(int i) {
    doc->Click(i);
}

void TestGame::Tick(int n) {
    for (int i = 0; i < n; ++i)
        doc->Tick(640, 480);
}

void TestGame::Settle() {
    // Still moving while the background step is below 8 or some sprite's fade is not 5. The loop
    // below has no limit of its own, so ticks must bring both to those values.
    auto moving = [this] {
        if (doc->m_bgTransition < 8) return true;
        for (int fade : doc->m_spriteFade)
            if (fade != 5) return true;
        return false;
    };
    while (moving())
        Tick();
}

std::vector<std::string> TestGame::Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < doc->m_lineCount; ++i)
        lines.push_back(SjisToUtf8(doc->m_textLines[i]));
    return lines;
}

std::string MakeBmp(int w, int h, const std::function<unsigned(int x, int y)>& pixel) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 35 needs 105 bytes and takes 108.
    size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay zero,
    // which for the compression field means plain pixels.
    size_t size = 54 + stride * size_t(h);
    std::string s(size, '\0');
    s[0] = 'B';
    s[1] = 'M';
    PutLe32(s, 2, uint32_t(size));
    PutLe32(s, 10, 54);
    PutLe32(s, 14, 40);
    PutLe32(s, 18, uint32_t(w));
    PutLe32(s, 22, uint32_t(h));
    PutLe16(s, 26, 1);
    PutLe16(s, 28, 24);
    PutLe32(s, 34, uint32_t(stride * size_t(h)));
    for (int row = 0; row < h; ++row) {
        int y = h - 1 - row;  // stored bottom row first
        for (int x = 0; x < w; ++x) {
            unsigned rgb = pixel(x, y);
            size_t at = 54 + size_t(row) * stride + size_t(x) * 3;
            s[at] = char(rgb & 0xFF);
            s[at + 1] = char((rgb >> 8) & 0xFF);
            s[at + 2] = char((rgb >> 16) & 0xFF);
        }
    }
    return s;
}

std::string MakeBmp(int w, int h, unsigned rgb) {
    return MakeBmp(w, h, [rgb](int, int) { return rgb; });
}

std::string MakeWav(const std::string& samples, const WavFormat& f) {
    // Bytes per sample frame: 2 channels of 16 bits give 4, and at 22050 frames a second the byte
    // rate is 88200.
    const unsigned align = unsigned(f.channels) * f.bits / 8;
    std::string fmt = Le16(f.tag) + Le16(f.channels) + Le32(f.rate) + Le32(f.rate * align) +
                      Le16(align) + Le16(f.bits);
    if (f.extension) fmt += Le16(0);
    std::string body = "WAVE" + ("fmt " + Le32(uint32_t(fmt.size())) + fmt) +
                       ("data" + Le32(uint32_t(samples.size())) + samples);
    // The pad byte counts in the RIFF size but not in the data chunk's. Three sample bytes with a
    // 16-byte format chunk give a data size of 3 and a body of 4 + 24 + 8 + 3 + 1 = 40.
    if (f.pad && samples.size() % 2) body += '\0';
    return "RIFF" + Le32(uint32_t(body.size())) + body;
}

CaptureStream::CaptureStream(int fd) : m_fd(fd) {
    char name[] = "/tmp/vel-capture-XXXXXX";
    int tmp = ::mkstemp(name);
    m_file = name;
    // Text already buffered must go to the real stream before the descriptor is pointed at the
    // file.
    std::fflush(fd == 1 ? stdout : stderr);
    m_saved = ::dup(fd);
    ::dup2(tmp, fd);
    ::close(tmp);
}

CaptureStream::~CaptureStream() {
    std::fflush(m_fd == 1 ? stdout : stderr);
    ::dup2(m_saved, m_fd);
    ::close(m_saved);
    ::unlink(m_file.c_str());
}

std::string CaptureStream::Take() {
    std::fflush(m_fd == 1 ? stdout : stderr);
    std::ifstream in(m_file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    // m_read is how far earlier calls got; the min keeps substr from throwing should the file be
    // shorter than that.
    std::string fresh = all.substr(std::min(m_read, all.size()));
    m_read = all.size();
    return fresh;
}

std::string FakeReporter::Take() {
    std::string text;
    // Only the index moves on; `reports` keeps its entries for tests that look at them directly.
    for (; m_taken < reports.size(); ++m_taken) {
        text += FormatReport(reports[m_taken]);
        text += '\n';
    }
    return text;
}
