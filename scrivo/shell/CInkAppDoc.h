#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "lumcore/base/Handle.h"
#include "platform/ui/framework/Document.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/PageLocator.h"
#include "scrivo/shell/InkMoves.h"

class ActiveListSource;
class ArchiveMirror;
class DataModelType;
class QImage;
namespace Lumora {
class Page;
class PageSet;
}  // namespace Lumora
namespace glyphon {
class IApplication;
}

// The document base of the main program and the notebook viewer. There is
// one document; it keeps nothing in a file of its own but owns the data-model
// lists (folders, pads, search results) and answers every view from the list
// the active entity of the UI model shows. It hears the pad list so that
// the views follow the archive.
class CInkAppDoc : public zoq::platform::ui::Document, public PadListListener {
    ZOQ_UI_DECLARE_CLASS(CInkAppDoc)

public:
    // The fixed list numbers entities carry.
    enum ListNumber : std::int32_t { kFolderList = 0, kPadList = 1, kSearchList = 2 };
    static constexpr unsigned kDeviceUploadCommand = 33006;

    using GlyphonFactory = std::function<std::shared_ptr<glyphon::IApplication>()>;

    CInkAppDoc();
    ~CInkAppDoc() override;

    // The document owns the list from now on; a list already under `number` is replaced.
    void RegisterList(std::int32_t number, std::unique_ptr<DataModelType> list);
    DataModelType* GetList(std::int32_t number) const;
    // The list under kPadList when it is the notebook library's pad list, else null.
    PadList* GetPadList() const;
    // What reads the archive again and tells the document of pad changes: the
    // pad list (or a stand-in registered under kPadList); null when there is none.
    ArchiveMirror* GetArchiveMirror() const { return padMirror_; }

    // Where the active entity comes from instead of the program's UI model;
    // not owned.
    void SetUIModel(const ActiveListSource* model) { uiModel_ = model; }
    // How the device automation server is reached; the default loads it at run time.
    void SetGlyphonFactory(GlyphonFactory factory) { glyphonFactory_ = std::move(factory); }

    virtual Lumora::PageSet GetPageSet();
    virtual Lumora::Page GetCurrentPage();
    virtual Lumora::Handle<DataModelItem> GetActiveItem();
    virtual PageLocator GetPageLocator();
    virtual std::int32_t GetCurrentPageIndex();
    virtual void SetCurrentPageIndex(std::int32_t index);
    // Null when the background picture is not in the resource library.
    virtual const QImage* GetBackgroundBitmap() const { return m_background.get(); }
    // Moving ink from the current page of a pad: the transfer program
    // writes the move into the pad file and the archive is read again. A new
    // page always goes after the current one. Only pads take part here.
    virtual void MoveTailToNewPage(std::int32_t firstScribble, bool afterCurrent);
    virtual void MoveTailToPage(std::int32_t firstScribble, std::int32_t targetPage);
    // A pad moves one run of consecutive scribbles; a list that is not one
    // is refused with the failure message rather than moving other ink.
    virtual void MoveScribblesToPage(const std::vector<std::int32_t>& scribbles,
                                     std::int32_t targetPage);
    // How pad moves reach the transfer program; the default asks it on the bus.
    void SetPadInkMover(PadInkMover mover) { padInkMover_ = std::move(mover); }
    // Starts hearing the pad list.
    virtual void InitDataModel();

    bool onNewDocument() override;

    // Every change of the pad list redraws all views.
    void padAdded(const Lumora::Handle<ArchivePad>& pad) override;
    void livePadChanged(const Lumora::Handle<ArchivePad>& pad) override;
    void activePadChanged(const Lumora::Handle<ArchivePad>& pad) override;
    void padChanged(const Lumora::Handle<ArchivePad>& pad) override;
    void padRemoved(const Lumora::Handle<ArchivePad>& pad) override;

    // Set when the template made the document without showing it. Nothing
    // embeds documents on this platform; the flag stays for those who ask.
    bool m_bEmbedded = false;

    // Asks the notepad for an upload now, then reads the archive again so
    // that arrived pages show. A server that is missing or fails anywhere on
    // the way says nothing: the archive is read in every case.
    void OnDeviceUpload();

    // There is no in-place editing: the zoom is always 1:1 and item
    // notifications have nothing to tell.
    static constexpr int kInPlaceZoomNum = 1;
    static constexpr int kInPlaceZoomDenom = 1;

protected:
    // The list the UI model's active entity shows; null when none is active.
    DataModelType* ActiveList() const;
    // The device automation server's Application object; null when it cannot be reached.
    std::shared_ptr<glyphon::IApplication> GetGlyphonApplication() const {
        return glyphonFactory_ ? glyphonFactory_() : nullptr;
    }

private:
    bool RequestDeviceUpload();
    // Moves `count` scribbles (0: all) from `first` of the current pad page
    // to page `target`, or to the next page when there is none.
    void MovePadInkTo(std::int32_t first, std::int32_t count, std::optional<std::int32_t> target);
    void BindPadMirror();
    void StartListening();
    void StopListening();

    std::map<std::int32_t, std::unique_ptr<DataModelType>> m_lists;
    // Adapts the pad list when it is not a mirror itself; refers into m_lists.
    std::unique_ptr<ArchiveMirror> padAdapter_;
    ArchiveMirror* padMirror_ = nullptr;
    bool listening_ = false;
    std::unique_ptr<QImage> m_background;
    std::unique_ptr<ActiveListSource> programUIModel_;
    const ActiveListSource* uiModel_ = nullptr;
    GlyphonFactory glyphonFactory_;
    PadInkMover padInkMover_ = MoveInkInTransferProgram;
};

// The device automation server's Application object, loading the server on
// first use; null when it is not installed or will not start.
std::shared_ptr<glyphon::IApplication> LoadGlyphonApplication();
