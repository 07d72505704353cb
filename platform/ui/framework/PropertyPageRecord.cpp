#include "platform/ui/framework/PropertyPageRecord.h"

#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/PropertySheet.h"

namespace zoq::platform::ui {

std::unique_ptr<PropertyPage> createPropertyPage(PropertyPageRecord* record) {
    if (record == nullptr || record->create == nullptr) {
        return nullptr;
    }
    std::unique_ptr<PropertyPage> page;
    runGuarded("property page creation", [&] { page = record->create(record); });
    return page;
}

}  // namespace zoq::platform::ui
