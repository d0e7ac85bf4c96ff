// What Vel keeps beside each save slot so that the player can tell the slots apart: a small
// picture of the frame, the date and time of the save and the first line of the page. The save
// file itself keeps its own format; the records live in the player's data folder, one file per
// slot, and each names the slot's block it was made with, so that a slot saved since by another
// copy of the game (or a record left from another save file) is not shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Platform.h"
#include "engine/Result.h"

constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
constexpr size_t kThumbBytes = size_t(kThumbWidth) * kThumbHeight * 3;

struct VelSlotRecord {
    bool shown = false;            // a record that matches the slot; the rest is empty otherwise
    VelLocalTime time;             // year 0: the time was not known
    std::string line;              // UTF-8
    std::vector<uint8_t> picture;  // kThumbWidth x kThumbHeight, R G B, top row first; or empty
    std::string blockDigest;       // of the block it was made for (SlotBlockDigest)
};

// The digest a record keeps of the slot's 1024-byte block. The persistent marks are left out:
// every later save merges them into block 0, which is still the same saved game.
std::string SlotBlockDigest(const uint8_t* block);

// A quarter-size picture of a 640 x 480 work picture (bottom-up B G R rows, as CDib keeps them),
// each pixel the mean of a 4 x 4 square.
std::vector<uint8_t> MakeThumbnail(const uint8_t* screen);

// "<the player's data folder of the game>/slots/slot<k+1>.json", and its picture beside it,
// "slot<k+1>.rgb" (a line naming the format, the block's digest, then the pixels).
std::string SlotRecordPath(const std::string& gameRoot, int slot);
std::string SlotPicturePath(const std::string& gameRoot, int slot);
// The record's path in the player's data folder `userDir` of the game (UserDataDir), for callers
// that look at several slots: finding the folder takes a walk along the game folder's path.
std::string SlotRecordPathIn(const std::string& userDir, int slot);

// Writes the record of `slot` for its saved `block` (the folders are made when missing).
VelResult<void> WriteSlotRecord(const std::string& gameRoot, int slot, const uint8_t* block,
                                const VelSlotRecord& record);

// The record of `slot` when it was made for `block`; not shown when there is none, it belongs to
// another block, or it cannot be read (then *problem says what is wrong with the file).
VelSlotRecord ReadSlotRecord(const std::string& gameRoot, int slot, const uint8_t* block,
                             std::string* problem);
// The same from the record's path (SlotRecordPathIn).
VelSlotRecord ReadSlotRecordAt(const std::string& recordPath, const uint8_t* block,
                               std::string* problem);
