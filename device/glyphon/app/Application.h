#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"

namespace glyphon {

// Glyphon's entry object: its own ink type collection, read from the
// registry when it was made, and its own device manager; and the two
// answers about the folder menu's names.
class CApplication final : public IApplication {
public:
    // Makes the collection and the manager.
    static std::shared_ptr<CApplication> create();
    CApplication(std::shared_ptr<IInkTypes> inkTypes, std::shared_ptr<IDuvAdedozManager> manager);

    HRESULT get_InkTypes(std::shared_ptr<IInkTypes>* types) override;
    HRESULT get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>* manager) override;
    // The unfiled folder's name from the language resources; E_FAIL when
    // they have none.
    HRESULT GetUnfiledFolder(std::string* name) override;
    HRESULT ensureValidFolderName(std::string_view name, std::string* valid) override;

private:
    std::shared_ptr<IInkTypes> inkTypes_;
    std::shared_ptr<IDuvAdedozManager> manager_;
};

}  // namespace glyphon
