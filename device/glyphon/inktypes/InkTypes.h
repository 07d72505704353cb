#pragma once

#include <memory>
#include <vector>

#include "device/glyphon/GlyphonClient.h"
#include "device/glyphon/inktypes/InkType.h"

namespace glyphon {

// The ink types as the registry held them when the collection was made; it
// writes only through SaveInkType and RemoveInkType.
class CInkTypes final : public IInkTypes {
public:
    // A collection filled from the ink types key (empty when it is missing).
    static std::shared_ptr<CInkTypes> load();

    HRESULT get_Count(std::int32_t* count) override;
    HRESULT get_Item(const Variant& index, std::shared_ptr<IInkType>* type) override;
    HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>* items) override;
    HRESULT AddInkType(const Bstr& name, std::shared_ptr<IInkType>* type) override;
    HRESULT SaveInkType(IInkType* type) override;
    HRESULT RemoveInkType(IInkType* type) override;

private:
    std::vector<std::shared_ptr<CInkType>> types_;
};

}  // namespace glyphon
