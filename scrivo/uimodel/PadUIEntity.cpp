/*
 * Two interface entities work on one pad list: one stands for the live pad, the other for the
 * rest. ActivePadUIEntity selects the live pad at its last written page and highlights its bar
 * until it is deactivated. PadUIEntity listens to the list, keeps the name of the last active pad
 * other than the live one in remembered_, and goes back to it when activated while the live pad is
 * the active one. It registers in its constructor and leaves in its destructor, so the list must
 * exist for the entity's whole life.
 */
#include "scrivo/uimodel/PadUIEntity.h"

#include <QApplication>
#include <QPalette>
#include <set>

#include "platform/log/Log.h"
#include "platform/resources/MessageFormat.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Menu.h"
#include "scrivo/notebook/TextHelpers.h"

namespace ui = zoq::platform::ui;
using Lumora::Handle;

namespace {

constexpr zoq::platform::log::Category kLog{"zoq.scrivo.pads"};

// Pop-ups list this many items before a "more" entry takes over.
constexpr int kMaxItems = 10;

}  // namespace

// --- ActivePadUIEntity ------------------------------------------------------

ActivePadUIEntity::ActivePadUIEntity(PadList& pads, long id, int dataModelType, const QIcon& icon)
    : QVUIEntity(id, dataModelType), pads_(pads) {
    auto info = std::make_unique<BarInfo>();
    info->paneClass = &ui::PlainWindow::classObject;
    info->caption = LoadResourceString(kCaption);
    info->style = ui::Bar::LabelOnly;
    info->toggleState = 0;
    info->icon = icon;
    info->iconAlignment = ui::Bar::IconAfterIndent;
    setBarInfo(std::move(info));
}

void ActivePadUIEntity::buildMenus() {
    clearMenus();
    if (!pads_.getLivePad()) {
        return;
    }
    addMenu(std::make_unique<MenuInfo>(LoadResourceString(kMenuText), kMenuCommand,
                                       isActiveEntity() ? ui::MF_CHECKED : 0u));
}

void ActivePadUIEntity::activate() {
    if (const Handle<ArchivePad> live = pads_.getLivePad()) {
        // The pad is selected before the page, because the page number comes from the live pad's
        // own page set.
        pads_.selectPad(live->getName());
        try {
            pads_.setCurrentPage(live->getPadPageSet().getLastPageWritten());
        } catch (const std::exception& error) {
            // The pad stays selected at the page it had; the views say what is wrong.
            zoq::platform::log::error(kLog, "ERROR : ", error.what());
        }
        if (ui::App* app = ui::App::instance(); app != nullptr && app->mainWindow() != nullptr) {
            ui::sendCommand(app->mainWindow(), kShowLivePadCommand);
        }
    }
    setHighlight(true);
}

void ActivePadUIEntity::deactivate() {
    setHighlight(false);
}

bool ActivePadUIEntity::createWindows(QWidget* parent, ui::CreateContext* context, int indent) {
    if (!QVUIEntity::createWindows(parent, context, indent)) {
        return false;
    }
    // activate may have run before the bar existed, when setHighlight could only store the flag;
    // it is applied to the new bar here.
    setHighlight(highlight_);
    return true;
}

void ActivePadUIEntity::setHighlight(bool on) {
    highlight_ = on;
    ui::Bar* own = bar();
    if (own == nullptr) {
        return;
    }
    const QPalette palette = QApplication::palette();
    own->setLabelColor(palette.color(on ? QPalette::HighlightedText : QPalette::ButtonText));
    own->setBackgroundColor(palette.color(on ? QPalette::Highlight : QPalette::Window));
}

// --- PadUIEntity ------------------------------------------------------------

PadUIEntity::PadUIEntity(PadList& pads, long id, int dataModelType)
    : QVUIEntity(id, dataModelType), pads_(pads) {
    auto info = std::make_unique<BarInfo>();
    info->paneClassName = "CPadTreeWnd";
    info->caption = LoadResourceString(kCaption);
    setBarInfo(std::move(info));
    // Gives activate a pad to return to before the list has reported any change.
    if (const Handle<ArchivePad> first = firstOtherPad()) {
        remembered_ = first->getName();
    }
    pads_.addListener(this);
}

PadUIEntity::~PadUIEntity() {
    // The pad list may outlive the entity: it must not call an entity that is gone.
    pads_.removeListener(this);
}

Handle<ArchivePad> PadUIEntity::firstOtherPad() const {
    const Handle<ArchivePad> live = pads_.getLivePad();
    for (Handle<ArchivePad> pad = pads_.getFirstPad(); pad; pad = pad->getNext()) {
        // With no live pad the first pad in the list is taken; an empty handle means that only the
        // live pad, or none, exists.
        if (pad != live) {
            return pad;
        }
    }
    return {};
}

void PadUIEntity::activePadChanged(const Handle<ArchivePad>& pad) {
    // The live pad is passed over, so going from pad A to the live pad leaves A remembered.
    if (pad && pad != pads_.getLivePad()) {
        remembered_ = pad->getName();
    }
}

void PadUIEntity::activate() {
    // If another pad is already active it stays.
    if (pads_.getLivePad() != pads_.getActivePad()) {
        return;
    }
    if (!remembered_.empty() && pads_.selectPad(remembered_)) {
        return;
    }
    // Reached when no name is remembered or selectPad does not accept it.
    if (const Handle<ArchivePad> first = firstOtherPad()) {
        pads_.selectPad(first->getName());
    }
}

void PadUIEntity::buildMenus() {
    clearMenus();
    int n = 0;
    for (Handle<ArchivePad> pad = pads_.getFirstPad(); pad; pad = pad->getNext()) {
        ++n;
    }
    auto top = std::make_unique<MenuInfo>(LoadResourceString(kMenuText), kMenuCommand, 0u);
    if (n > 1) {
        const bool active = isActiveEntity();
        const Handle<ArchivePad> activePad = pads_.getActivePad();
        const Handle<ArchivePad> live = pads_.getLivePad();
        top->setItemCount(n > kMaxItems - 1 ? kMaxItems + 1 : n);
        std::set<std::string> mnemonics;
        const std::string format = LoadResourceString(kItemFormat);
        int entries = 0;
        unsigned command = kFirstPadCommand;
        // The command ids follow the pads' places in the list, the live pad's included.
        for (Handle<ArchivePad> pad = pads_.getFirstPad(); pad && entries < kMaxItems;
             pad = pad->getNext(), ++command) {
            // The live pad is skipped but still uses up a command: for A, live, B the entries are
            // numbered 1 and 2 and their commands are kFirstPadCommand and kFirstPadCommand + 2.
            if (pad == live) {
                continue;
            }
            const std::string text = withMnemonic(
                zoq::platform::formatMessage(format, {entries + 1, pad->getName()}), mnemonics);
            const bool checked = active && activePad && pad->getName() == activePad->getName();
            MenuInfo entry(text, command, checked ? ui::MF_CHECKED : 0u);
            top->setItem(entries++, entry);
        }
        // Of 12 pads with a live one among them, ten of the other 11 are listed and "more" goes to
        // slot 10.
        if (n > kMaxItems) {
            MenuInfo more(LoadResourceString(kMoreText), kMoreCommand, 0u);
            top->setItem(entries, more);
        }
    }
    addMenu(std::move(top));
}
