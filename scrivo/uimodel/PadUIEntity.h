#pragma once

#include <string>

#include "scrivo/notebook/PadList.h"
#include "scrivo/uimodel/QVUIEntity.h"

// The live pad: the pad the notepad writes into now. A label-only bar that is
// highlighted while the entity is active.
class ActivePadUIEntity : public QVUIEntity {
public:
    static constexpr unsigned kCaption = 61446;
    static constexpr unsigned kMenuText = 2602;
    static constexpr unsigned kMenuCommand = 32880;
    // Sent to the main window once the live pad is shown.
    static constexpr unsigned kShowLivePadCommand = 33036;

    ActivePadUIEntity(PadList& pads, long id, int dataModelType, const QIcon& icon);

    void buildMenus() override;
    // Selects the live pad at its last written page and tells the main window.
    void activate() override;
    void deactivate() override;
    bool createWindows(QWidget* parent, zoq::platform::ui::CreateContext* context,
                       int indent) override;
    // Colours the bar as a selection while on; kept for a bar made later.
    virtual void setHighlight(bool on);
    bool highlight() const { return highlight_; }

private:
    PadList& pads_;
    bool highlight_ = false;
};

// The pads other than the live one: remembers the pad the user looked at last,
// so that coming back shows it again. It listens to the pad list from its
// construction to its destruction, so the list must outlive it (see
// UIModel::clear).
class PadUIEntity : public QVUIEntity, public PadListListener {
public:
    static constexpr unsigned kCaption = 2627;
    static constexpr unsigned kMenuText = 2607;
    static constexpr unsigned kMenuCommand = 32980;
    static constexpr unsigned kItemFormat = 2608;
    static constexpr unsigned kFirstPadCommand = 32881;
    static constexpr unsigned kMoreText = 2609;
    static constexpr unsigned kMoreCommand = 32899;

    PadUIEntity(PadList& pads, long id, int dataModelType);
    ~PadUIEntity() override;

    void buildMenus() override;
    void activate() override;

    const std::string& rememberedPad() const { return remembered_; }

    void padAdded(const Lumora::Handle<ArchivePad>&) override {}
    void livePadChanged(const Lumora::Handle<ArchivePad>&) override {}
    void activePadChanged(const Lumora::Handle<ArchivePad>& pad) override;
    void padChanged(const Lumora::Handle<ArchivePad>&) override {}
    void padRemoved(const Lumora::Handle<ArchivePad>&) override {}

private:
    Lumora::Handle<ArchivePad> firstOtherPad() const;

    PadList& pads_;
    std::string remembered_;
};
