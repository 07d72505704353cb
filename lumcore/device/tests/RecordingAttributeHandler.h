/*
 * Turns each handler callback into a line of text, so a test can compare what a reader reported,
 * and in which order, with a list of expected strings. Every callback appends to `log`; the two
 * menu list callbacks also append the menu entries to `names`. Nothing clears either vector, not
 * even reset(), which is logged like the rest, so a handler used for two reads holds the lines of
 * both.
 */
#pragma once

// Attribute handlers that log every call for the reader tests, and what a
// reader test gets back.
#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"

namespace Lumora::test {

// The pages a reader returned, or those it had read when it failed with `error`.
struct Upload {
    PageSet pages;
    std::string error;
};

class RecordingDevice20Handler : public Device20FormatAttributeHandler {
public:
    std::vector<std::string> log;
    std::vector<std::string> names;

    void reset() override { log.push_back("reset"); }
    // Only the first byte of the table is read, so `table` must point to at least one: a first
    // byte of 11 with flag 0 gives "table 11 flag 0".
    void handlePageTable(const unsigned char* table, std::int32_t flag) override {
        log.push_back("table " + std::to_string(table[0]) + " flag " + std::to_string(flag));
    }
    // Looks the page up again by its index, so the suffix shows a page that was announced under an
    // index where the set holds a different one.
    void handlePageCreation(std::int32_t entry, Page& page, PageSet& pageSet,
                            std::int32_t index) override {
        log.push_back("created " + std::to_string(index) + " entry " + std::to_string(entry) +
                      " at " + std::to_string(page.getCreateDate()) +
                      (pageSet.pageAt(index) == page ? "" : " (not in set)"));
    }
    void handlePageEvent(std::int32_t index, const std::int64_t& entry,
                         std::int64_t time) override {
        log.push_back("page " + std::to_string(index) + " entry " + std::to_string(entry) + " at " +
                      std::to_string(time));
    }
    // Only the length of the body is kept: two different bodies of 12 bytes on page 0 both give
    // "button 12 on 0".
    void handleButtonEvent(const Bytes& body, PageSet&, std::int32_t index) override {
        log.push_back("button " + std::to_string(body.length()) + " on " + std::to_string(index));
    }
    void handleRightMenuList(std::int32_t count, const std::int32_t* ids,
                             const std::string* longNames, const std::string* shortNames) override {
        menuList("right", count, ids, longNames, shortNames);
    }
    void handleLeftMenuList(std::int32_t count, const std::int32_t* ids,
                            const std::string* longNames, const std::string* shortNames) override {
        menuList("left", count, ids, longNames, shortNames);
    }
    void handleRightMenuEvent(std::int32_t item, const std::int64_t& time, PageSet&,
                              std::int32_t index) override {
        log.push_back("right " + std::to_string(item) + " at " + std::to_string(time) + " on " +
                      std::to_string(index));
    }
    void handleLeftMenuEvent(std::int32_t item, const std::int64_t& time, PageSet&,
                             std::int32_t index) override {
        log.push_back("left " + std::to_string(item) + " at " + std::to_string(time) + " on " +
                      std::to_string(index));
    }
    void handlePageErase(const std::int64_t& time, std::int32_t index) override {
        log.push_back("erase " + std::to_string(index) + " at " + std::to_string(time));
    }
    void postProcess(PageSet& pageSet) override {
        log.push_back("post " + std::to_string(pageSet.pageCount()));
    }

private:
    // The long names come first in the arguments but last in the entry: id 7 with long name "Erase
    // page" and short name "Erase" becomes "7:Erase|Erase page". The three arrays must hold
    // `count` elements; a count of 0 logs its line and adds no names. Entries do not carry their
    // side, so the counts in `log` are needed to tell which names belong to which menu.
    void menuList(const std::string& side, std::int32_t count, const std::int32_t* ids,
                  const std::string* longNames, const std::string* shortNames) {
        log.push_back(side + " list " + std::to_string(count));
        for (std::int32_t i = 0; i < count; ++i) {
            names.push_back(std::to_string(ids[i]) + ":" + shortNames[i] + "|" + longNames[i]);
        }
    }
};

// Shares the wording of the Device20 recorder for the callbacks both have, so expected lines such
// as "button 12 on 0" or "post 1" can be written the same way for either.
class RecordingDevice0Handler : public DeviceFormatAttributeHandler {
public:
    std::vector<std::string> log;

    void reset() override { log.push_back("reset"); }
    void handleButtonEvent(const Bytes& body, PageSet&, std::int32_t index) override {
        log.push_back("button " + std::to_string(body.length()) + " on " + std::to_string(index));
    }
    void handleBookmarkEvent(const Bytes& body, PageSet&, std::int32_t index) override {
        log.push_back("bookmark " + std::to_string(body.length()) + " on " + std::to_string(index));
    }
    void postProcess(PageSet& pageSet) override {
        log.push_back("post " + std::to_string(pageSet.pageCount()));
    }
};

}  // namespace Lumora::test
