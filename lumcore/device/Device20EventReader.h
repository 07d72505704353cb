#pragma once

#include <cstdint>
#include <functional>

namespace Lumora {

class Device20EventHandler;
class InkInputStream;

// Walks a device event stream and hands each event to a handler. After
// damage it resumes at the next four zero bytes.
class Device20EventReader {
public:
    // `longTimes`: event times are 8-byte millisecond counts, not 6-byte
    // packed dates. The handler is not owned.
    Device20EventReader(Device20EventHandler* handler, bool longTimes);

    // Reads from the stream's position; maxEvents -1 means no limit. Answers
    // the number of events handled.
    std::int32_t read(InkInputStream& input, std::int32_t maxEvents = -1);
    // Walks the same events as read, telling only each one's code: bodies
    // are skipped, not copied or decoded, so that a stream can be searched
    // for an event cheaply. Ends at the end of the data or when `visit`
    // answers false; needs no handler.
    void skim(InkInputStream& input, const std::function<bool(unsigned char)>& visit) const;

private:
    Device20EventHandler* handler_;
    bool longTimes_;
};

}  // namespace Lumora
