/*
 * Builds the undoable page changes of a notebook: inserting, deleting, replacing and rotating, for
 * one page or an array of them. The simple commands gather what they need in the constructor, such
 * as a copied or rotated page, and perform() then adds the page set operations, followed by one
 * for the change count. They keep a link to the notebook instead of a handle, and pagesOf() turns
 * it back into a page set for those that don't store the set. The two compound commands have no
 * perform() here: their constructors add one single-page command for each array entry.
 */
#include "scrivo/commands/PageCommands.h"

#include <utility>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/PageSize.h"
#include "scrivo/commands/ChangeCountOperation.h"
#include "scrivo/commands/InkOperations.h"
#include "scrivo/notebook/TextHelpers.h"

namespace {

constexpr unsigned kDeletePageName = 2508;
constexpr unsigned kDeletePagesName = 2509;
constexpr unsigned kInsertPagesName = 2519;
constexpr unsigned kNewPageName = 2520;
constexpr unsigned kRotatePageName = 2521;
constexpr unsigned kRotatePagesName = 2522;
constexpr unsigned kReplacePageName = 2531;

CommandName nameOf(unsigned id) {
    return CommandName(LoadResourceString(id));
}

// letterPage has no case of its own: it shares the default with any identifier not listed, so a
// new page size without a case here gives letter pages.
Lumora::PageSize sizeFor(std::uint32_t commandId) {
    switch (commandId) {
        case PageCommandId::kwPage:
            return Lumora::PageSize::_kwSize;
        case PageCommandId::kwLandscapePage:
            return Lumora::PageSize::_kwLsSize;
        case PageCommandId::letterLandscapePage:
            return Lumora::PageSize::_letterLsSize;
        default:
            return Lumora::PageSize::_letterSize;
    }
}

// rotateLeft takes the default branch. rotateBox() branches on the same identifiers, and the two
// must agree, or highlights would turn another way than their page.
Lumora::Page::Rotation rotationFor(std::uint32_t commandId) {
    switch (commandId) {
        case PageCommandId::rotateRight:
            return Lumora::Page::quarterTurn;
        case PageCommandId::rotateHalf:
            return Lumora::Page::halfTurn;
        default:
            return Lumora::Page::threeQuarterTurn;
    }
}

// A highlight box on a page of width w and height h, turned with the page.
Lumora::BoundingBox rotateBox(std::uint32_t commandId, const Lumora::BoundingBox& b, float w,
                              float h) {
    // The width and height are those of the page before the turn. On a page 8 wide and 11 high,
    // the box (1, 2, 3, 4) becomes (7, 1, 9, 3) for rotateRight, (5, 7, 7, 9) for rotateHalf and
    // (2, 5, 4, 7) otherwise. Lower and upper edges swap roles where a coordinate is subtracted,
    // which keeps the lower corner first.
    switch (commandId) {
        case PageCommandId::rotateRight:
            return Lumora::BoundingBox(h - b.uy(), b.lx(), h - b.ly(), b.ux());
        case PageCommandId::rotateHalf:
            return Lumora::BoundingBox(w - b.ux(), h - b.uy(), w - b.lx(), h - b.ly());
        default:
            return Lumora::BoundingBox(b.ly(), w - b.ux(), b.uy(), w - b.lx());
    }
}

// The pages of a command's notebook, which is alive while the command runs
// first: its caller holds it.
Lumora::PageSet pagesOf(const DataModelItem::Link& item) {
    // The local handle keeps the item alive through the call below; a link that yields no item
    // gives an empty page set instead of a null dereference.
    const Lumora::Handle<DataModelItem> held = item.get();
    return held ? held->getPageSet() : Lumora::PageSet();
}

std::unique_ptr<Operation> changeCount(const DataModelItem::Link& item) {
    return std::make_unique<ChangeCountOperation>(item);
}

}  // namespace

NewPageCommand::NewPageCommand(std::uint32_t commandId, const Lumora::Handle<DataModelItem>& item,
                               std::int32_t index)
    : SimpleCommand(nameOf(kNewPageName)),
      item_(linkTo(item)),
      page_(sizeFor(commandId), 0),
      index_(index) {}

void NewPageCommand::perform() {
    add(std::make_unique<InsertPageOperation>(pagesOf(item_), page_, index_));
    add(changeCount(item_));
}

// page_ is read through pageSet_, so pageSet_ has to stay declared before page_ in the class:
// members are initialised in declaration order, whatever the order written here.
DeletePageCommand::DeletePageCommand(const Lumora::Handle<DataModelItem>& item, std::int32_t index)
    : SimpleCommand(nameOf(kDeletePageName)),
      item_(linkTo(item)),
      pageSet_(item->getPageSet()),
      page_(pageSet_.pageAt(index)),
      index_(index) {}

void DeletePageCommand::perform() {
    add(std::make_unique<DeletePageOperation>(pageSet_, page_, index_));
    add(changeCount(item_));
}

DeletePagesCommand::DeletePagesCommand(const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::InkArray<Lumora::Page>& pages)
    : CompoundCommand(nameOf(kDeletePagesName)) {
    // The index lookups happen here, while the command is being constructed, and an empty array
    // adds no member commands.
    const Lumora::PageSet set = item->getPageSet();
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        add(std::make_unique<DeletePageCommand>(item, set.indexOf(pages.at(i))));
    }
}

InsertPagesCommand::InsertPagesCommand(const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::InkArray<Lumora::Page>& pages,
                                       std::int32_t index)
    : SimpleCommand(nameOf(kInsertPagesName)), item_(linkTo(item)), index_(index) {
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        // Deep copies cut the tie to the caller's pages, so later edits to those don't reach what
        // this command inserts.
        pages_.add(pages.at(i).deepclone());
    }
}

void InsertPagesCommand::perform() {
    Lumora::PageSet set = pagesOf(item_);
    for (std::int32_t i = 0; i < pages_.size(); ++i) {
        // The index grows with each page to keep the given order: three pages from index 2 go to
        // 2, 3 and 4. Each position counts on the pages before it being in already, which matters
        // when appending at the end.
        add(std::make_unique<InsertPageOperation>(set, pages_.at(i), index_ + i));
    }
    add(changeCount(item_));
}

ReplacePageCommand::ReplacePageCommand(const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::Page& page, std::int32_t index)
    : SimpleCommand(nameOf(kReplacePageName)),
      item_(linkTo(item)),
      page_(page.deepclone()),
      index_(index) {}

void ReplacePageCommand::perform() {
    Lumora::PageSet set = pagesOf(item_);
    // The outgoing page is looked up when the command performs, and before the insertion below
    // puts page_ at the same index. Deleting first leaves the page count as it was once both steps
    // are done.
    add(std::make_unique<DeletePageOperation>(set, set.pageAt(index_), index_));
    add(std::make_unique<InsertPageOperation>(set, page_, index_));
    add(changeCount(item_));
}

// The rotated page is made once, from the page found at the index during construction; perform()
// merely swaps it in, and getPage() can give it out beforehand.
RotatePageCommand::RotatePageCommand(std::uint32_t commandId,
                                     const Lumora::Handle<DataModelItem>& item, std::int32_t index)
    : SimpleCommand(nameOf(kRotatePageName)),
      item_(linkTo(item)),
      page_(rotatePage(commandId, item->getPageSet().pageAt(index))),
      index_(index) {}

Lumora::Page RotatePageCommand::rotatePage(std::uint32_t commandId, const Lumora::Page& page) {
    Lumora::Page rotated = page.rotate(rotationFor(commandId));
    // The size comes from the unrotated page, because rotateBox() works from the old width and
    // height.
    const Lumora::PageSize size = page.getPageSize();
    Lumora::AttributeSet attributes;
    for (Lumora::AttributeEnumeration it(page.getAttributes()); it.hasMore(); it.advance()) {
        const Lumora::Handle<Lumora::Attribute> attribute = it.getItem();
        const auto* highlight = dynamic_cast<const Lumora::HighlightAttribute*>(attribute.get());
        if (!highlight) {
            // Attributes other than highlights are copied without turning; the deep copy keeps the
            // rotated page from sharing them with the original.
            attributes.addAttribute(attribute->deepclone());
            continue;
        }
        auto turned = Lumora::makeHandle<Lumora::HighlightAttribute>();
        for (std::int32_t i = 0; i < highlight->highlightCount(); ++i) {
            const auto region = highlight->highlightAt(i);
            turned->addHighlight(Lumora::makeHandle<Lumora::HighlightRegion>(
                rotateBox(commandId, region->bound(), size.width(), size.height()),
                region->getColor()));
        }
        attributes.addAttribute(turned);
    }
    // This sets the attributes collected above in place of whatever set rotate() left on the page.
    rotated.setAttributes(attributes);
    return rotated;
}

void RotatePageCommand::perform() {
    Lumora::PageSet set = pagesOf(item_);
    add(std::make_unique<DeletePageOperation>(set, set.pageAt(index_), index_));
    add(std::make_unique<InsertPageOperation>(set, page_, index_));
    add(changeCount(item_));
}

RotatePagesCommand::RotatePagesCommand(std::uint32_t commandId,
                                       const Lumora::Handle<DataModelItem>& item,
                                       const Lumora::InkArray<Lumora::Page>& pages)
    : CompoundCommand(nameOf(kRotatePagesName)) {
    const Lumora::PageSet set = item->getPageSet();
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        // A rotation takes one page out and puts one in at the same index, so the positions of the
        // other pages don't shift between entries.
        add(std::make_unique<RotatePageCommand>(commandId, item, set.indexOf(pages.at(i))));
    }
}
