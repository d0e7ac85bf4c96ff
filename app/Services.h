// The host services of the reading comforts: the clipboard, the wall clock and the voice.
#pragma once

#include <memory>
#include <string>

#include "engine/Platform.h"

class QTextToSpeech;

// The system clipboard (and, on X11, nothing else: the selection is the player's).
class CQtClipboard : public IVelClipboard {
  public:
    void SetText(const std::string& utf8) override;
};

class CQtClock : public IVelClock {
  public:
    VelLocalTime Now() const override;
};

// Qt TextToSpeech with its default engine (speech-dispatcher on a Debian desktop), in Japanese
// when the engine has it. The engine is started when something is first to be read.
class CQtSpeech : public IVelSpeech {
  public:
    CQtSpeech();
    ~CQtSpeech() override;
    CQtSpeech(const CQtSpeech&) = delete;
    CQtSpeech& operator=(const CQtSpeech&) = delete;

    bool Available() const override;
    void Say(const std::string& utf8) override;
    void Stop() override;

  private:
    bool m_available = false;
    std::unique_ptr<QTextToSpeech> m_tts;
};
