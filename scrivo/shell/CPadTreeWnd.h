#pragma once

#include "scrivo/notebook/PadList.h"
#include "scrivo/shell/CTreeWnd.h"

// The pads of the document's pad list other than the live pad: a click shows
// the pad.
class CPadTreeWnd : public CQVTreeWnd, public PadListListener {
    ZOQ_UI_DECLARE_CLASS(CPadTreeWnd)

public:
    static constexpr unsigned kShowPadCommand = 33036;

    ~CPadTreeWnd() override;
    // The context's document must be the program's document with a pad list.
    bool AttachDocument(QWidget* parent, int controlId,
                        zoq::platform::ui::CreateContext* context) override;
    bool fill() override;

    void padAdded(const Lumora::Handle<ArchivePad>&) override { refresh(); }
    void livePadChanged(const Lumora::Handle<ArchivePad>&) override { refresh(); }
    void activePadChanged(const Lumora::Handle<ArchivePad>&) override { refresh(); }
    void padChanged(const Lumora::Handle<ArchivePad>&) override { refresh(); }
    void padRemoved(const Lumora::Handle<ArchivePad>&) override { refresh(); }

protected:
    void OnItemClicked(QTreeWidgetItem* item) override;

private:
    PadList* pads_ = nullptr;
};
