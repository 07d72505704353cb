#include "recognition/penapi/PageSettings.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace zoq::rec::vorn {

namespace {

// The Script style's key, whatever style the recognizer runs in.
std::unique_ptr<RecognizerKeys> openScriptKeys(std::string_view user) {
    return RecognizerKeys::open(engineStyle(1).name, kRecognizerName, user);
}

// Every list of the set, the general one first.
template <typename Set>
auto lists(Set& set) {
    using List = std::conditional_t<std::is_const_v<Set>, const std::vector<std::string>,
                                    std::vector<std::string>>;
    std::vector<List*> all{&set.general};
    for (auto& component : set.components) {
        all.push_back(&component.compAttrs);
    }
    return all;
}

// The name of a "name=value" item (or of a bare name: an empty value).
std::string_view itemName(std::string_view item) {
    while (!item.empty() && item.front() == '=') {
        item.remove_prefix(1);
    }
    return item.substr(0, item.find('='));
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<PageSettings> PageSettings::load(std::string_view user) {
    const std::unique_ptr<RecognizerKeys> keys = openScriptKeys(user);
    if (!keys) {
        return std::nullopt;
    }
    PageSettings settings;
    settings.user_ = user;
    settings.attributes_ = keys->readInstanceAttributes();
    return settings;
}

std::optional<std::string> PageSettings::find(std::string_view name) const {
    for (const std::vector<std::string>* list : lists(attributes_)) {
        std::string value;
        if (findAttribute(*list, name, &value) >= 0 && !value.empty()) {
            return value;
        }
    }
    return std::nullopt;
}

bool PageSettings::set(std::string_view name, std::string_view value) {
    for (std::vector<std::string>* list : lists(attributes_)) {
        for (std::string& item : *list) {
            if (sameName(itemName(item), name)) {
                const std::string kept(itemName(item));
                item = value.empty() ? kept : kept + "=" + std::string(value);
                item.resize(std::min(item.size(), kItemMax));
                changed_ = true;
                return true;
            }
        }
    }
    return false;
}

bool PageSettings::write() const {
    if (!changed_) {
        return true;
    }
    const std::unique_ptr<RecognizerKeys> keys = openScriptKeys(user_);
    if (!keys) {
        return false;
    }
    keys->writeInstanceAttributes(attributes_);
    return true;
}

}  // namespace zoq::rec::vorn
