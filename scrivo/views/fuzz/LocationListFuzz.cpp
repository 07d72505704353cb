// Reads arbitrary bytes as the search bar's location field: split into quoted
// names and turned into places and scope. Whatever the text, every name is a
// piece of it, and the scope holds only the three place bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/plugin/SharedLibrary.h"
#include "platform/resources/ResourceLibrary.h"
#include "scrivo/views/CQVSearchDlgBar.h"

namespace {

// The location words come from the program's strings, when they can be had.
void loadStrings() {
    static const bool loaded = [] {
        try {
            zoq::platform::setCurrentResources(
                std::make_shared<const zoq::platform::ResourceLibrary>(
                    zoq::platform::ResourceLibrary::load("QVResources")));
        } catch (const zoq::platform::PluginError&) {
            return false;
        }
        return true;
    }();
    static_cast<void>(loaded);
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) {
        return 0;
    }
    loadStrings();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool livePad : {false, true}) {
        std::vector<std::string> names;
        std::uint32_t scope = 0;
        bool unfiled = false;
        CQVSearchDlgBar::parseLocationList(text, livePad, names, scope, unfiled);
        check((scope & ~7u) == 0);
        std::size_t total = 0;
        for (const std::string& name : names) {
            check(text.find(name) != std::string_view::npos);
            total += name.size();
        }
        check(total <= text.size());
    }
    return 0;
}
