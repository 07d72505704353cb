// Prints the pen-down mapping as another process sees it: "button N".
#include <cstdio>

#include "device/kxmouse/KxMouse.h"

int main() {
    std::int32_t button = 0;
    const int result = KxTabletGetButtonMapInfo(0, &button);
    std::printf("button %d result %d\n", button, result);
    return 0;
}
