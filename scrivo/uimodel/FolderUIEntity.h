#pragma once

#include "scrivo/notebook/FolderList.h"
#include "scrivo/uimodel/QVUIEntity.h"

// The folders and notebook files of the document's folder list.
class FolderUIEntity : public QVUIEntity {
public:
    static constexpr unsigned kMenuText = 2589;  // also the caption, without its "&"
    static constexpr unsigned kMenuCommand = 32900;
    static constexpr unsigned kItemFormat = 2591;
    static constexpr unsigned kFirstItemCommand = 32901;
    static constexpr unsigned kMoreText = 2590;
    static constexpr unsigned kMoreCommand = 32919;

    FolderUIEntity(FolderList& folders, long id, int dataModelType);

    void buildMenus() override;

private:
    FolderList& folders_;
};
