#pragma once

#include "scrivo/shell/CInkAppDoc.h"

// The notebook viewer's document: the transfer program's pads, read-only,
// starting on the pad the device writes. It owns no notebooks and writes
// nothing.
class CLeafwellDoc : public CInkAppDoc {
    ZOQ_UI_DECLARE_CLASS(CLeafwellDoc)

public:
    void InitDataModel() override;
};
