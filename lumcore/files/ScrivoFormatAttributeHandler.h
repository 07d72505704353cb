#pragma once

#include <cstdint>
#include <string>

#include "lumcore/base/InkArray.h"

namespace Lumora {

class PageSet;
class Scribble;

// Told about the labels of a "Veda" document while its pages are read: the
// recognised keywords with their ink, bookmarks and the notebook description.
// The page set is the one being built; the arrays belong to the reader.
class ScrivoFormatAttributeHandler {
public:
    ScrivoFormatAttributeHandler() = default;
    ScrivoFormatAttributeHandler(const ScrivoFormatAttributeHandler&) {}
    ScrivoFormatAttributeHandler& operator=(const ScrivoFormatAttributeHandler&) { return *this; }
    virtual ~ScrivoFormatAttributeHandler();

    virtual void reset() = 0;
    virtual void handleKeyword(const std::string* texts, std::int32_t count, std::int64_t time,
                               InkArray<Scribble>& ink, PageSet& pageSet,
                               std::int32_t pageIndex) = 0;
    virtual void handleBookmark(const std::string& text, std::int64_t time, PageSet& pageSet,
                                std::int32_t pageIndex) = 0;
    virtual void handleNotebookDescription(const std::string& text, PageSet& pageSet) = 0;
    virtual void postProcess(PageSet& pageSet) = 0;
};

// Ignores every label of a "Veda" document.
class TrivialScrivoFormatAttributeHandler : public ScrivoFormatAttributeHandler {
public:
    ~TrivialScrivoFormatAttributeHandler() override;
    void reset() override {}
    void handleKeyword(const std::string*, std::int32_t, std::int64_t, InkArray<Scribble>&,
                       PageSet&, std::int32_t) override {}
    void handleBookmark(const std::string&, std::int64_t, PageSet&, std::int32_t) override {}
    void handleNotebookDescription(const std::string&, PageSet&) override {}
    void postProcess(PageSet&) override {}

    static ScrivoFormatAttributeHandler* create();
};

}  // namespace Lumora
