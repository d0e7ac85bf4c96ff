// vel-replay: the game without a screen, driven by a file of input events.
#include "app/Replay.h"
#include "gfx/Dib.h"

int main(int argc, char** argv) {
    return RunReplay(argc, argv, BuiltInPictureTable());
}
