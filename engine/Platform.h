// The few services the game asks of its host. The Qt shell implements them for real; the tests
// implement them as recording fakes. Nothing in velcore reaches a window, a clock or an audio
// device except through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const VelRect&) const = default;
};

// A window the document asks to repaint. Repaints never erase the background.
class IVelWnd {
  public:
    virtual ~IVelWnd() = default;
    virtual void Invalidate() = 0;
    virtual void InvalidateRect(const VelRect& rect) = 0;
};

// The modal message box with an OK button. The text is Shift-JIS.
class IVelMessageBox {
  public:
    virtual ~IVelMessageBox() = default;
    virtual void ShowMessage(const std::string& sjisText) = 0;
};

// Runs one of the modal dialogs by its template number (100, 130..134) and returns the code it
// ended with: 10001..10008 for a slot button, 1 for OK, 2 for cancel.
class IVelDialogHost {
  public:
    virtual ~IVelDialogHost() = default;
    virtual int DoModal(int templateId) = 0;
    // True while one of the dialogs is up. The clock and the mouse go on meanwhile, and a dialog
    // opened by the script means the script is still inside its run.
    virtual bool InDialog() const = 0;
};

// Ends the program after a fatal message. The host may return from this call (the event loop
// then winds down); the game stops running its script as soon as it has been asked to end.
class IVelExit {
  public:
    virtual ~IVelExit() = default;
    virtual void EndProgram(int status) = 0;
};

// The audio output: eight buffers of mono 8-bit samples played at 22050 Hz. A buffer is named by
// its slot number 0..7. Every call returns false when the device refused it.
class IVelSoundDevice {
  public:
    virtual ~IVelSoundDevice() = default;
    // Takes a copy of the samples: they need not outlive the call.
    virtual bool CreateBuffer(int slot, const uint8_t* samples, size_t size) = 0;
    // loop: play over and over; otherwise once. A stopped buffer goes on from where it stopped;
    // a one-shot buffer that has played to its end starts again from the beginning.
    virtual bool Play(int slot, bool loop) = 0;
    // Pauses without rewinding.
    virtual bool Stop(int slot) = 0;
    virtual void ReleaseBuffer(int slot) = 0;
    // The loudness of a slot's buffer, from 0 (silent) to 1 (as recorded). A new buffer plays at 1.
    virtual bool SetGain(int slot, float gain) = 0;
};

// ---- diagnostics ----
// What the game tells about a file it cannot use: one line (or two) on standard error by default,
// recorded by the tests' fake. Every diagnostic of the core goes through here.
enum class VelSeverity : uint8_t {
    Plain,    // "FILE: TEXT", or TEXT alone: a file that cannot be opened, read or used
    Warning,  // "FILE[:LINE:COLUMN]: warning: TEXT[ (byte N)]": the story goes on
    Error,    // "FILE[:LINE:COLUMN]: error: TEXT[ (byte N)]TAIL": the story stops
};

struct VelReport {
    VelSeverity severity = VelSeverity::Plain;
    std::string file;  // the file the report is about; empty for none
    int line = 0;      // line and column from 1; 0 for no place in the file
    int column = 0;
    size_t byte = static_cast<size_t>(-1);  // the byte offset of the place, when there is one
    std::string text;                       // UTF-8 (the system's descriptions as they come)
    std::string tail;                       // what follows the place, e.g. "; the story stops here"
};

class IVelReporter {
  public:
    virtual ~IVelReporter() = default;
    virtual void Report(const VelReport& report) = 0;
};

// The report as the game writes it on standard error, without the line break.
std::string FormatReport(const VelReport& report);
// Sends a report to the reporter in use: the one given to SetReporter, else standard error.
void ReportDiagnostic(const VelReport& report);
// Installs `reporter` (null: standard error again) and returns the one it replaces.
IVelReporter* SetReporter(IVelReporter* reporter);

// ---- reading comforts ----
// The clipboard, for the page's text (UTF-8).
class IVelClipboard {
  public:
    virtual ~IVelClipboard() = default;
    virtual void SetText(const std::string& utf8) = 0;
};

// A voice that reads text aloud. Say drops what is still being read and starts on the new text.
class IVelSpeech {
  public:
    virtual ~IVelSpeech() = default;
    // False when the system has no speech engine; nothing is read then.
    virtual bool Available() const = 0;
    virtual void Say(const std::string& utf8) = 0;
    virtual void Stop() = 0;
};

// The local date and time, for what the player keeps beside a save slot.
struct VelLocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class IVelClock {
  public:
    virtual ~IVelClock() = default;
    virtual VelLocalTime Now() const = 0;
};
