/*
 * Hands out the ink type collection and the device manager that an Application holds, and answers
 * the two questions about folder names. Both parts are made in `create` and only kept by the
 * constructor, so repeated calls on one Application give the same two objects.
 */
#include "device/glyphon/app/Application.h"

#include "device/glyphon/Answer.h"
#include "device/glyphon/app/LanguageResources.h"
#include "device/glyphon/inktypes/InkTypes.h"
#include "device/glyphon/manager/DuvAdedozManager.h"
#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/glyphon/state/DuvAdedozState.h"

namespace glyphon {

std::shared_ptr<CApplication> CApplication::create() {
    return std::make_shared<CApplication>(CInkTypes::load(), std::make_shared<CDuvAdedozManager>());
}

CApplication::CApplication(std::shared_ptr<IInkTypes> inkTypes,
                           std::shared_ptr<IDuvAdedozManager> manager)
    : inkTypes_(std::move(inkTypes)), manager_(std::move(manager)) {}

HRESULT CApplication::get_InkTypes(std::shared_ptr<IInkTypes>* types) {
    // The caller gets a copy of the shared pointer, so the collection can outlive this
    // Application.
    return answer(types, inkTypes_);
}

HRESULT CApplication::get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>* manager) {
    return answer(manager, manager_);
}

HRESULT CApplication::GetUnfiledFolder(std::string* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    // Loaded into a local first, so `*name` stays unchanged when the resource is missing.
    std::string text;
    if (!LoadResourceString(kUnfiledFolderString, text)) {
        return E_FAIL;
    }
    *name = std::move(text);
    return S_OK;
}

HRESULT CApplication::ensureValidFolderName(std::string_view name, std::string* valid) {
    // The name in the device's code page, where a character it cannot hold
    // becomes "?" and goes with the other invalid characters.
    return answer(valid, cleanMenuItemName(name));
}

}  // namespace glyphon
