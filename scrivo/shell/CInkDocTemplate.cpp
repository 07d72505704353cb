/*
 * Shows the one document in a new child frame and, when a path was opened, takes away the frame
 * shown before. openDocumentFile makes the document if there is none, builds a frame from the
 * current classes, then loads or initialises the document. The old frame goes only after that has
 * worked, so a failed open leaves it in place. Auto-delete flags are lowered while views and
 * frames come and go, and put back afterwards. m_pLastFrame holds the newest frame, which
 * initialUpdateFrame takes when it is given none.
 */
#include "scrivo/shell/CInkDocTemplate.h"

#include <filesystem>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/View.h"
#include "scrivo/shell/CInkAppDoc.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kFailedToCreateDoc = 61700;
constexpr std::size_t kMaxPath = 260;

void showFailedToCreate() {
    ui::messageBox(zoq::platform::resourceString(kFailedToCreateDoc), ui::MB_OK | ui::MB_ICONSTOP);
}

// Null without an application object or when its main window is not an MDI frame, so callers have
// to test the answer.
ui::MdiFrame* mainFrame() {
    ui::App* app = ui::App::instance();
    return app != nullptr ? dynamic_cast<ui::MdiFrame*>(app->mainWindow()) : nullptr;
}

// The path made full for the recent-file list; empty when it is longer than
// the list keeps (a shortened path would name another file).
std::string fullPath(const std::string& path) {
    std::error_code error;
    // The dots are resolved as text, without looking at the disk: "/a/b/../c" becomes "/a/c".
    std::string full = std::filesystem::absolute(path, error).lexically_normal().string();
    if (error) {
        full = path;
    }
    // The limit itself still fits: 260 characters are kept, 261 give the empty string, and the
    // caller then adds nothing to the list.
    return full.size() <= kMaxPath ? full : std::string();
}

// Clears a frame's auto-delete flag while it lives and gives it back at the
// end; a frame destroyed meanwhile is deleted then.
class KeepFrameAlive {
public:
    explicit KeepFrameAlive(ui::ChildFrame* frame) : frame_(frame) {
        if (frame_ != nullptr) {
            saved_ = frame_->m_bAutoDelete;
            frame_->m_bAutoDelete = false;
        }
    }
    ~KeepFrameAlive() {
        // The QPointer is null when there was no frame or when the frame object is gone by now,
        // and then there is no flag to put back.
        if (frame_ == nullptr) {
            return;
        }
        frame_->m_bAutoDelete = saved_;
        if (saved_ && frame_->isDestroyed()) {
            // The deletion waits for the event loop, so handlers of this frame that are still on
            // the call stack can return first.
            frame_->deleteLater();
        }
    }
    KeepFrameAlive(const KeepFrameAlive&) = delete;
    KeepFrameAlive& operator=(const KeepFrameAlive&) = delete;

private:
    QPointer<ui::ChildFrame> frame_;
    bool saved_ = true;
};

}  // namespace

// The classes are kept as pointers so that SetFrameAndViewClass can exchange them, and the class
// objects have to outlive the template.
CInkDocTemplate::CInkDocTemplate(unsigned resourceId, const ui::RuntimeClass& documentClass,
                                 const ui::RuntimeClass& frameClass,
                                 const ui::RuntimeClass& viewClass)
    : DocTemplate(resourceId, documentClass, frameClass, viewClass),
      frameClass_(&frameClass),
      viewClass_(&viewClass) {}

ui::ChildFrame* CInkDocTemplate::CreateFrame(const ui::RuntimeClass* frameClass,
                                             const ui::RuntimeClass* viewClass, ui::ChildFrame*) {
    if (frameClass == nullptr || viewClass == nullptr ||
        !frameClass->isDerivedFrom(ui::ChildFrame::classObject)) {
        return nullptr;
    }
    ui::ChildFrame* frame = createFrame(document(), *frameClass, *viewClass);
    // A failed creation leaves m_pLastFrame at the earlier frame.
    if (frame != nullptr) {
        m_pLastFrame = frame;
    }
    return frame;
}

bool CInkDocTemplate::SetFrameAndViewClass(const ui::RuntimeClass* frameClass,
                                           const ui::RuntimeClass* viewClass) {
    // Both classes are tested before either is stored, so a refusal cannot leave a new frame class
    // beside an old view class.
    if (frameClass == nullptr || viewClass == nullptr ||
        !frameClass->isDerivedFrom(ui::ChildFrame::classObject) ||
        !viewClass->isDerivedFrom(ui::View::classObject)) {
        return false;
    }
    frameClass_ = frameClass;
    viewClass_ = viewClass;
    return true;
}

// Position 0 means the end. With a document the iteration starts at -1, GetNextDoc gives the
// document and sets the position to 0, and a further call gives null.
long CInkDocTemplate::GetFirstDocPosition() const {
    return document() != nullptr ? kDocPosition : 0;
}

ui::Document* CInkDocTemplate::GetNextDoc(long& position) const {
    ui::Document* answer = position == kDocPosition ? document() : nullptr;
    position = 0;
    return answer;
}

ui::ChildFrame* CInkDocTemplate::createNewFrame(ui::Document*, ui::ChildFrame* other) {
    return CreateFrame(frameClass_, viewClass_, other);
}

void CInkDocTemplate::initialUpdateFrame(ui::ChildFrame* frame, ui::Document* document,
                                         bool makeVisible) {
    if (frame == nullptr) {
        frame = m_pLastFrame;
    }
    if (document == nullptr) {
        document = this->document();
    }
    DocTemplate::initialUpdateFrame(frame, document, makeVisible);
}

void CInkDocTemplate::DestroyFrame(ui::ChildFrame* frame, ui::Document* document) {
    if (frame == nullptr) {
        return;
    }
    // Losing its last view could make the document delete itself, so its flag stays down until the
    // views are off. A document is required whenever the frame is not null.
    const bool autoDelete = document->m_bAutoDelete;
    document->m_bAutoDelete = false;
    for (ui::View* view : frame->views()) {
        document->removeView(view);
    }
    document->m_bAutoDelete = autoDelete;
    frame->destroyWindow();
}

ui::Document* CInkDocTemplate::openDocumentFile(const std::optional<std::string>& path,
                                                bool makeVisible) {
    ui::MdiFrame* main = mainFrame();
    // A QPointer, because this frame may be deleted while the document is being opened.
    QPointer<ui::ChildFrame> shownBefore = main != nullptr ? main->activeChild() : nullptr;

    ui::Document* doc = document();
    const bool created = doc == nullptr;
    // The open may come from a command of the child shown before, which is
    // replaced below: it lives until the open is over.
    ui::ChildFrame* lastShown =
        !created && m_pLastFrame == shownBefore ? m_pLastFrame.data() : nullptr;
    const KeepFrameAlive keepShown(lastShown);
    if (created) {
        doc = createNewDocument();
        if (doc == nullptr) {
            showFailedToCreate();
            return nullptr;
        }
    }

    // The document must outlive the moment its new frame has no view yet.
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;
    ui::ChildFrame* frame = createNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (frame == nullptr) {
        showFailedToCreate();
        // Only a document made by this call is removed again; one that existed before stays with
        // the template.
        if (created) {
            removeDocument(doc).reset();
        }
        return nullptr;
    }

    bool ok = false;
    if (!path) {
        doc->setTitle("Untitled");
        // The flag is set before onNewDocument runs, so it is already in place during the
        // initialisation.
        if (auto* inkDoc = dynamic_cast<CInkAppDoc*>(doc); inkDoc != nullptr && !makeVisible) {
            inkDoc->m_bEmbedded = true;
        }
        ui::runGuarded("creating the document", [&] { ok = doc->onNewDocument(); });
        if (!ok) {
            DestroyFrame(frame, doc);
            if (created) {
                removeDocument(doc).reset();
            }
            return nullptr;
        }
    } else {
        ui::WaitCursor wait;
        ui::runGuarded("opening a document", [&] { ok = doc->onOpenDocument(*path); });
        if (!ok) {
            DestroyFrame(frame, doc);
            if (created) {
                removeDocument(doc).reset();
            }
            return nullptr;
        }
        // Reached only after a successful open. The branch without a path leaves the earlier frame
        // standing.
        if (shownBefore != nullptr && shownBefore != frame) {
            DestroyFrame(shownBefore, doc);
        }
        const std::string recent = fullPath(*path);
        if (ui::App* app = ui::App::instance(); app != nullptr && !recent.empty()) {
            app->addToRecentFileList(recent);
        }
    }
    // The first update comes after loading, so the views start from the finished document.
    initialUpdateFrame(frame, doc, makeVisible);
    return doc;
}
