#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ui/controls/ListCtrl.h"
#include "platform/ui/gdi/DC.h"

class QWidget;

// Deletes an in-place editor once the event that ended it (an Enter typed
// into it, say) has been delivered.
struct DeleteEditorLater {
    void operator()(QWidget* editor) const;
};
template <class T>
using EditorPtr = std::unique_ptr<T, DeleteEditorLater>;

// The object behind one column of the report list (CQVListCtrl): it draws
// the column's cells, sorts the list by the column, measures its best width
// and runs an in-place editor in its cells. The plain handler draws nothing
// and can neither sort without a callback nor edit; the concrete handlers
// (ColumnHandlers.h) override it. A handler never owns row data: it asks its
// callback, passing row, column and the row's item data.
class CColumnHandler {
public:
    // Sort flag byte: the allowed directions (all three bits together) and
    // the direction the list is sorted in now.
    static constexpr std::uint8_t kSortAscendingAllowed = 0x07;
    static constexpr std::uint8_t kSortDescendingAllowed = 0x70;
    static constexpr std::uint8_t kSortedAscending = 0x08;
    static constexpr std::uint8_t kSortedDescending = 0x80;

    // The base of every callback interface; the owner of the rows implements
    // one per column. Base SortItems answers true and sorts nothing.
    class Callback {
    public:
        virtual bool SortItems(zoq::platform::ui::ListCtrl* list, int column, bool ascending);
        virtual ~Callback();
    };

    // `callback` is not owned and may be null.
    CColumnHandler(zoq::platform::ui::ListCtrl* list, int column, Callback* callback = nullptr);
    virtual ~CColumnHandler();
    CColumnHandler(const CColumnHandler&) = delete;
    CColumnHandler& operator=(const CColumnHandler&) = delete;

    virtual void Draw(zoq::platform::ui::DC& dc, int item, const zoq::platform::ui::Rect& label,
                      const zoq::platform::ui::Rect& icon, bool focus);
    // Without a callback: throws, since a sortable column needs one.
    virtual bool SortItems(bool ascending);
    // Base: the column's current width.
    virtual int GetBestWidth(zoq::platform::ui::DC& dc, int first, int last);
    // Base: throws (an editable column must override it).
    virtual bool BeginEdit(const zoq::platform::ui::Rect& edit, int item);
    // Base: cancels a running edit when its row moves.
    virtual bool MoveEdit(int oldItem, const zoq::platform::ui::Rect& edit, int newItem);
    // Base: throws.
    virtual bool EndEdit(int item, bool accept);
    virtual void SetFormat(int format);
    // Draw, and the focus frame inside the cell when `focus`.
    virtual void DrawCell(zoq::platform::ui::DC& dc, int item, const zoq::platform::ui::Rect& label,
                          const zoq::platform::ui::Rect& icon, bool focus);
    // Ascending, descending, ascending … for a two-way column; sorted and
    // unsorted by turns for a one-way one.
    virtual bool ToggleSort();
    // Clicks in client coordinates; true: handled (no editor opens).
    virtual bool OnClick(int item, int x, int y);
    virtual bool OnDblClick(int item, int x, int y);
    virtual bool OnFocusCell(int item);
    // Base: commits a running edit.
    virtual bool OnKillFocusCell(int item);

    // Opens the editor over the row's cell; false when the list has no such cell.
    bool StartEdit(int item);
    bool StopEdit(int item, bool accept);
    // Moves a running editor to another row.
    bool MoveEditTo(int oldItem, int newItem);

    // DT_LEFT, DT_CENTER or DT_RIGHT from the column format.
    unsigned GetAlignment() const;
    void SetSortFlags(std::uint8_t flags) { sortFlags_ = flags; }
    std::uint8_t GetSortFlags() const { return sortFlags_; }
    // Answers the previous value.
    bool SetEditable(bool editable);
    bool IsEditable() const { return editable_; }
    bool IsEditing() const { return editing_; }
    void SetSortable(bool ascending, bool descending);
    // The best width of rows `first` up to `last` − 1 (−1, −1: the visible
    // page); the current width when the list has no rows.
    int GetBestWidthOfRows(int first, int last);

    zoq::platform::ui::ListCtrl* GetList() const { return list_; }
    int GetColumn() const { return column_; }
    int GetFormat() const { return format_; }
    Callback* GetCallback() const { return callback_; }

    // The height of an in-place editor (a caption and a quarter), and a
    // rectangle cut to it around its middle.
    static int EditorHeight();
    static zoq::platform::ui::Rect ToEditorHeight(zoq::platform::ui::Rect rect);
    // The space text-like columns leave around their widest text.
    int TextMargin() const { return column_ <= 0 ? 10 : 8; }

protected:
    // The row's cell (LVIR_LABEL) as StartEdit gives it to BeginEdit; false
    // when the list has no such cell.
    bool EditRect(int item, zoq::platform::ui::Rect& rect) const;
    std::uintptr_t ItemData(int item) const;
    // Draws `text` into `label` with an ellipsis; the column's alignment
    // only when the text fits, so a cut text always starts at the left.
    void DrawCellText(zoq::platform::ui::DC& dc, std::string_view text,
                      const zoq::platform::ui::Rect& label, unsigned flags,
                      int fitWidth = -1) const;

private:
    friend class CQVListCtrl;  // renumbers handlers when columns move

    std::uint8_t sortFlags_ = 0;
    bool editable_ = false;
    bool editing_ = false;
    zoq::platform::ui::ListCtrl* list_;
    int column_;
    int format_ = zoq::platform::ui::LVCFMT_LEFT;
    Callback* callback_;
};
