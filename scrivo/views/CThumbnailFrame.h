#pragma once

#include <QByteArray>
#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/model/PageSet.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/ImageList.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/views/CSearchBaseFrame.h"
#include "scrivo/views/TNController.h"

class ArchivePad;
class PageLocator;
namespace Lumora {
class Page;
class ScribbleAttributeIndex;
}  // namespace Lumora

// The frame that shows the active notebook, pad or search result as
// thumbnails. It is its view's controller: on top of the plain controller it
// keeps the thumbnail cache in the cache folder, draws an overlay on every
// thumbnail, edits pages as undoable commands, moves pages through the
// clipboard and drag and drop as "QVCF_PageSet" (and "QVCF_PadInfo" out of
// a pad), and files pad pages into notebooks by their page names.
class CThumbnailFrame : public CSearchBaseFrame,
                        public TNController,
                        public CScrivoDoc::ThumbnailSelection {
    ZOQ_UI_DECLARE_CLASS(CThumbnailFrame)

public:
    // Where a thumbnail's page lives and what is on it: location and page,
    // date, pad page name, label icons, and a green tint on filed pad pages.
    // It draws on a copy of the cached thumbnail, never into the cache.
    class OverlayDrawer {
    public:
        static constexpr unsigned kBitmap = 273;
        static constexpr unsigned kFaceString = 33012;
        static constexpr unsigned kLocationString = 2610;
        static constexpr int kImageSize = 16;
        static constexpr int kTextIndent = 18;
        static constexpr int kLabelStep = 20;
        static constexpr int kLongestCut = 19;
        static constexpr int kTintAlpha = 0x33;
        static const QColor kMask;
        static const QColor kTextColor;
        enum Image : int { kPadImage = 0, kDateImage = 1, kNotebookImage = 2, kFiledImage = 3 };

        // One picture the last Draw put down, with its band's text.
        struct Drawn {
            int image;
            QPoint at;
            std::string text;
        };

        OverlayDrawer();
        virtual ~OverlayDrawer();
        OverlayDrawer(const OverlayDrawer&) = delete;
        OverlayDrawer& operator=(const OverlayDrawer&) = delete;

        void SetSize(int w, int h);
        void Draw(zoq::platform::ui::DC& dc, const PageLocator& locator,
                  const Lumora::ScribbleAttributeIndex& index, const Lumora::Page& page,
                  int position, const std::string& livePadLocation);
        void DrawBand(zoq::platform::ui::DC& dc, int image, zoq::platform::ui::Rect band,
                      std::string_view text);

        // The location band's text as it fits `width` pixels (see Draw); sets
        // `small` when it needs the 8-point font.
        // The creation date as it fits `width`: smaller, or without its time.
        std::string FitDate(zoq::platform::ui::DC& dc, std::int64_t created, int width) const;
        std::string FitLocation(zoq::platform::ui::DC& dc, const std::string& name, int pageNumber,
                                int width, bool& small) const;

        const zoq::platform::ui::Rect& locationBand() const { return location_; }
        const zoq::platform::ui::Rect& dateBand() const { return date_; }
        const zoq::platform::ui::Rect& nameBand() const { return name_; }
        const zoq::platform::ui::Rect& labelRow() const { return labels_; }
        const zoq::platform::ui::Rect& filedBand() const { return filed_; }
        const std::vector<std::string>& labelNames() const { return labelNames_; }
        const zoq::platform::ui::ImageList& images() const { return images_; }
        const std::vector<Drawn>& drawn() const { return drawn_; }

    private:
        zoq::platform::ui::Font Face(int points) const;

        zoq::platform::ui::Font font_;
        zoq::platform::ui::Rect location_;
        zoq::platform::ui::Rect date_;
        zoq::platform::ui::Rect name_;
        zoq::platform::ui::Rect labels_;
        zoq::platform::ui::Rect filed_;
        zoq::platform::ui::ImageList images_;
        std::vector<std::string> labelNames_;
        std::vector<Drawn> drawn_;
        int w_ = 0;
        int h_ = 0;
        // There are no palette screens here: thumbnails are always drawn pale
        // and never washed.
    };

    // Commands.
    static constexpr unsigned kDeleteCommand = 32955;
    static constexpr unsigned ID_EDIT_CLEAR = 57632;
    static constexpr unsigned kFirstNewPage = 32984;
    static constexpr unsigned kLastNewPage = 32987;
    static constexpr unsigned kFirstRotate = 32989;
    static constexpr unsigned kLastRotate = 32991;
    static constexpr unsigned kFileSelected = 32932;
    static constexpr unsigned kFileUnfiled = 32936;
    static constexpr unsigned kReplaceWithOrigin = 32937;
    static constexpr unsigned kLocateOrigin = 33038;
    static constexpr unsigned kShowAllPages = 33007;
    static constexpr unsigned kReverseOrder = 33009;
    static constexpr unsigned kExportPage = 33003;
    static constexpr unsigned ID_FILE_PRINT = 57607;
    static constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
    // Resources.
    static constexpr unsigned kContextMenu = 281;
    static constexpr unsigned kClipboardFailed = 7019;
    static constexpr unsigned kShowAllAsk = 2564;
    static constexpr unsigned kReverseOrderText = 2572;
    static constexpr unsigned kOriginMissing = 2532;
    static constexpr unsigned kOriginNotFound = 7006;
    static constexpr unsigned kOriginLocation = 2610;
    // UI entities.
    static constexpr long kActivePadEntity = 201;
    static constexpr long kPadsEntity = 202;
    static constexpr long kFoldersEntity = 203;
    static constexpr long kViewByEntity = 206;
    // The writer's first buffer for a page set.
    static constexpr unsigned kPageSetBufferSize = 32768;

    CThumbnailFrame();
    ~CThumbnailFrame() override;

    // The thumbnail view (the frame's only view).
    using TNController::GetView;

    bool onCreateClient(zoq::platform::ui::CreateContext* context) override;

    // The controller.
    int Init(zoq::platform::ui::Window* view) override;
    void OnUpdate(zoq::platform::ui::View* sender, long hint,
                  zoq::platform::ui::Object* hintObject) override;
    void SetSelection(const std::vector<int>& items) override;
    void RestoreSelection(CThumbnailView& view) override;
    void OnItemActivate(int item, int key) override;
    void OnContextMenu(QPoint screenPoint) override;
    bool ShowsLabels() override { return false; }
    void DoEditCommand(int command) override;
    bool CanDoEditCommand(int command) override;
    std::string GetCacheFileName() override;
    void DrawOverlay(zoq::platform::ui::DC& dc, int item, int key) override;
    std::unique_ptr<CPageDrawer> CreatePrintDrawer() override;

    // The pages of the selected thumbnails, appended in selection order.
    int GetSelectedPages(Lumora::PageSet& pages) override;

    // A "QVCF_PageSet" block: one ink file of format 11 with every page's
    // attributes; none for an empty page set, and none with message 7019
    // when writing fails.
    static std::optional<QByteArray> MakePageSetData(const Lumora::PageSet& pages);
    // A "QVCF_PadInfo" block: the pad's name, the page count and each page's
    // index in its pad file; none for an empty page set or a name too long
    // for its length field.
    static std::optional<QByteArray> MakePadInfoData(const std::string& padName,
                                                     const Lumora::PageSet& pages);
    // Reads a pasted "QVCF_PageSet" block, which may come from any program:
    // false for bytes that are not a whole ink file (too short, counts or
    // lengths that are negative or larger than the block).
    static bool ReadPageSetData(const QByteArray& block, Lumora::PageSet& pages);

    // Edits of the active notebook, each one undo step; nothing for another item.
    void DeletePages(const Lumora::PageSet& pages);
    void InsertPages(const Lumora::PageSet& pages, int position);

    // Filing pad pages into notebooks by page name.
    void OnFileSelectedPages();
    void OnFileUnfiledPages();
    void FilePages(const Lumora::PageSet& pages);
    void OnReplaceWithOrigin();
    void OnLocateOrigin();

    OverlayDrawer& overlay() { return m_overlay; }
    const std::vector<int>& selectedPages() const { return m_selectedPages; }

    // How the selected page is exported: the document's page export unless a
    // test puts its own.
    using ExportPage =
        std::function<void(CScrivoDoc&, const Lumora::Page&, const std::string&, std::int32_t)>;
    void SetPageExport(ExportPage exporter) { exportPage_ = std::move(exporter); }

private:
    void RegisterHandlers();
    CScrivoDoc* ScrivoDocument() const;
    Lumora::Handle<DataModelItem> ActiveItem() const;
    bool ActiveIsNotebook() const;
    bool ActiveIsPad() const;
    int SelectedCount() const { return static_cast<int>(GetSelection().size()); }
    void AfterPageEdit();
    void InstallThumbnailDrawer();
    void CopyOrCut(bool cut);
    void Drag();
    void Paste();
    void OnDelete();
    void OnNewPage(unsigned id);
    void OnRotate(unsigned id);
    void OnShowAllPages();
    void OnExportPage();
    // The selected thumbnail's page and its page index; false unless exactly one.
    bool SingleSelected(Lumora::Page& page, int& pageIndex);
    std::string PadDisplayName(const Lumora::Handle<ArchivePad>& pad);

    OverlayDrawer m_overlay;
    Lumora::Handle<DataModelItem> m_activeItem;
    std::vector<int> m_selectedPages;
    ExportPage exportPage_;
};

// Makes the thumbnail frame known by name to the main frames that create it.
void RegisterThumbnailFrameClass();
