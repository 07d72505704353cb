#pragma once

#include "scrivo/shell/ShellSeams.h"

class PadList;

// The notebook library's pad list as the archive mirror the document uses.
class PadListMirror final : public ArchiveMirror {
public:
    explicit PadListMirror(PadList& list) : list_(list) {}

    void updateFromArchive() override;
    void addListener(PadListListener* listener) override;
    void removeListener(PadListListener* listener) override;

private:
    PadList& list_;
};
