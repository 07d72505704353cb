/*
 * Lets code receive a device stream as a series of calls, made in stream order. The event calls
 * return nothing; only handleUnknownEvent and handleFileFormatException steer the reader through
 * their results. A run normally closes with handleEndOfFile, also after an I/O failure or at the
 * event limit, but when handleUnknownEvent answers false it ends without a further call. The
 * second class supplies empty or permissive defaults for all of these.
 */
#pragma once

#include <cstdint>

namespace Lumora {

// Declared only, as they are used here just by reference; a handler that looks inside one includes
// its header.
class Bytes;
class FileFormatException;
class IOException;

// Receives the events of a device stream from Device20EventReader, one
// operation per event code. `header` holds the 5 header bytes, `body` the
// whole body (time included), `offset` the header's position counted from
// where reading started.
class Device20EventHandler {
public:
    Device20EventHandler() = default;
    // There are no fields to copy, so both operations do nothing, and a derived class copies its
    // own state.
    Device20EventHandler(const Device20EventHandler&) {}
    Device20EventHandler& operator=(const Device20EventHandler&) { return *this; }
    virtual ~Device20EventHandler();

    // A FileFormatException or IOException thrown from this or another event call is caught by the
    // reader and treated like damage or a failure in the stream itself. The body can be shorter
    // than the event's full length when the data ends inside it, so check its length before
    // indexing.
    virtual void handleEventCODE6(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventSTART3(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventCODE14(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventCODE13(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventCODE10(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    // `longForm` is true for code 84.
    virtual void handleEventPAGE(const Bytes& header, const Bytes& body, std::int32_t offset,
                                 bool longForm) = 0;
    // `length` is the stroke's length field; `hidden` is true for code 1.
    virtual void handleEventSTROKE(const Bytes& header, const Bytes& body, std::int32_t offset,
                                   std::int32_t length, bool hidden) = 0;
    virtual void handleEventBUTTON(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventCODE5(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventCODE58(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventCODE53(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventCODE54(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    virtual void handleEventRIGHT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                            std::int32_t offset) = 0;
    virtual void handleEventLEFT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                           std::int32_t offset) = 0;
    virtual void handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                            std::int32_t offset) = 0;
    // `count` is 0 to 127, from the count byte that follows the time in `body`. The items come
    // after that byte, and there may be fewer of them than `count` if the data ends early.
    virtual void handleEventRIGHT_MENU_LIST(const Bytes& header, const Bytes& body,
                                            std::int32_t offset, std::int32_t count) = 0;
    // Framed like the right-hand list: with 6-byte times, the count is body[6] and the first item
    // starts at body[7].
    virtual void handleEventLEFT_MENU_LIST(const Bytes& header, const Bytes& body,
                                           std::int32_t offset, std::int32_t count) = 0;
    virtual void handleEventPAGE_TABLE(const Bytes& header, const Bytes& body,
                                       std::int32_t offset) = 0;
    virtual void handleEventERASE_PAGE(const Bytes& header, const Bytes& body,
                                       std::int32_t offset) = 0;
    virtual void handleEventCODE83(const Bytes& header, const Bytes& body, std::int32_t offset) = 0;
    // True to skip the event and go on; false stops reading at once.
    virtual bool handleUnknownEvent(const Bytes& header, std::int32_t offset) = 0;
    // True to resynchronise and go on; false ends reading.
    virtual bool handleFileFormatException(FileFormatException& exception,
                                           std::int64_t position) = 0;
    // `position` is where reading stopped, counted from where it started, not the event's header.
    // The reader cannot be told to go on: handleEndOfFile follows at once.
    virtual void handleIOException(const IOException& exception, std::int64_t position) = 0;
    // Comes at most once in a read, as its last call. Besides the end of the data, it marks a
    // reached event limit and a refused format error.
    virtual void handleEndOfFile() = 0;
};

// Ignores every event and every damaged one, so a handler derived from it
// overrides only what it needs and never stops the reader early.
class Device20EventHandlerBase : public Device20EventHandler {
public:
    Device20EventHandlerBase() = default;
    Device20EventHandlerBase(const Device20EventHandlerBase& other) = default;
    Device20EventHandlerBase& operator=(const Device20EventHandlerBase&) = default;
    ~Device20EventHandlerBase() override;

    // Doing nothing here still leaves the event counted, because the reader counts it after the
    // call returns.
    void handleEventCODE6(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventSTART3(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE14(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE13(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE10(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventPAGE(const Bytes&, const Bytes&, std::int32_t, bool) override {}
    void handleEventSTROKE(const Bytes&, const Bytes&, std::int32_t, std::int32_t, bool) override {}
    void handleEventBUTTON(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE5(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE58(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE53(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE54(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventRIGHT_MENU_ITEM(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventLEFT_MENU_ITEM(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventLEFT_MENU_ITEM2(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventRIGHT_MENU_LIST(const Bytes&, const Bytes&, std::int32_t,
                                    std::int32_t) override {}
    void handleEventLEFT_MENU_LIST(const Bytes&, const Bytes&, std::int32_t,
                                   std::int32_t) override {}
    void handleEventPAGE_TABLE(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventERASE_PAGE(const Bytes&, const Bytes&, std::int32_t) override {}
    void handleEventCODE83(const Bytes&, const Bytes&, std::int32_t) override {}
    // True makes the reader search for the next four zero bytes, since an unknown code has no
    // length to skip by.
    bool handleUnknownEvent(const Bytes&, std::int32_t) override { return true; }
    bool handleFileFormatException(FileFormatException&, std::int64_t) override { return true; }
    // Nothing to decide: the reader ends by itself after this call.
    void handleIOException(const IOException&, std::int64_t) override {}
    void handleEndOfFile() override {}
};

}  // namespace Lumora
