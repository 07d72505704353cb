#pragma once

#include <QPointer>
#include <optional>
#include <string>

#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Frame.h"

// The document template of the main program and the notebook viewer. There
// is at most one document (the user's whole library), shown in many child
// frames of different kinds: the template makes a child frame of any frame
// and view class over it, and its current classes can be changed before the
// document exists so that the first window can be of another kind.
class CInkDocTemplate : public zoq::platform::ui::DocTemplate {
public:
    // Position of the one document when iterating the template's documents.
    static constexpr long kDocPosition = -1;

    CInkDocTemplate(unsigned resourceId, const zoq::platform::ui::RuntimeClass& documentClass,
                    const zoq::platform::ui::RuntimeClass& frameClass,
                    const zoq::platform::ui::RuntimeClass& viewClass);

    // A child frame of `frameClass` with a view of `viewClass` over the
    // document; null when the class is not a child frame or creation fails.
    virtual zoq::platform::ui::ChildFrame* CreateFrame(
        const zoq::platform::ui::RuntimeClass* frameClass,
        const zoq::platform::ui::RuntimeClass* viewClass, zoq::platform::ui::ChildFrame* current);
    virtual const zoq::platform::ui::RuntimeClass* GetViewClass() const { return viewClass_; }
    // False (and nothing changed) unless the classes derive from the child
    // frame and view bases.
    virtual bool SetFrameAndViewClass(const zoq::platform::ui::RuntimeClass* frameClass,
                                      const zoq::platform::ui::RuntimeClass* viewClass);
    virtual const zoq::platform::ui::RuntimeClass* GetFrameClass() const { return frameClass_; }

    long GetFirstDocPosition() const;
    // The document for position kDocPosition, else null; `position` becomes 0.
    zoq::platform::ui::Document* GetNextDoc(long& position) const;
    zoq::platform::ui::Document* document() const { return firstDocument(); }
    zoq::platform::ui::ChildFrame* lastFrame() const { return m_pLastFrame; }

    zoq::platform::ui::ChildFrame* createNewFrame(zoq::platform::ui::Document* document,
                                                  zoq::platform::ui::ChildFrame* other) override;
    void initialUpdateFrame(zoq::platform::ui::ChildFrame* frame,
                            zoq::platform::ui::Document* document, bool makeVisible) override;
    // Reuses the one document; a new child frame of the current kind replaces
    // the one shown before once the document has opened the path.
    zoq::platform::ui::Document* openDocumentFile(const std::optional<std::string>& path,
                                                  bool makeVisible = true) override;

    // Detaches the frame's views without letting the document close, then
    // destroys the frame.
    static void DestroyFrame(zoq::platform::ui::ChildFrame* frame,
                             zoq::platform::ui::Document* document);

private:
    const zoq::platform::ui::RuntimeClass* frameClass_;
    const zoq::platform::ui::RuntimeClass* viewClass_;
    QPointer<zoq::platform::ui::ChildFrame> m_pLastFrame;
};
