/*
 * Sets up the viewer's main window: it registers the page and thumbnail kinds and turns the
 * document's pad list into the tree of entities for the shortcut bar. SetDocument builds the
 * entities, puts them into the shared UIModel and only then passes the document on to the base
 * class. The pad entities carry the same command ids that RegisterViewKinds registers, which ties
 * choosing a pad to opening a view.
 */
#include "viewers/leafwell/CMainFrame.h"

#include <QIcon>
#include <vector>

#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/Messages.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/shell/ImageStrip.h"
#include "scrivo/uimodel/PadUIEntity.h"
#include "scrivo/uimodel/QVUIEntity.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/uimodel/ViewByUIEntity.h"
#include "scrivo/views/CInkPageFrame.h"
#include "scrivo/views/CThumbnailView.h"
#include "viewers/leafwell/CLeafwellDoc.h"
#include "viewers/leafwell/CTNFrame.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CMainFrame, CInkAppFrame)

namespace {

constexpr QRgb kGreenMask = 0x00FF00;
constexpr int kIconWidth = 16;

// kViewBy must stay equal to CTNFrame::kViewByEntity (both 206), or the thumbnail frame would not
// find the entity that takes its reverse-order entry.
enum EntityId : long { kInk = 200, kActivePad = 201, kPads = 202, kViewBy = 206 };

// An index past the end gives an empty icon, so a strip that loads short leaves an entity without
// a picture.
QIcon iconAt(const std::vector<QIcon>& icons, std::size_t index) {
    return index < icons.size() ? icons[index] : QIcon();
}

}  // namespace

CMainFrame::CMainFrame() : CInkAppFrame(kShowPadCommand) {
    onCommand(ID_HELP_FINDER, [this] {
        ui::openHelpFile(ui::helpTopicPath(kHelpFile, kHelpTopic).string(), this);
    });
}

void CMainFrame::RegisterViewKinds() {
    RegisterPageFrameClasses();
    ui::RuntimeClass::registerClass(CTNFrame::classObject);
    RegisterViewType(kPageViewName, kPageViewCommand, CInkPageFrame::classObject,
                     CInkPageView::classObject);
    RegisterViewType(kThumbnailViewName, kThumbnailViewCommand, CTNFrame::classObject,
                     CThumbnailView::classObject);
}

bool CMainFrame::SetDocument(CInkAppDoc* document) {
    auto* leafwell = dynamic_cast<CLeafwellDoc*>(document);
    PadList* pads = leafwell != nullptr ? leafwell->GetPadList() : nullptr;
    // Refused before the model is touched, so a wrong document leaves no entities behind.
    if (pads == nullptr) {
        return false;
    }
    const std::vector<QIcon> icons = LoadIconStrip(kEntityBitmap, kIconWidth, kGreenMask);
    using Lumora::makeHandle;
    const Lumora::Handle<UIEntity> ink(makeHandle<InkUIEntity>(kInk, iconAt(icons, 0)));
    // The pad entities work on the document's own list, so they must leave the model before the
    // document goes; CLeafwellApp's destructor clears it.
    const Lumora::Handle<UIEntity> livePad(
        makeHandle<ActivePadUIEntity>(*pads, kActivePad, UIEntity::kPadList, iconAt(icons, 1)));
    const Lumora::Handle<UIEntity> padsEntity(
        makeHandle<PadUIEntity>(*pads, kPads, UIEntity::kPadList));
    const Lumora::Handle<UIEntity> viewBy(makeHandle<ViewByUIEntity>(kViewBy));

    ink->addChild(livePad);
    ink->addChild(padsEntity);
    for (UIEntity* entity : {livePad.get(), padsEntity.get()}) {
        // Choosing a pad shows its thumbnails first.
        entity->setCommandId(int(kThumbnailViewCommand));
        entity->addCommand(int(kPageViewCommand));
        entity->addCommand(int(kThumbnailViewCommand));
    }
    UIModel& model = UIModel::instance();
    model.addEntity(ink);
    model.addEntity(viewBy);
    model.setActiveEntity(livePad);
    return CInkAppFrame::SetDocument(document);
}
