// Writes a page of handwriting-like ink to the file named on the command
// line, for trying Clipslate by hand and for its screenshots.
#include <cstdio>

#include "viewers/clipslate/tests/TestInk.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <ink file to write>\n", argv[0]);
        return 1;
    }
    clipslate::test::writeInkFile(argv[1], {clipslate::test::handwriting()});
    return 0;
}
