// The tests' resource library: its Qt resources register when it is loaded.
extern "C" __attribute__((visibility("default"))) int zoqUiTestResourceVersion() {
    return 1;
}
