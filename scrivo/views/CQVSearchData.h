#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/OrderedScribbleAttributeList.h"
#include "lumcore/base/Handle.h"
#include "platform/ui/gdi/ImageList.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/shell/ColumnHandlers.h"

class CAntiAliasPageDrawer;
class CQVLabelCallback;
class CQVLabelCheckCallback;
class CQVLabelDateCallback;
class CQVLabelPriorityCallback;
class CScrivoDoc;
class CSearchFrame;
class DataModelItem;
namespace Lumora {
class Attribute;
class ScribbleAttributeIndexEntry;
}  // namespace Lumora

// The search results' side of the list columns: each callback reads the
// rows of the document's search list, sorts the list by its column and
// writes edits back as undoable attribute changes on the notebook that holds
// the row. A row's result is an index entry, or a page when the search has
// no label types; rows without an entry answer neutral values.
class CQVSearchData {
public:
    using Entry = Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>;
    using EntryComparator = Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator>;

    explicit CQVSearchData(CSearchFrame* frame) : m_pFrame(frame) {}
    virtual ~CQVSearchData();
    CQVSearchData(const CQVSearchData&) = delete;
    CQVSearchData& operator=(const CQVSearchData&) = delete;

protected:
    CScrivoDoc* Document() const;
    SearchList* Results() const;
    // The row's entry; empty for a page result or a row out of range.
    Entry EntryOf(int row) const;
    // The notebook or pad holding the row's page, and the page's index in it.
    Lumora::Handle<DataModelItem> ItemOf(int row) const;
    std::int32_t PageIndexOf(int row) const;
    // Replaces the entry's attribute on its notebook as one undoable command.
    bool SubmitChange(int row, const Entry& entry, const Lumora::Handle<Lumora::Attribute>& before,
                      const Lumora::Handle<Lumora::Attribute>& after) const;
    // The column's order: only the direction when the list is sorted by the
    // column already, else `comparator` in the asked direction.
    bool Sort(zoq::platform::ui::ListCtrl* list, int column, bool ascending,
              const Lumora::Handle<SearchList::Comparator>& comparator) const;
    // Opens the row's notebook at the row's page.
    void GoToRowPage(int row) const;

    CSearchFrame* m_pFrame;
};

// Texts of the entries; edits change the label's text, recognition offers
// alternatives.
class CQVTextCallback : public CComboTextColumnHandler::ComboTextCallback, public CQVSearchData {
public:
    explicit CQVTextCallback(CSearchFrame* frame) : CQVSearchData(frame) {}

    bool SortItems(zoq::platform::ui::ListCtrl* list, int column, bool ascending) override;
    std::string GetText(int item, int column, std::uintptr_t itemData) override;
    bool SetText(int item, int column, std::uintptr_t itemData, std::string_view text) override;
    // The recogniser's alternatives for the entry's ink, without its current text.
    std::vector<std::string> GetChoices(int item, int column, std::uintptr_t itemData) override;
};

// Where each result is; a click opens it.
class CQVLocationTextCallback : public CLocTextColumnHandler::LocTextCallback,
                                public CQVSearchData {
public:
    explicit CQVLocationTextCallback(CSearchFrame* frame) : CQVSearchData(frame) {}

    bool SortItems(zoq::platform::ui::ListCtrl* list, int column, bool ascending) override;
    std::string GetText(int item, int column, std::uintptr_t itemData) override;
    bool SetText(int, int, std::uintptr_t, std::string_view) override { return false; }
    bool OnClick(int item, int x, int y) override;
};

// The entry's time stamp (or a page's creation date), or a label's date.
class CQVDateCallback : public CDateColumnHandler::DateCallback, public CQVSearchData {
public:
    CQVDateCallback(CSearchFrame* frame, std::unique_ptr<CQVLabelDateCallback> label,
                    EntryComparator comparator);
    ~CQVDateCallback() override;

    bool SortItems(zoq::platform::ui::ListCtrl* list, int column, bool ascending) override;
    std::int64_t GetDate(int item, int column, std::uintptr_t itemData) override;
    bool SetDate(int item, int column, std::uintptr_t itemData, std::int64_t time) override;

private:
    std::unique_ptr<CQVLabelDateCallback> m_label;
    EntryComparator m_comparator;
};

// A label's yes-or-no value.
class CQVCheckCallback : public CCheckColumnHandler::CheckCallback, public CQVSearchData {
public:
    CQVCheckCallback(CSearchFrame* frame, std::unique_ptr<CQVLabelCheckCallback> label,
                     EntryComparator comparator);
    ~CQVCheckCallback() override;

    bool SortItems(zoq::platform::ui::ListCtrl* list, int column, bool ascending) override;
    bool GetCheck(int item, int column, std::uintptr_t itemData) override;
    bool SetCheck(int item, int column, std::uintptr_t itemData, bool check) override;

private:
    std::unique_ptr<CQVLabelCheckCallback> m_label;
    EntryComparator m_comparator;
};

// The entry's ink; a double click opens its page.
class CQVInkImageCallback : public CImageColumnHandler::ImageCallback, public CQVSearchData {
public:
    static constexpr float kZoom = 0.7f;
    static constexpr int kBestWidth = 200;

    explicit CQVInkImageCallback(CSearchFrame* frame);
    ~CQVInkImageCallback() override;

    bool SortItems(zoq::platform::ui::ListCtrl*, int, bool) override { return false; }
    bool Draw(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect, int item, int column,
              std::uintptr_t itemData) override;
    int GetBestWidth(zoq::platform::ui::DC&, int, int) override { return kBestWidth; }
    bool OnClick(int, int, std::uintptr_t, const zoq::platform::ui::Rect&, QPoint) override {
        return true;
    }
    bool OnDblClick(int item, int column, std::uintptr_t itemData,
                    const zoq::platform::ui::Rect& cell, QPoint point) override;

private:
    std::unique_ptr<CAntiAliasPageDrawer> m_pDrawer;
};

// The ink with two icons: an annotation mark at the bottom left, which
// opens the annotation, and the launch icon at the top right, which hands
// the result to the launch list's program.
class CQVAnnotatedInkImageCallback : public CQVInkImageCallback {
public:
    static constexpr unsigned kBitmap = 280;
    static constexpr int kLaunchImage = 1;
    static constexpr int kAnnotatedImage = 2;
    static constexpr int kPlainImage = 3;

    explicit CQVAnnotatedInkImageCallback(CSearchFrame* frame);

    bool Draw(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect, int item, int column,
              std::uintptr_t itemData) override;
    bool OnClick(int item, int column, std::uintptr_t itemData, const zoq::platform::ui::Rect& cell,
                 QPoint point) override;

    // Runs the launch list's "Reminder" program for the row's entry.
    void Launch(int item, const Entry& entry);
    // Where the two icons go in a cell.
    zoq::platform::ui::Rect AnnotateRect(const zoq::platform::ui::Rect& cell) const;
    zoq::platform::ui::Rect LaunchRect(const zoq::platform::ui::Rect& cell) const;

private:
    void Annotate(int item, Entry entry);

    zoq::platform::ui::ImageList m_images;
};

// A label's priority (1 to 3) as an icon; from the second click on a focused
// cell each click steps it on.
class CQVPriorityCallback : public CImageColumnHandler::ImageCallback, public CQVSearchData {
public:
    static constexpr unsigned kBitmap = 266;
    static constexpr int kBestWidth = 32;

    CQVPriorityCallback(CSearchFrame* frame, std::unique_ptr<CQVLabelPriorityCallback> label,
                        EntryComparator comparator);
    ~CQVPriorityCallback() override;

    bool SortItems(zoq::platform::ui::ListCtrl* list, int column, bool ascending) override;
    bool Draw(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect, int item, int column,
              std::uintptr_t itemData) override;
    int GetBestWidth(zoq::platform::ui::DC&, int, int) override { return kBestWidth; }
    bool OnClick(int item, int column, std::uintptr_t itemData, const zoq::platform::ui::Rect& cell,
                 QPoint point) override;
    bool OnDblClick(int, int, std::uintptr_t, const zoq::platform::ui::Rect&, QPoint) override {
        return true;
    }
    void OnFocusCell(int) override { m_nClicks = 0; }
    void OnKillFocusCell(int) override { m_nClicks = 0; }

    // The icon's place, centred in a cell.
    zoq::platform::ui::Rect IconRect(const zoq::platform::ui::Rect& cell) const;

private:
    zoq::platform::ui::ImageList m_images;
    std::unique_ptr<CQVLabelPriorityCallback> m_label;
    EntryComparator m_comparator;
    int m_nClicks = 0;
};
