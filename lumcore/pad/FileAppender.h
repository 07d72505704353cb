/*
 * Keeps the state that turns a run of device events into pad content: the open block and its page,
 * the first and latest times, the upload's page table and the identifier translation. The handlers
 * take the events in upload order and update this state along with the writer's index, while the
 * private helpers hold the steps they share. handleEndOfFile must come last, as it closes the open
 * block and queues the page table patch.
 */
#pragma once

#include <array>
#include <cstdint>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/device/Device20EventHandler.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"

namespace Lumora {

class AppendBuffer;

// Copies the events of one upload into the append buffer, which lands them in
// the pad from `baseOffset` on, cuts them into blocks per page and updates the
// writer's in-memory index: page records, pad-wide menu identifiers, stored
// header events. A later upload's page table is left to the writer's next
// index rewrite as a patch.
class FileAppender : public Device20EventHandlerBase {
public:
    // The writer and the buffer are kept by reference and the handler as a plain pointer, so they
    // must outlive the appender. The handler may be null.
    FileAppender(IndexedDeviceFileWriter& writer, AppendBuffer& buffer, bool format3,
                 std::int32_t baseOffset, IndexedDeviceFileWriter::AppendHandler* handler);
    FileAppender(const FileAppender&) = delete;
    FileAppender& operator=(const FileAppender&) = delete;
    ~FileAppender() override;

    // Stays 0 when no event with a time was counted.
    std::int64_t latestTime() const { return latestTime_; }

    void handleEventCODE6(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventSTART3(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventCODE14(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventCODE13(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventPAGE(const Bytes& header, const Bytes& body, std::int32_t offset,
                         bool longForm) override;
    void handleEventSTROKE(const Bytes& header, const Bytes& body, std::int32_t offset,
                           std::int32_t length, bool hidden) override;
    void handleEventBUTTON(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventCODE5(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventCODE10(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventCODE58(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventCODE53(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventCODE54(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventRIGHT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;
    void handleEventLEFT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                   std::int32_t offset) override;
    void handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;
    void handleEventRIGHT_MENU_LIST(const Bytes& header, const Bytes& body, std::int32_t offset,
                                    std::int32_t count) override;
    void handleEventLEFT_MENU_LIST(const Bytes& header, const Bytes& body, std::int32_t offset,
                                   std::int32_t count) override;
    void handleEventPAGE_TABLE(const Bytes& header, const Bytes& body,
                               std::int32_t offset) override;
    void handleEventERASE_PAGE(const Bytes& header, const Bytes& body,
                               std::int32_t offset) override;
    void handleEventCODE83(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    bool handleUnknownEvent(const Bytes& header, std::int32_t offset) override;
    bool handleFileFormatException(FileFormatException& exception, std::int64_t position) override;
    void handleIOException(const IOException& exception, std::int64_t position) override;
    void handleEndOfFile() override;

private:
    // Start of the left menu's half of translation_; the right menu uses slots 0 to 255.
    static constexpr std::int32_t leftHalf = 256;

    // Size in bytes of the time that opens an event body, and so the offset of the field after it.
    std::uint32_t timeLength() const { return format3_ ? 8 : 6; }
    // Counts the new bytes so far, held ones included. It is not a file offset until baseOffset_
    // is added.
    std::int32_t position() const;
    void copy(const Bytes& header, const Bytes& body);
    // IOException when the upload ended inside an event of fixed length.
    void requireFixedBody(const Bytes& header, const Bytes& body) const;
    void copyFixed(const Bytes& header, const Bytes& body);
    std::int64_t readTime(const Bytes& body) const;
    // For strokes and menu items: also dates the open block and marks it as having content, which
    // noteFirstAndLatest does not.
    void noteTime(std::int64_t time);
    void noteFirstAndLatest(std::int64_t time);
    // Ends the current block at `position`; it joins the index only when it
    // holds timed content of a page with a record.
    void endBlock(std::int32_t position);
    void menuItem(const Bytes& header, const Bytes& body, std::int32_t offset, bool right);
    void menuList(const Bytes& header, const Bytes& body, std::int32_t offset, std::int32_t count,
                  bool right);
    // `half` is 0 or leftHalf. The result is an identifier within that half, without the offset of
    // the half.
    std::int32_t chooseIdentifier(std::int32_t index, std::int32_t half) const;
    void reportError(FileFormatException& exception, std::int32_t offset);

    IndexedDeviceFileWriter& writer_;
    AppendBuffer& buffer_;
    bool format3_;
    std::int32_t baseOffset_;
    IndexedDeviceFileWriter::AppendHandler* handler_;
    // Used to test that strokes decode; their bytes are copied unchanged.
    HuffmanDeviceCodec codec_;
    // Stays 0 until the first time that is not 0.
    std::int64_t firstTime_ = 0;
    std::int64_t latestTime_ = 0;
    // Empty until the page table event comes; the handlers test its length to know whether it has.
    Bytes uploadPageTable_;
    // Set when an entry was translated or assigned. Without it, the end of the upload queues no
    // patch.
    bool pageTableChanged_ = false;
    // Maps an upload's menu index to the pad's identifier, one half per menu; a slot of 0 is free.
    std::array<std::uint8_t, 512> translation_{};
    // Null while the open page has no record, which keeps its block out of the index.
    Handle<IndexedDeviceFileWriter::PageInfo> currentPage_;
    // Null until the first valid page event, and again after the end of the upload.
    Handle<IndexedDeviceFileBlock> currentBlock_;
    // Turned on by a stroke or menu item and off when a new block opens.
    bool blockHasContent_ = false;
};

}  // namespace Lumora
