#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Color.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/ScribbleSet.h"
#include "platform/ui/framework/Clipboard.h"

class CPageDrawer;

// The scribbles selected on one page, with the colour, width and highlight
// they share (for the tool bar), and the edits that apply to a selection.
// This class changes the page directly; CQVSelectionSet turns the same edits
// into undoable commands. Items keep the scribble of selection time, but
// GetSelectedScribbles always reads the page's current ones.
class CSelectionSet {
public:
    // The clipboard format of selected ink: one ink file of one letter page.
    static constexpr std::string_view kScribblesFormat = "QVCF_Scribbles";

    class CItem {
    public:
        CItem(const Lumora::Scribble& scribble, int index) : scribble(scribble), index(index) {}
        virtual ~CItem() = default;
        Lumora::Scribble scribble;
        int index;
    };

    CSelectionSet();
    virtual ~CSelectionSet();
    CSelectionSet(const CSelectionSet&) = delete;
    CSelectionSet& operator=(const CSelectionSet&) = delete;

    // Replaces the selection by the scribbles of `page` whose bound lies
    // inside `box` (edges included).
    int SelectInBox(const Lumora::Page& page, const Lumora::BoundingBox& box);
    // Replaces the selection by every scribble of `scribbles`, indexed on `page`.
    int SelectScribbles(const Lumora::Page& page, Lumora::ScribbleSet& scribbles);

    int Move(const Lumora::Point& offset);
    int DeleteSelection();
    // A colour reference: red in the low byte, then green, then blue.
    int SetColor(int colorRef);
    int SetWidth(int width);
    int SetHighlight(bool on);

    virtual int Clear();

    bool IsEmpty() const { return items_.empty(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    Lumora::BoundingBox GetBounds() const { return bounds_; }
    const Lumora::Page& GetPage() const { return page_; }
    int GetCommonColor() const { return commonColor_; }
    int GetCommonWidth() const { return commonWidth_; }
    bool HasHighlight() const { return hasHighlight_ != 0; }
    const std::vector<std::unique_ptr<CItem>>& GetItems() const { return items_; }

    Lumora::InkArray<Lumora::Scribble> GetSelectedScribbles() const;
    std::vector<int> GetSelectedIndices() const;
    // The first highlight region of the page lying inside the bounds, or null.
    Lumora::Handle<Lumora::HighlightRegion> FindHighlightRegion() const;

    // The "QVCF_Scribbles" bytes: a version-11 ink file of one letter page
    // holding the selected scribbles where they lie. Empty when nothing is
    // selected.
    QByteArray CreateScribblesClipboardData() const;
    // The selection drawn by `drawer` at screen resolution, its bounds'
    // upper-left corner on the first pixel; null when nothing is selected or
    // there is no drawer.
    QImage CreateBitmap(CPageDrawer* drawer, int dpiX = 96, int dpiY = 96) const;

    // What a copy of the selection offers: the "QVCF_Scribbles" bytes and the
    // bitmap drawn by `drawer`. Empty when nothing is selected.
    zoq::platform::ui::DataSource CreateDataSource(CPageDrawer* drawer) const;

    // The packed colour of an ink colour, and back.
    static int PackColor(const Lumora::Color& color);
    static Lumora::Color UnpackColor(int colorRef);
    // The packed default ink colour, read once.
    static int GetDefaultColorRef();
    // A scribble's colour and width: those of its ink display attribute, or
    // the defaults when it has none.
    static int EffectiveColor(const Lumora::Scribble& scribble);
    static int EffectiveWidth(const Lumora::Scribble& scribble);

protected:
    virtual int MoveItems(const Lumora::Point& offset);
    virtual int DeleteItems();
    virtual int ApplyColor(const Lumora::Color& color);
    virtual int ApplyWidth(int width);
    virtual int ApplyHighlight(bool on);

    Lumora::Page& page() { return page_; }

private:
    void Select(const Lumora::Page& page,
                const std::vector<std::pair<Lumora::Scribble, int>>& picked);
    void ApplyDisplay(const Lumora::Color* color, const int* width);

    std::vector<std::unique_ptr<CItem>> items_;
    Lumora::BoundingBox bounds_;
    Lumora::Page page_;
    int commonColor_ = -1;
    int commonWidth_ = 0;
    int hasHighlight_ = 0;
};

// Reads "QVCF_Scribbles" bytes from the clipboard or a drop: the ink file's
// pages, or nothing when the bytes are not a readable ink file. The bytes
// are untrusted; a bad length or count is refused, never followed.
std::optional<Lumora::PageSet> ReadScribblesClipboardData(const QByteArray& bytes);
