#pragma once

#include <cstdint>
#include <optional>

#include "scrivo/shell/ShellSeams.h"

namespace shell::test {

// A folder list whose active list is always the first.
class FolderListModel : public ActiveListSource {
public:
    std::optional<std::int32_t> activeListNumber() const override { return 0; }
};

}  // namespace shell::test
