#include <vector>

#include "almanor/almutil/AlmUtil.h"
#include "platform/resources/MessageFormat.h"

namespace almutil {

std::string format(std::string_view templ, std::span<const AlmValue> values, std::size_t limit) {
    if (limit == 0) {
        return {};
    }
    std::vector<zoq::platform::FormatArg> args;
    args.reserve(values.size());
    for (const AlmValue& value : values) {
        if (const auto* number = std::get_if<long long>(&value)) {
            args.emplace_back(*number);
        } else {
            args.emplace_back(std::string_view(std::get<std::string>(value)));
        }
    }
    std::string out = zoq::platform::formatMessage(templ, args);
    if (out.size() > limit - 1) {
        out.resize(limit - 1);
    }
    return out;
}

}  // namespace almutil
