/*
 * Passes on the active entity's data model type as the list number, read afresh on each call.
 */
#include "scrivo/shell/UIModelListSource.h"

#include "scrivo/uimodel/UIModel.h"

std::optional<std::int32_t> UIModelListSource::activeListNumber() const {
    const Lumora::Handle<UIEntity> entity = model_.getActiveEntity();
    if (!entity) {
        return std::nullopt;
    }
    return entity->getDataModelType();
}
