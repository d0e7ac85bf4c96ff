// The script's grammar: one row per command letter, and the rules on operands that every reader of
// a script shares. The interpreter binds a handler to each row, the checker (vel-lint) walks the
// same rows with the same scanners (engine/ScriptScan.h), and the trace prints from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How an operand is written.
enum class VelOperandKind : uint8_t {
    Number,  // decimal digits after any other bytes
    Quoted,  // text between the next two double quotes
    Byte,    // the byte after the letter, passed over unread
};

// What an operand means to the commands that read it.
enum class VelRole : uint8_t {
    Value,       // a plain number: a value, a count of ticks, a position, a switch
    Variable,    // an index into the variables
    Slot,        // a character slot
    Scene,       // a scene number
    BlockCount,  // how many blocks follow the command
    Text,        // a line of story text
    Caption,     // a choice's caption
    Picture,     // a picture name of the archive
    Sound,       // a WAV file of the sound folder
    Skipped,     // a byte the command passes over
};

// The blocks that follow a command's operands.
enum class VelBlocks : uint8_t {
    None,
    Entry,    // "I": one block, run when the scene is entered and skipped otherwise
    Choice,   // "C": one block, run when the choice is picked
    Two,      // "<", ">": the block run when the condition holds, then the one run otherwise
    Counted,  // "F": as many blocks as its BlockCount operand says, one of them run
};

// How a command leaves the run.
enum class VelEnd : uint8_t {
    GoesOn,
    Jumps,        // "J": the run stops; the run loop follows the jump
    Waits,        // "W": the run stops until a click or some ticks
    Ends,         // "X": the game is over
    ClosesBlock,  // "}": the block being run ends; its Execute returns
    Loads,        // "L": Execute returns at once; after a load the run is given up
};

struct VelOperand {
    VelOperandKind kind;
    VelRole role;
};

struct VelCommand {
    char letter;
    const char* name;
    uint8_t operandCount;
    VelOperand operands[4];
    VelBlocks blocks;
    VelEnd end;
    bool asksPlayer;  // opens a dialog that waits for the player
};

// The operands, as the table writes them.
inline constexpr VelOperand kOpVariable{VelOperandKind::Number, VelRole::Variable};
inline constexpr VelOperand kOpValue{VelOperandKind::Number, VelRole::Value};
inline constexpr VelOperand kOpSlot{VelOperandKind::Number, VelRole::Slot};
inline constexpr VelOperand kOpScene{VelOperandKind::Number, VelRole::Scene};
inline constexpr VelOperand kOpBlockCount{VelOperandKind::Number, VelRole::BlockCount};
inline constexpr VelOperand kOpText{VelOperandKind::Quoted, VelRole::Text};
inline constexpr VelOperand kOpCaption{VelOperandKind::Quoted, VelRole::Caption};
inline constexpr VelOperand kOpPicture{VelOperandKind::Quoted, VelRole::Picture};
inline constexpr VelOperand kOpSound{VelOperandKind::Quoted, VelRole::Sound};
inline constexpr VelOperand kOpPass{VelOperandKind::Byte, VelRole::Skipped};

// Every command, in one table.
// clang-format off
inline constexpr VelCommand g_velGrammar[] = {
    {'+', "increment",           1, {kOpVariable},                     VelBlocks::None,    VelEnd::GoesOn,      false},
    {'-', "decrement",           1, {kOpVariable},                     VelBlocks::None,    VelEnd::GoesOn,      false},
    {'=', "assign",              2, {kOpVariable, kOpValue},           VelBlocks::None,    VelEnd::GoesOn,      false},
    {'<', "less",                2, {kOpVariable, kOpValue},           VelBlocks::Two,     VelEnd::GoesOn,      false},
    {'>', "greater",             2, {kOpVariable, kOpValue},           VelBlocks::Two,     VelEnd::GoesOn,      false},
    {'F', "switch",              2, {kOpVariable, kOpBlockCount},      VelBlocks::Counted, VelEnd::GoesOn,      false},
    {'I', "entry block",         0, {},                                VelBlocks::Entry,   VelEnd::GoesOn,      false},
    {'J', "jump",                1, {kOpScene},                        VelBlocks::None,    VelEnd::Jumps,       false},
    {'W', "wait",                1, {kOpValue},                        VelBlocks::None,    VelEnd::Waits,       false},
    {'K', "progress report",     0, {},                                VelBlocks::None,    VelEnd::GoesOn,      false},
    {'E', "keep marks",          1, {kOpPass},                         VelBlocks::None,    VelEnd::GoesOn,      false},
    {'X', "end",                 0, {},                                VelBlocks::None,    VelEnd::Ends,        false},
    {'}', "block end",           0, {},                                VelBlocks::None,    VelEnd::ClosesBlock, false},
    {'P', "text line",           1, {kOpText},                         VelBlocks::None,    VelEnd::GoesOn,      false},
    {'C', "choice",              1, {kOpCaption},                      VelBlocks::Choice,  VelEnd::GoesOn,      false},
    {'M', "text window",         1, {kOpValue},                        VelBlocks::None,    VelEnd::GoesOn,      false},
    {'G', "background",          1, {kOpPicture},                      VelBlocks::None,    VelEnd::GoesOn,      false},
    {'V', "background whole",    1, {kOpPicture},                      VelBlocks::None,    VelEnd::GoesOn,      false},
    {'H', "character",           4, {kOpSlot, kOpValue, kOpValue, kOpPicture},
                                                                       VelBlocks::None,    VelEnd::GoesOn,      false},
    {'D', "show character",      3, {kOpSlot, kOpValue, kOpValue},     VelBlocks::None,    VelEnd::GoesOn,      false},
    {'A', "looping sound",       1, {kOpSound},                        VelBlocks::None,    VelEnd::GoesOn,      false},
    {'R', "stop looping sound",  1, {kOpPass},                         VelBlocks::None,    VelEnd::GoesOn,      false},
    {'B', "sound with the text", 1, {kOpSound},                        VelBlocks::None,    VelEnd::GoesOn,      false},
    {'T', "sound now",           1, {kOpSound},                        VelBlocks::None,    VelEnd::GoesOn,      false},
    {'U', "save",                1, {kOpPass},                         VelBlocks::None,    VelEnd::GoesOn,      true},
    {'L', "load",                1, {kOpPass},                         VelBlocks::None,    VelEnd::Loads,       true},
};
// clang-format on
inline constexpr size_t kVelCommandCount = sizeof g_velGrammar / sizeof g_velGrammar[0];

// The row of a command letter, or nullptr for a byte that is no command.
const VelCommand* FindVelCommand(uint8_t letter);
// Its index in g_velGrammar, or -1.
int VelCommandIndex(uint8_t letter);

// ---- the rules on operands ----

// Numbers longer than 32 bits stop growing here, so that a scene number or a count of ticks
// never turns negative.
constexpr uint32_t kNumberLimit = 0x7FFFFFFF;
// Blocks run through conditions and switches nest one run inside another; a script cannot nest
// them deeper than this (a well-formed one nests a handful).
constexpr int kMaxBlockDepth = 200;
constexpr uint32_t kSlotCount = 8;            // character slots 0..7
constexpr uint32_t kLastSavedScene = 0xFFFF;  // scene numbers travel in 16 bits of a save

// The three pictures every game loads at start, in the order it loads them (UTF-8).
inline constexpr const char* g_startPictures[3] = {"ちび.BMP", "テキストウィンドウ.BMP",
                                                   "選択ウィンドウ.BMP"};

// A sound name from a script is a plain file name inside the sound folder: not empty, not "." or
// "..", and without a folder separator or a drive colon (UTF-8).
bool IsPlainSoundName(std::string_view utf8);

// The first byte of a two-byte Shift-JIS character.
constexpr bool IsSjisLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// "1st", "2nd", "3rd", "33rd", "17th": for the messages about the capacity that one more exceeds.
std::string Ordinal(long long n);
