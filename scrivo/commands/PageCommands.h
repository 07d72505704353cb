#pragma once

#include <cstdint>
#include <memory>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/undo/Command.h"

// The commands that change which pages a notebook holds. Each acts on the page
// set of the item it is given and ends with the item's change count.

// Command identifiers of the page-size and rotation menus.
namespace PageCommandId {
inline constexpr std::uint32_t kwPage = 32984;
inline constexpr std::uint32_t letterPage = 32985;
inline constexpr std::uint32_t kwLandscapePage = 32986;
inline constexpr std::uint32_t letterLandscapePage = 32987;
inline constexpr std::uint32_t rotateLeft = 32989;
inline constexpr std::uint32_t rotateRight = 32990;
inline constexpr std::uint32_t rotateHalf = 32991;
}  // namespace PageCommandId

// Inserts a new blank page, its size chosen by the command identifier.
class NewPageCommand : public SimpleCommand {
public:
    NewPageCommand(std::uint32_t commandId, const Lumora::Handle<DataModelItem>& item,
                   std::int32_t index);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<NewPageCommand>(*this);
    }
    const Lumora::Page& getPage() const { return page_; }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    std::int32_t index_;
};

// Deletes the page at an index; the page set and page are read at once.
class DeletePageCommand : public SimpleCommand {
public:
    DeletePageCommand(const Lumora::Handle<DataModelItem>& item, std::int32_t index);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<DeletePageCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::PageSet pageSet_;
    Lumora::Page page_;
    std::int32_t index_;
};

// Deletes the given pages, each looked up where it stands once the ones
// before it are gone; undo brings them back to their first positions.
class DeletePagesCommand : public CompoundCommand {
public:
    DeletePagesCommand(const Lumora::Handle<DataModelItem>& item,
                       const Lumora::InkArray<Lumora::Page>& pages);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<DeletePagesCommand>(*this);
    }
};

// Inserts independent copies of pages from an index on, in the given order.
class InsertPagesCommand : public SimpleCommand {
public:
    InsertPagesCommand(const Lumora::Handle<DataModelItem>& item,
                       const Lumora::InkArray<Lumora::Page>& pages, std::int32_t index);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<InsertPagesCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::InkArray<Lumora::Page> pages_;
    std::int32_t index_;
};

// Puts a copy of a page in place of the page at an index.
class ReplacePageCommand : public SimpleCommand {
public:
    ReplacePageCommand(const Lumora::Handle<DataModelItem>& item, const Lumora::Page& page,
                       std::int32_t index);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<ReplacePageCommand>(*this);
    }

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    std::int32_t index_;
};

// Replaces the page at an index by its rotation, highlights turned with it.
class RotatePageCommand : public SimpleCommand {
public:
    RotatePageCommand(std::uint32_t commandId, const Lumora::Handle<DataModelItem>& item,
                      std::int32_t index);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<RotatePageCommand>(*this);
    }
    const Lumora::Page& getPage() const { return page_; }

    // The rotated copy of `page` that the command identifier asks for.
    static Lumora::Page rotatePage(std::uint32_t commandId, const Lumora::Page& page);

protected:
    void perform() override;

private:
    DataModelItem::Link item_;
    Lumora::Page page_;
    std::int32_t index_;
};

// Rotates the given pages, each looked up where it stands.
class RotatePagesCommand : public CompoundCommand {
public:
    RotatePagesCommand(std::uint32_t commandId, const Lumora::Handle<DataModelItem>& item,
                       const Lumora::InkArray<Lumora::Page>& pages);
    std::unique_ptr<Command> clone() const override {
        return std::make_unique<RotatePagesCommand>(*this);
    }
};
