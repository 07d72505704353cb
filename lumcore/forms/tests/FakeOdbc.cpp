// A driver manager for failure paths: connecting answers what the test sets
// (success-with-information unless told otherwise), every statement is refused,
// and the handles not yet freed are counted.

#include <cstdint>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int handles = 0;
short connectAnswer = 1;
}  // namespace

EXPORT void FakeOdbcConnectAnswer(short answer) {
    connectAnswer = answer;
}
EXPORT int FakeOdbcOpenHandles() {
    return handles;
}
EXPORT short SQLAllocHandle(short, void*, void** out) {
    *out = &handles;
    ++handles;
    return 0;
}
EXPORT short SQLConnect(void*, unsigned char*, short, unsigned char*, short, unsigned char*,
                        short) {
    return connectAnswer;
}
EXPORT short SQLDisconnect(void*) {
    return 0;
}
EXPORT short SQLExecDirect(void*, unsigned char*, int) {
    return -1;
}
EXPORT short SQLFreeHandle(short, void*) {
    --handles;
    return 0;
}
EXPORT short SQLSetEnvAttr(void*, int, void*, int) {
    return 0;
}
EXPORT short SQLBindParameter(void*, unsigned short, short, short, short, std::uint64_t, short,
                              void*, std::int64_t, std::int64_t*) {
    return 0;
}
EXPORT short SQLGetInfo(void*, unsigned short, void* out, short room, short* length) {
    std::strncpy(static_cast<char*>(out), "\"", static_cast<std::size_t>(room));
    *length = 1;
    return 0;
}
