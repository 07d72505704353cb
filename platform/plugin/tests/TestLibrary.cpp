// A library for the loader's tests to find and call.
extern "C" __attribute__((visibility("default"))) int TestDouble(int value) {
    return 2 * value;
}
extern "C" __attribute__((visibility("default"))) const char* TestName() {
    return "test library";
}
