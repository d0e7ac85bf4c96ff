// Recording fakes of the host services, and a scratch game folder for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameLayout.h"
#include "engine/Platform.h"
#include "engine/VelApp.h"
#include "engine/VelDoc.h"

// One repaint request: which window reference asked, and the rectangle (none for the whole view).
struct RepaintCall {
    std::string wnd;  // "picture", "text", "choice" or "view"
    bool whole = true;
    VelRect rect;
};

class FakeWnd : public IVelWnd {
  public:
    FakeWnd(std::string name, std::vector<RepaintCall>* log)
        : m_name(std::move(name)), m_log(log) {}
    void Invalidate() override { m_log->push_back({m_name, true, {}}); }
    void InvalidateRect(const VelRect& r) override { m_log->push_back({m_name, false, r}); }

  private:
    std::string m_name;
    std::vector<RepaintCall>* m_log;
};

class FakeMessageBox : public IVelMessageBox {
  public:
    void ShowMessage(const std::string& sjisText) override { messages.push_back(sjisText); }
    std::vector<std::string> messages;  // Shift-JIS
};

// Answers dialogs from a queue; an unexpected dialog answers 2 (cancel) and is recorded. A dialog
// is up for the length of DoModal, or while `open` is set.
class FakeDialogHost : public IVelDialogHost {
  public:
    int DoModal(int templateId) override;
    bool InDialog() const override { return open || m_depth > 0; }
    bool open = false;
    std::deque<int> answers;
    std::vector<int> shown;  // template numbers in the order they were shown
    int unanswered = 0;
    std::function<void()> onUnanswered;  // called before an unexpected dialog answers 2

  private:
    int m_depth = 0;
};

// Records the diagnostics while it is installed.
class FakeReporter : public IVelReporter {
  public:
    FakeReporter() : m_previous(SetReporter(this)) {}
    ~FakeReporter() override { SetReporter(m_previous); }
    FakeReporter(const FakeReporter&) = delete;
    FakeReporter& operator=(const FakeReporter&) = delete;
    void Report(const VelReport& report) override { reports.push_back(report); }
    // The reports since construction or the last Take, as standard error would have shown them.
    std::string Take();
    std::vector<VelReport> reports;

  private:
    IVelReporter* m_previous;
    size_t m_taken = 0;
};

class FakeExit : public IVelExit {
  public:
    void EndProgram(int status) override { statuses.push_back(status); }
    std::vector<int> statuses;
};

// Records every call of the audio device; CreateBuffer keeps a copy of the samples.
class FakeSoundDevice : public IVelSoundDevice {
  public:
    bool CreateBuffer(int slot, const uint8_t* samples, size_t size) override;
    bool Play(int slot, bool loop) override;
    bool Stop(int slot) override;
    void ReleaseBuffer(int slot) override;
    bool SetGain(int slot, float gain) override;

    // "create 0 1234", "play 0 loop", "play 0 once", "stop 0", "gain 0 0.40", ...
    std::vector<std::string> calls;
    std::vector<uint8_t> samples[8];
    bool failCreate = false;
    bool failPlay = false;
};

// A save image held in a string, viewed in place; the string must be long enough for what is read.
inline CSaveImage SaveImageOf(std::string& save) {
    return CSaveImage(reinterpret_cast<uint8_t*>(save.data()));
}

// The bytes of the file at `path` (empty when it cannot be read).
std::string ReadFileBytes(const std::string& path);

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }  // ends in "/"
    void Write(const std::string& relPath, const std::string& bytes) const;
    std::string Read(const std::string& relPath) const;
    bool Exists(const std::string& relPath) const;

  private:
    std::string m_path;
};

// Sets an environment variable until the object goes, then puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// The player's folders (XDG_CONFIG_HOME, XDG_DATA_HOME) in a scratch folder while it exists.
struct ScratchHome {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.path() + "config"};
    ScopedEnv data{"XDG_DATA_HOME", dir.path() + "data"};
};

class FakeClipboard : public IVelClipboard {
  public:
    void SetText(const std::string& utf8) override { texts.push_back(utf8); }
    std::vector<std::string> texts;
};

class FakeSpeech : public IVelSpeech {
  public:
    bool Available() const override { return available; }
    void Say(const std::string& utf8) override { said.push_back(utf8); }
    void Stop() override { ++stops; }
    bool available = true;
    std::vector<std::string> said;
    int stops = 0;
};

class FakeClock : public IVelClock {
  public:
    VelLocalTime Now() const override { return now; }
    VelLocalTime now{2026, 8, 15, 21, 5, 30};
};

// An application object wired to the fakes, and a document over it, in a scratch game folder.
struct TestGame {
    TestGame();
    ~TestGame();

    // Writes `plain` as the inverted "IPTXT.DAT" of the game folder.
    void WriteScript(const std::string& plain) const;
    // Writes the script and an all-zero save file, then starts a new game.
    bool Start(const std::string& plain);
    // Repaint requests since the last call, as "picture", "text", ... in order.
    std::vector<std::string> TakeRepaints();
    // The player's left click on no choice, on choice i, and n ticks of the clock, through the
    // document's own rules (a 640 x 480 view).
    void Click();
    void Pick(int i);
    void Tick(int n = 1);
    // Ticks until the background's reveal and the characters' fade-ins are over, so that a click
    // counts; a timed wait is not counted down.
    void Settle();
    // The lines of the current page, in UTF-8.
    std::vector<std::string> Lines() const;

    ScratchHome home;  // first, so that nothing of the game reaches the real folders
    TempDir dir;
    std::vector<RepaintCall> repaints;
    FakeWnd pictureWnd{"picture", &repaints};
    FakeWnd textWnd{"text", &repaints};
    FakeWnd choiceWnd{"choice", &repaints};
    FakeMessageBox box;
    FakeDialogHost dialogs;
    FakeExit exit;
    FakeClipboard clipboard;
    FakeSpeech speech;
    FakeClock clock;
    CVelApp app;
    std::unique_ptr<CVelDoc> doc;
};

// Builds a 24-bit BMP file of w x h pixels filled by `pixel(x, y)` (screen coordinates, y from
// the top) returning 0xRRGGBB.
std::string MakeBmp(int w, int h, const std::function<unsigned(int x, int y)>& pixel);
std::string MakeBmp(int w, int h, unsigned rgb);

// How MakeWav writes its format chunk and data chunk.
struct WavFormat {
    uint16_t tag = 1;  // 1: PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 8;
    bool extension = false;  // the 18-byte format chunk, whose last field says nothing follows
    bool pad = true;         // odd data gets the pad byte that RIFF asks for
};

// A WAV file: the RIFF chunk of form "WAVE", the format chunk, then the data chunk of `samples`.
std::string MakeWav(const std::string& samples, const WavFormat& format = {});

// Captures what the code under test writes to standard error (or standard output).
class CaptureStream {
  public:
    explicit CaptureStream(int fd = 2);
    ~CaptureStream();
    std::string Take();  // everything written since construction or the last Take

  private:
    int m_fd;
    int m_saved;
    std::string m_file;
    size_t m_read = 0;
};
