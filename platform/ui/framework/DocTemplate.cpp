/*
 * Opens documents of one kind and owns them. openDocumentFile() creates the document, builds a
 * child frame and view for it in the main window, lets the document load or start empty, and only
 * then runs the frame's initial update. documents_ holds the ownership, and each document in it
 * points back through template_; addDocument() and removeDocument() change the two together. A
 * closing document gives itself up through removeDocument().
 */
#include "platform/ui/framework/DocTemplate.h"

#include <QMdiArea>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/View.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(DocTemplate, CmdTarget)

DocTemplate::DocTemplate(unsigned resourceId, const RuntimeClass& documentClass,
                         const RuntimeClass& frameClass, const RuntimeClass& viewClass)
    : resourceId_(resourceId),
      documentClass_(documentClass),
      frameClass_(frameClass),
      viewClass_(viewClass) {}

// The documents are destroyed after this body, with the member vector; by then they must no longer
// point to the template.
DocTemplate::~DocTemplate() {
    for (auto& document : documents_) {
        document->template_ = nullptr;
    }
}

Document* DocTemplate::createNewDocument() {
    std::unique_ptr<Object> object = documentClass_.createObject();
    auto* document = dynamic_cast<Document*>(object.get());
    // Tested before ownership is released, so an object of another class is still deleted by its
    // unique_ptr.
    if (document == nullptr) {
        return nullptr;
    }
    static_cast<void>(object.release());  // now held as a Document
    addDocument(std::unique_ptr<Document>(document));
    return document;
}

void DocTemplate::addDocument(std::unique_ptr<Document> document) {
    document->template_ = this;
    documents_.push_back(std::move(document));
}

// Hands ownership to the caller: dropping the result deletes the document. A document not held
// here gives null.
std::unique_ptr<Document> DocTemplate::removeDocument(Document* document) {
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->get() == document) {
            std::unique_ptr<Document> taken = std::move(*it);
            documents_.erase(it);
            taken->template_ = nullptr;
            return taken;
        }
    }
    return nullptr;
}

ChildFrame* DocTemplate::createFrame(Document* document, const RuntimeClass& frameClass,
                                     const RuntimeClass& viewClass) {
    // Without an application, or with a main window that is no MdiFrame, there is nowhere to put
    // the frame.
    auto* main = dynamic_cast<MdiFrame*>(App::instance() != nullptr ? App::instance()->mainWindow()
                                                                    : nullptr);
    if (main == nullptr) {
        return nullptr;
    }
    // Carries the document and view class into the creation of the frame. It is a local, so its
    // address must not be kept after createWindow().
    CreateContext context;
    context.newViewClass = &viewClass;
    context.currentDoc = document;
    context.newDocTemplate = this;
    context.currentFrame = main;
    Window* window = createWindow(frameClass, main->mdiArea(), int(resourceId_), &context);
    auto* frame = dynamic_cast<ChildFrame*>(window);
    if (frame == nullptr) {
        if (window != nullptr) {
            // A window of another class is of no use here and is deleted once control returns to
            // the event loop.
            window->widget()->deleteLater();
        }
        return nullptr;
    }
    main->addChild(frame);
    return frame;
}

ChildFrame* DocTemplate::createNewFrame(Document* document, ChildFrame*) {
    return createFrame(document, frameClass_, viewClass_);
}

void DocTemplate::initialUpdateFrame(ChildFrame* frame, Document*, bool makeVisible) {
    if (frame != nullptr) {
        frame->initialUpdateFrame(makeVisible);
    }
}

Document* DocTemplate::openDocumentFile(const std::optional<std::string>& path, bool makeVisible) {
    Document* document = createNewDocument();
    if (document == nullptr) {
        return nullptr;
    }
    // The document lives while its frame is being made.
    const bool autoDelete = document->m_bAutoDelete;
    // Otherwise a view that attached and detached during a failed creation would make the document
    // close and delete itself, and the code below would use a dangling pointer.
    document->m_bAutoDelete = false;
    ChildFrame* frame = createNewFrame(document, nullptr);
    document->m_bAutoDelete = autoDelete;
    if (frame == nullptr) {
        // Dropping the returned pointer deletes the document.
        removeDocument(document);
        return nullptr;
    }
    // Stays false when the guarded call does not complete, so that case is handled like a refused
    // open.
    bool ok = false;
    runGuarded("opening a document",
               [&] { ok = path ? document->onOpenDocument(*path) : document->onNewDocument(); });
    if (!ok) {
        // Closing the frame removes the view and with it the document.
        document->onCloseDocument();
        return nullptr;
    }
    // Comes after loading, so that the views first update from a filled document.
    initialUpdateFrame(frame, document, makeVisible);
    return document;
}

}  // namespace zoq::platform::ui
