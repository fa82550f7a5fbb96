// screen_png <file.png>: the screen of $DISPLAY as a PNG (scripts/run and
// the smoke test).
#include <wx/init.h>

#include <cstdio>

#include "vistaro_test/screenshot.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    wxInitializer toolkit;
    if (!vistaro_test::WriteScreenPng(argv[1])) {
        std::fprintf(stderr, "screen_png: cannot read the screen\n");
        return 1;
    }
    return 0;
}
