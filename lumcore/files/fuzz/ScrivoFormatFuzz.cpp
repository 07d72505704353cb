// Reads arbitrary bytes as a "Veda" document following its format number,
// with a handler that looks at every label it is given.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/files/ScrivoFormatAttributeHandler.h"
#include "lumcore/files/ScrivoFormatReader.h"
#include "lumcore/model/Scribble.h"

namespace {

// Adds up text lengths and stroke counts so that every text and scribble the reader passes in is
// really accessed. A wrong count or a dangling element then shows up here, not only when a real
// handler uses it.
class TouchingHandler : public Lumora::TrivialScrivoFormatAttributeHandler {
public:
    void handleKeyword(const std::string* texts, std::int32_t count, std::int64_t,
                       Lumora::InkArray<Lumora::Scribble>& ink, Lumora::PageSet&,
                       std::int32_t) override {
        for (std::int32_t i = 0; i < count; ++i) {
            sink_ += texts[i].size();
        }
        for (std::int32_t i = 0; i < ink.size(); ++i) {
            sink_ += static_cast<std::size_t>(ink.at(i).strokeCount());
        }
    }

private:
    std::size_t sink_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Lumora::ScrivoFormatReader reader(in, nullptr);
    TouchingHandler handler;
    // Malformed input is expected to end in a Lumora exception, which counts as a normal run. An
    // exception of another type is not caught and ends the fuzzing run.
    try {
        reader.readPageSet(&handler);
    } catch (const Lumora::Exception&) {
    }
    return 0;
}
