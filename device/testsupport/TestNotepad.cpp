/*
 * Turns a fault written as text into a filter on the simulated notepad's answers, and links the PC
 * side to that notepad without a serial line. Sending runs the notepad at once, passes its
 * response through the filter and queues it; receiving takes the oldest queued response. An empty
 * queue reads as a time-out.
 */
#include "device/testsupport/TestNotepad.h"

#include <algorithm>
#include <charconv>

#include "device/lumora/DuvAdedozException.h"
#include "platform/bytes/ByteOrder.h"

namespace kxtest {

NotepadFault parseFault(std::string_view text) {
    if (text == "silence") {
        return {NotepadFault::SILENCE, 0};
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    std::uint32_t value = 0;
    const std::string_view number = text.substr(colon + 1);
    // Without leading digits the value stays 0, so "short:" cuts a response to nothing, while
    // "short:12x" gives 12.
    std::from_chars(number.data(), number.data() + number.size(), value);
    const std::string_view kind = text.substr(0, colon);
    if (kind == "version") {
        return {NotepadFault::VERSION, value};
    }
    if (kind == "short") {
        return {NotepadFault::SHORT, value};
    }
    if (kind == "rc") {
        return {NotepadFault::RETURN_CODE, value};
    }
    return {};
}

Lumora::SimulatedNotepad::ResponseFilter faultFilter(NotepadFault fault) {
    return [fault](const Lumora::message::Header& verb, std::vector<std::uint8_t>& response) {
        // Action 0 is let through before the fault is looked at, so even silence leaves it
        // answered.
        if (verb.action == 0) {
            return true;
        }
        switch (fault.kind) {
            case NotepadFault::SILENCE:
                return false;
            case NotepadFault::VERSION:
                zoq::platform::putBe32(response.data(), fault.value);
                break;
            case NotepadFault::SHORT:
                // This can only shrink a response: short:20 cuts 30 bytes to 20 but leaves 12
                // bytes at 12.
                response.resize(std::min<std::size_t>(response.size(), fault.value));
                break;
            case NotepadFault::RETURN_CODE:
                zoq::platform::putBe32(response.data() + 12, fault.value);
                break;
            case NotepadFault::NONE:
                break;
        }
        return true;
    };
}

int SimulatorLink::send(const std::uint8_t* data, std::uint32_t length) {
    // Recorded before the notepad runs, so a message it rejects still shows up in sent().
    sent_.emplace_back(data, data + length);
    try {
        auto response = notepad_.answer(data, length);
        if (!filter || filter(notepad_.lastVerb(), response)) {
            replies_.push_back(std::move(response));
        }
    } catch (const Lumora::DuvAdedozException&) {
        // The notepad drops what it cannot read; the PC sees a time-out.
    }
    return 0;
}

int SimulatorLink::get(Lumora::LinkFrame& frame, std::int64_t) {
    if (getResult != 0) {
        return getResult;
    }
    if (replies_.empty()) {
        return 7;
    }
    // Moved into a member because the frame only points at the bytes; they stay there until the
    // next reply is taken.
    held_ = std::move(replies_.front());
    replies_.pop_front();
    frame = {held_.data(), static_cast<std::uint32_t>(held_.size()), 0};
    return 0;
}

}  // namespace kxtest
