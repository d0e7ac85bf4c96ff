// Where the game keeps its state: the variables with a meaning to the engine, the save file's
// layout, and the results the dialogs end with. Nothing else spells these numbers.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- variables of the engine (m_flags) ----
namespace VelVar {
constexpr int kMonth = 800;  // the story's date, shown on the save slots
constexpr int kDay = 801;
constexpr int kChibiSequence = 802;  // the small character's animation; above 6 hides it
constexpr int kSaveAllowed = 803;    // 2 at a new game, 1 after a load, 0: no saving
constexpr int kMarksFirst = 804;     // marks kept across games in block 0 of the save file
constexpr int kMarksLast = 850;
constexpr int kMarkCount = kMarksLast - kMarksFirst + 1;
constexpr int kProgressFirst = 804;  // the marks the progress report counts
constexpr int kProgressLast = 844;
constexpr int kProgressCount = kProgressLast - kProgressFirst + 1;
constexpr int kShownFirst = 1000;  // character slot n is shown while kShownFirst + n is not 0
constexpr int kSceneLow = 1008;    // the current scene, 16 bits, low byte first
constexpr int kSceneHigh = 1009;
constexpr int kEngineFirst = 800;  // from here on the variables are the engine's
}  // namespace VelVar

// ---- the save file: 32 bytes of header, then one block of the 1024 variables per slot ----
constexpr int kSaveSlots = 8;
constexpr size_t kSaveHeader = 32;  // bytes 0..7 say which slots are used; 8..31 are kept as read
constexpr size_t kSaveBlock = 1024;
constexpr size_t kSaveFileSize = kSaveHeader + kSaveSlots * kSaveBlock;  // 8224

// A view of an 8224-byte save image.
class CSaveImage {
  public:
    explicit CSaveImage(uint8_t* bytes) : m_bytes(bytes) {}
    // The block of slot k (0..7): the variables saved into it.
    uint8_t* Slot(int k) const { return m_bytes + kSaveHeader + size_t(k) * kSaveBlock; }
    bool Used(int k) const { return m_bytes[k] != 0; }
    void SetUsed(int k) const { m_bytes[k] = 1; }
    // The persistent marks: their bytes in block 0.
    uint8_t* Marks() const { return Slot(0) + VelVar::kMarksFirst; }
    // The scene a slot resumes.
    int Scene(int k) const { return Slot(k)[VelVar::kSceneLow] | Slot(k)[VelVar::kSceneHigh] << 8; }

  private:
    uint8_t* m_bytes;
};

// ---- what a dialog ends with ----
namespace VelDlg {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kSlotFirst = 10001;  // the slot buttons end with 10001..10008
constexpr int kSlotLast = kSlotFirst + kSaveSlots - 1;
}  // namespace VelDlg
