// The recognizer key built from the input, read as the recognizer reads it.
// Each line is one value: a place letter, then "name=value" (the value may
// hold references). Places: v Variables, l the ENU language key, a Attr,
// i IAttr, u the user key, U the user's Attr, c the controller component,
// C its CompAttr, o the user override.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"
#include "recognition/penapi/Config.h"

namespace {

namespace reg = zoq::platform::registry;
using zoq::rec::vorn::kRootKey;

std::string_view placeKey(char place) {
    switch (place) {
        case 'v':
            return "Variables";
        case 'l':
            return "Languages\\ENU";
        case 'a':
            return "Recognizers\\Script\\handwriting\\Attr";
        case 'i':
            return "Recognizers\\Script\\handwriting\\IAttr";
        case 'u':
            return "Recognizers\\Script\\handwriting\\Users\\alice";
        case 'U':
            return "Recognizers\\Script\\handwriting\\Users\\alice\\Attr";
        case 'c':
            return "Recognizers\\Script\\handwriting\\Components\\controller";
        case 'C':
            return "Recognizers\\Script\\handwriting\\Components\\controller\\CompAttr";
        case 'o':
            return "Recognizers\\Script\\handwriting\\Override";
        default:
            return {};
    }
}

char gFolder[] = "/tmp/vorn-key-fuzz-XXXXXX";

void removeStore() {
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

void prepareStore() {
    static const bool ready = [] {
        if (::mkdtemp(gFolder) != nullptr) {
            ::setenv("ZOQ_HOME", gFolder, 1);
            std::atexit(removeStore);
        }
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        return true;
    }();
    (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareStore();
    reg::RegDeleteTree(reg::HKEY_LOCAL_MACHINE, kRootKey);
    reg::RegKey root = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kRootKey);
    root.createSubKey("Recognizers\\Script\\handwriting\\Components\\controller");
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.size() < 2) {
            continue;
        }
        const std::string_view key = placeKey(line[0]);
        const std::size_t equals = line.find('=', 1);
        if (key.empty() || equals == std::string_view::npos) {
            continue;
        }
        root.createSubKey(key).setString(line.substr(1, equals - 1), line.substr(equals + 1));
    }
    if (auto keys = zoq::rec::vorn::RecognizerKeys::open("Script", "handwriting", "alice")) {
        keys->readSetupInfo();
        keys->readInstanceAttributes();
        keys->lookupVariable("VQCURS");
    }
    return 0;
}
