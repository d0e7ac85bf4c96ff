// vel: the game in its window.
#include "app/Vel.h"
#include "gfx/Dib.h"

int main(int argc, char** argv) {
    return RunGame(argc, argv, BuiltInPictureTable());
}
