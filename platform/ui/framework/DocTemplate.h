#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/framework/CmdTarget.h"

// A document template: the document, child-frame and view classes of one kind
// of document, the documents it has open, and the making of their frames in
// the application's MDI main frame.
namespace zoq::platform::ui {

class ChildFrame;
class Document;

class DocTemplate : public CmdTarget {
    ZOQ_UI_DECLARE_CLASS(DocTemplate)

public:
    DocTemplate(unsigned resourceId, const RuntimeClass& documentClass,
                const RuntimeClass& frameClass, const RuntimeClass& viewClass);
    ~DocTemplate() override;

    unsigned resourceId() const { return resourceId_; }

    // A new document (no path) or one read from `path`, with its frame and
    // view; the frame is shown when `makeVisible`. Null when anything fails.
    virtual Document* openDocumentFile(const std::optional<std::string>& path,
                                       bool makeVisible = true);
    // A child frame of the template's classes for `document` in the main frame.
    virtual ChildFrame* createNewFrame(Document* document, ChildFrame* other);
    // The same with given frame and view classes.
    ChildFrame* createFrame(Document* document, const RuntimeClass& frameClass,
                            const RuntimeClass& viewClass);
    // Initial update of the frame's views; shows and activates it when asked.
    virtual void initialUpdateFrame(ChildFrame* frame, Document* document, bool makeVisible = true);

    Document* createNewDocument();
    void addDocument(std::unique_ptr<Document> document);
    std::unique_ptr<Document> removeDocument(Document* document);
    const std::vector<std::unique_ptr<Document>>& documents() const { return documents_; }
    Document* firstDocument() const {
        return documents_.empty() ? nullptr : documents_.front().get();
    }

private:
    unsigned resourceId_;
    const RuntimeClass& documentClass_;
    const RuntimeClass& frameClass_;
    const RuntimeClass& viewClass_;
    std::vector<std::unique_ptr<Document>> documents_;
};

}  // namespace zoq::platform::ui
