// What the fuzz targets share: one scratch game folder per process (the test archive, two sound
// files, a save file), one game wired to the recording fakes, put back as new for every input,
// and a small reader of the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/VelDoc.h"
#include "sound/SoundBank.h"
#include "tests/support/Fakes.h"

// The folder, made on first use and removed when the process ends normally.
const std::string& FuzzFolder();
// Writes `bytes` to `relPath` in the folder, replacing what was there. The file is kept open and
// written over in place: truncating it first would give its pages back to the system, and every
// input would pay to have them cleared again.
void FuzzWrite(const std::string& relPath, const uint8_t* bytes, size_t size);
void FuzzWrite(const std::string& relPath, const std::string& bytes);
// The file of `relPath` holds `pieces` copies of `bytes` one after another, then the first
// `rest` bytes of `bytes`.
void FuzzWriteRepeated(const std::string& relPath, const uint8_t* bytes, size_t size, size_t pieces,
                       size_t rest);
// The bytes of a file of the folder, into `out` (empty when it cannot be read).
void FuzzRead(const std::string& relPath, std::string* out);
// Size of a file of the folder, or -1 when it does not exist.
long long FuzzFileSize(const std::string& relPath);

// A small WAV file: 8-bit mono PCM at 22050 Hz, `samples` bytes of data.
std::string FuzzWav(size_t samples, uint8_t first);

// An application object over the fakes and a document over it, in FuzzFolder(). The application
// object and the document last for the whole process, and each FuzzGame puts them back as they
// were made (a fresh 2 MiB document, cleared whole, and the interface pictures read again for
// every input would cost more than running most inputs); the fakes and the sound bank are new.
struct FuzzGame {
    FuzzGame();
    ~FuzzGame();
    FuzzGame(const FuzzGame&) = delete;
    FuzzGame& operator=(const FuzzGame&) = delete;

    std::vector<RepaintCall> repaints;
    FakeWnd pictureWnd{"picture", &repaints};
    FakeWnd textWnd{"text", &repaints};
    FakeWnd choiceWnd{"choice", &repaints};
    FakeMessageBox box;
    FakeDialogHost dialogs;
    FakeExit exit;
    FakeSoundDevice device;
    CVelApp& app;
    std::unique_ptr<CSoundBank> bank;
    CVelDoc* doc = nullptr;
};

// Stops the process with a message when an invariant does not hold: libFuzzer reports it as a
// crash and keeps the input.
#define FUZZ_CHECK(cond)                                         \
    do {                                                         \
        if (!(cond)) FuzzCheckFailed(#cond, __FILE__, __LINE__); \
    } while (0)
[[noreturn]] void FuzzCheckFailed(const char* what, const char* file, int line);

// Reads the input from the front; past its end every read gives zeros.
class FuzzBytes {
  public:
    FuzzBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
    int16_t S16() { return int16_t(U16()); }
    const uint8_t* Rest() const { return m_data + (m_pos < m_size ? m_pos : m_size); }
    size_t RestSize() const { return m_pos < m_size ? m_size - m_pos : 0; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
