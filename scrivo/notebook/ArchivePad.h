#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lumcore/base/Handle.h"
#include "lumcore/pad/PadPageSet.h"
#include "scrivo/notebook/DataModelItem.h"

// A read-only pad over one pad file of the archive, named after its number and
// dates. The pad list holds every pad as an ArchivePad and links them in
// archive order through their next links.
class ArchivePad : public DataModelItem {
public:
    ArchivePad(std::string padFileName, std::int32_t padNumber, std::int64_t startTime,
               std::int64_t endTime);
    ~ArchivePad() override;

    // Both made on first use: a start names no pad the user does not see.
    std::string getName() const override;
    std::string getLocation() const override;
    Lumora::PageSet getPageSet() override;
    Lumora::ScribbleAttributeIndex getIndex() override;
    bool save() override { return false; }

    // Opens the pad file on first use; opening errors reach the caller.
    virtual Lumora::PadPageSet getPadPageSet();
    virtual Lumora::PadPageSet getAllPages();
    // Closes the pad; the next use reads the pad file again.
    virtual void unload();
    virtual void setHistorySize(std::int32_t) {}
    virtual void clearHistory() {}

    // A new end time closes the pad and renames it; an equal one does nothing.
    void setEndTime(std::int64_t endTime);

    const std::string& getPadFileName() const { return padFileName_; }
    std::int32_t getPadNumber() const { return padNumber_; }
    std::int64_t getStartTime() const { return startTime_; }
    std::int64_t getEndTime() const { return endTime_; }
    const Lumora::Handle<ArchivePad>& getNext() const { return next_; }
    void setNext(Lumora::Handle<ArchivePad> next) { next_ = std::move(next); }

    // The short pad name and the name with the dates, from the resource strings.
    static std::string formatLocation(std::int32_t padNumber);
    static std::string formatName(std::int32_t padNumber, std::int64_t startTime,
                                  std::int64_t endTime);

protected:
    bool isOpen() const { return padPageSet_.has_value(); }
    // Keeps an opened page set, named by the pad's location.
    void setPadPageSet(Lumora::PadPageSet pageSet);
    void closePadPageSet();
    // Only while open.
    const Lumora::PadPageSet& padPageSet() const { return *padPageSet_; }

private:
    std::string padFileName_;
    // Made when first asked for; pads live on the thread of their list.
    mutable std::optional<std::string> location_;
    mutable std::optional<std::string> name_;
    std::int32_t padNumber_;
    std::int64_t startTime_;
    std::int64_t endTime_;
    // None until opened: an empty set costs an allocation a pad.
    std::optional<Lumora::PadPageSet> padPageSet_;
    Lumora::Handle<ArchivePad> next_;
};

// Makes the pads of the pad list; this base makes plain archive pads.
class PadCreator {
public:
    virtual ~PadCreator() = default;
    virtual Lumora::Handle<ArchivePad> createPad(const std::string& padFileName,
                                                 std::int32_t padNumber, std::int64_t startTime,
                                                 std::int64_t endTime,
                                                 std::int32_t historyCapacity);
    static PadCreator& defaultInstance();
};
