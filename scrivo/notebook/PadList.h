#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/pad/PadPageSet.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/DataModelType.h"
#include "scrivo/undo/UMOperation.h"

// Told of every change of the pad list, in the order of registration.
class PadListListener {
public:
    virtual ~PadListListener() = default;
    virtual void padAdded(const Lumora::Handle<ArchivePad>& pad) = 0;
    virtual void livePadChanged(const Lumora::Handle<ArchivePad>& pad) = 0;
    virtual void activePadChanged(const Lumora::Handle<ArchivePad>& pad) = 0;
    virtual void padChanged(const Lumora::Handle<ArchivePad>& pad) = 0;
    virtual void padRemoved(const Lumora::Handle<ArchivePad>& pad) = 0;
};

// The pads of the archive in archive order, mirrored at construction and on
// every updateFromArchive(): the live pad (the one being written) and the
// active pad (the one the user looks at).
class PadList final : public DataModelType {
public:
    explicit PadList(PadCreator& creator);
    ~PadList() override;
    PadList(const PadList&) = delete;
    PadList& operator=(const PadList&) = delete;

    // Never throws: errors of the archive are reported to the user.
    void updateFromArchive();

    Lumora::Handle<DataModelItem> getActiveItem() const override;
    Lumora::PageSet getPageSet() const override;
    PageLocator getPageLocator() const override;
    Lumora::ScribbleAttributeIndex getIndex() const override;
    std::int32_t getCurrentPage() const override { return currentPage_; }
    void setCurrentPage(std::int32_t page) override;
    CommandHistory* getHistory() const override;

    Lumora::Handle<ArchivePad> getFirstPad() const { return first_; }
    Lumora::Handle<ArchivePad> getLivePad() const { return live_; }
    Lumora::Handle<ArchivePad> getActivePad() const { return active_; }
    Lumora::Handle<ArchivePad> findPad(const std::string& name) const;
    Lumora::Handle<ArchivePad> findPadByLocation(const std::string& location) const;
    bool selectPad(const std::string& name);
    Lumora::PadPageSet getPadPageSet() const;
    void setAllPagesMode(bool allPages) { allPages_ = allPages; }
    bool getAllPagesMode() const { return allPages_; }
    void setHistorySize(std::int32_t capacity);
    std::int32_t getHistorySize() const { return historyCapacity_; }
    std::size_t addListener(PadListListener* listener);
    void removeListener(PadListListener* listener);

    void addPad(const Lumora::Handle<ArchivePad>& pad);
    void removePad(const Lumora::Handle<ArchivePad>& pad);
    Lumora::Handle<ArchivePad> findPreviousPad(const Lumora::Handle<ArchivePad>& pad) const;
    void setActivePad(const Lumora::Handle<ArchivePad>& pad);
    void notifyPadChanged(const Lumora::Handle<ArchivePad>& pad);

private:
    using PadMap = std::map<std::string, Lumora::Handle<ArchivePad>>;
    // A pad is known by its number and start time, which never change.
    using PadKey = std::pair<std::int32_t, std::int64_t>;

    // Answers the failing HRESULT of the archive, S_OK when all went well.
    std::int32_t synchronise();
    void synchronisePad(std::int32_t position, std::int32_t activeNumber,
                        const std::string& fileName, bool visible, std::int64_t startTime,
                        std::int64_t endTime, std::int32_t padNumber);
    Lumora::Handle<ArchivePad> findByNumber(std::int32_t padNumber, std::int64_t startTime) const;
    // The map by name or by location, made at its first question from the
    // list in order and kept up to date from then on.
    const PadMap& namesIndexed() const;
    const PadMap& locationsIndexed() const;
    template <class F>
    void tell(F&& call) {
        const std::vector<PadListListener*> listeners = listeners_;
        for (PadListListener* listener : listeners) {
            call(*listener);
        }
    }

    PadCreator& creator_;
    std::int32_t historyCapacity_ = 10;
    // Only the key map is made at start: the others need every pad's name.
    std::multimap<PadKey, Lumora::Handle<ArchivePad>> byKey_;  // in list order
    mutable std::optional<PadMap> byName_;
    mutable std::optional<PadMap> byLocation_;
    Lumora::Handle<ArchivePad> first_;
    Lumora::Handle<ArchivePad> last_;
    Lumora::Handle<ArchivePad> live_;
    Lumora::Handle<ArchivePad> active_;
    std::int32_t currentPage_ = -1;
    bool allPages_ = false;
    std::vector<PadListListener*> listeners_;
};

// Tells the list's listeners that a pad changed, once a command has run. It
// holds the pad by its link: the command lives in the pad's own history.
using NotifyPadChangedOperation = UMFOperation1<'u', PadList*, DataModelItem::Link>;
template <>
void NotifyPadChangedOperation::run();
