// A game state to measure and to check frames with: a document over an application object, its
// pictures made in memory and loaded from a scratch archive as the game loads them, and the text
// of a page and of a choice list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/VelApp.h"
#include "engine/VelDoc.h"
#include "tests/support/Fakes.h"

struct BenchScene {
    BenchScene();

    // Background 0 or 1 into m_screen, the start-up transition over.
    void SetBackground(int which);
    // The two 200 x 400 characters in slots 0 and 1 at their fade levels (0 hides nothing: the
    // slot stays shown), the text window on, the small character running sequence `chibi`.
    void SetCharacters(int fade0, int fade1, int chibi = 2);
    // `n` lines of the page (each wraps once in a 640 wide window), the text window shown.
    void SetTextLines(int n);
    // `n` live choice captions, the one under the mouse `index` (-1 none).
    void SetCaptions(int n, int index = -1);

    // Japanese lines, long enough to wrap once in the text box, and short captions (UTF-8).
    static const std::vector<std::string>& Lines();
    static const std::vector<std::string>& Captions();

    // Empties the work picture (the view then shows black) and loads it again.
    void DropWorkPicture();
    void ReloadWorkPicture();

    TempDir dir;
    std::string archive;
    uint32_t workOffset = 0;
    CVelApp app;
    std::unique_ptr<CVelDoc> doc;
    std::vector<uint8_t> backgrounds[2];
};
