#include "viewers/leafwell/CLeafwellDoc.h"

#include <memory>

#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/PadList.h"

ZOQ_UI_IMPLEMENT_CREATABLE(CLeafwellDoc, CInkAppDoc)

void CLeafwellDoc::InitDataModel() {
    // Plain archive pads: no page-information files, nothing written beside the pads.
    auto pads = std::make_unique<PadList>(PadCreator::defaultInstance());
    if (const auto live = pads->getLivePad()) {
        pads->selectPad(live->getName());
    }
    RegisterList(kPadList, std::move(pads));
    CInkAppDoc::InitDataModel();
}
