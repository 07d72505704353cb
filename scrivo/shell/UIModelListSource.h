#pragma once

#include "scrivo/shell/ShellSeams.h"

class UIModel;

// The navigation model's active entity, as the number of the list it shows.
class UIModelListSource final : public ActiveListSource {
public:
    explicit UIModelListSource(const UIModel& model) : model_(model) {}

    std::optional<std::int32_t> activeListNumber() const override;

private:
    const UIModel& model_;
};
