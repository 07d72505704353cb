/*
 * Holds a document's path and modified state and its links to its views. addView() and
 * removeView() keep views_ and each view's document_ in step; the views are not owned. When the
 * last view leaves while m_bAutoDelete is set, the document closes itself and its template deletes
 * it, so callers of removeView() must not count on it still existing.
 */
#include "platform/ui/framework/Document.h"

#include <algorithm>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/View.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(Document, CmdTarget)

Document::~Document() {
    // Views may outlive the document and must not keep a pointer to it.
    for (View* view : views_) {
        view->document_ = nullptr;
    }
}

void Document::addView(View* view) {
    if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) {
        return;
    }
    // A view belongs to one document at a time. Taking it away may close the other document, if
    // this was its last view.
    if (view->document_ != nullptr && view->document_ != this) {
        view->document_->removeView(view);
    }
    views_.push_back(view);
    view->document_ = this;
    onChangedViewList();
}

void Document::removeView(View* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) {
        return;
    }
    views_.erase(it);
    // Must come before onChangedViewList(), which may delete this object.
    view->document_ = nullptr;
    onChangedViewList();
}

void Document::onChangedViewList() {
    if (views_.empty() && m_bAutoDelete) {
        onCloseDocument();  // may end this object
    }
}

// A null sender updates every view.
void Document::updateAllViews(View* sender, long hint, Object* hintObject) {
    const std::vector<View*> views = views_;  // a view may detach while updating
    for (View* view : views) {
        if (view != sender) {
            view->onUpdate(sender, hint, hintObject);
        }
    }
}

bool Document::onNewDocument() {
    pathName_.clear();
    modified_ = false;
    return true;
}

bool Document::onOpenDocument(const std::string& path) {
    pathName_ = path;
    modified_ = false;
    return true;
}

// Touches no file; it only records the path and clears the modified state.
bool Document::onSaveDocument(const std::string& path) {
    pathName_ = path;
    modified_ = false;
    return true;
}

// Tells whether closing may go on. Cancel gives false, No gives true without saving, and Yes gives
// the result of the save, so a failed save also stops the close.
bool Document::saveModified() {
    if (!modified_) {
        return true;
    }
    const std::string name = title_.empty() ? pathName_ : title_;
    switch (messageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDCANCEL:
            return false;
        case IDYES:
            return onSaveDocument(pathName_);
        default:
            return true;
    }
}

void Document::onCloseDocument() {
    // Closing the frames removes their views; keep that from closing us twice.
    m_bAutoDelete = false;
    // Copied because removeView() erases from views_ during the loop.
    const std::vector<View*> views = views_;
    for (View* view : views) {
        removeView(view);
        if (ChildFrame* frame = view->parentFrame()) {
            frame->destroyWindow();
        }
    }
    // A document without a template is not deleted here and stays with its holder.
    if (template_ != nullptr) {
        // Releases this document; nothing may touch it afterwards.
        template_->removeDocument(this).reset();
    }
}

}  // namespace zoq::platform::ui
