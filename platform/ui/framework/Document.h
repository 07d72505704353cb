#pragma once

#include <string>
#include <vector>

#include "platform/ui/framework/CmdTarget.h"

// A document: the data behind one or more views. It keeps its views in
// order, tells them of changes (updateAllViews) and closes itself when its
// last view goes, unless autoDelete is cleared (start-up detaches the views
// for a while and must keep the document alive meanwhile).
namespace zoq::platform::ui {

class DocTemplate;
class View;

class Document : public CmdTarget {
    ZOQ_UI_DECLARE_CLASS(Document)

public:
    Document() = default;
    ~Document() override;

    // The framework's auto-delete flag: close when the last view is removed.
    bool m_bAutoDelete = true;

    void addView(View* view);
    void removeView(View* view);
    const std::vector<View*>& views() const { return views_; }

    // Calls onUpdate(sender, hint, object) on every view but the sender, in order.
    void updateAllViews(View* sender, long hint = 0, Object* hintObject = nullptr);

    virtual bool onNewDocument();
    virtual bool onOpenDocument(const std::string& path);
    virtual bool onSaveDocument(const std::string& path);
    // Detaches and closes the views' frames, then the template releases the document.
    virtual void onCloseDocument();
    // Asks whether a modified document may be closed (true) or the close is cancelled.
    virtual bool saveModified();
    virtual void onChangedViewList();

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& pathName() const { return pathName_; }
    void setPathName(std::string path) { pathName_ = std::move(path); }
    bool isModified() const { return modified_; }
    void setModifiedFlag(bool modified = true) { modified_ = modified; }

    DocTemplate* docTemplate() const { return template_; }

private:
    friend class DocTemplate;
    std::vector<View*> views_;
    std::string title_;
    std::string pathName_;
    bool modified_ = false;
    DocTemplate* template_ = nullptr;
};

}  // namespace zoq::platform::ui
