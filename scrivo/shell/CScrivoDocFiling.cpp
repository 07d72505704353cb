// The main document's filing of pages into a notebook.
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/PageFiling.h"

// Builds a PageFiling for this one call from what CountableTypes picks out of a fresh label array,
// passes it the arguments unchanged and returns its answer; the document itself keeps no filing
// state.
bool CScrivoDoc::InsertPages(Lumora::InkArray<Lumora::Page>& pages,
                             const Lumora::Handle<DataModelItem>& target,
                             const std::string& sourceName, Lumora::InkArray<Lumora::Page>& filed,
                             bool& noToAll, bool& yesToAll) {
    const CQVLabelProxyArray labels;
    return PageFiling(PageFiling::CountableTypes(labels))
        .InsertPages(pages, target, sourceName, filed, noToAll, yesToAll);
}
