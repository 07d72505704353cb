#include "recognition/penapi/pages/VornPage.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "recognition/penapi/PageSettings.h"
#include "recognition/penapi/pages/PageResources.h"

namespace zoq::rec::vorn::pages {

namespace ui = platform::ui;

ui::PropertyPageRecord copyRecord(const ui::PropertyPageRecord& record) {
    ui::PropertyPageRecord copy;
    std::memcpy(static_cast<void*>(&copy), &record,
                std::min<std::size_t>(record.size, ui::kPageRecordUserBytes));
    return copy;
}

VornPage::VornPage(int templateId, const ui::PropertyPageRecord& record)
    : PropertyPage(templateId),
      record_(copyRecord(record)),
      resources_(pageResources(record_.module)) {
    if (resources_ != nullptr) {
        setTemplateRoot(templateRoot(*resources_));
    }
}

bool VornPage::onInitDialog() {
    PropertyPage::onInitDialog();
    user_.clear();
    if (record_.size >= ui::kPageRecordUserBytes) {
        user_.assign(record_.userName, strnlen(record_.userName, sizeof record_.userName));
    }
    // A host may hand the name through the parameter instead: a pointer to
    // its text pointer, which the page takes over and clears.
    if (record_.param != 0) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the host's pointer, carried as the parameter
        auto** text = reinterpret_cast<const char**>(record_.param);
        const char* name = *text;
        *text = nullptr;
        record_.param = 0;
        if (name != nullptr && *name != '\0') {
            user_ = name;
        }
    }
    if (!user_.empty()) {
        loadSettings();
    }
    return true;
}

bool VornPage::onApply() {
    saveSettings();
    setModified(false);
    return true;
}

void VornPage::onUserName(std::string_view user) {
    user_ = user;
    loadSettings();
}

int VornPage::loadSettings() {
    const std::optional<PageSettings> settings = PageSettings::load(user_);
    if (!settings) {
        return -1;
    }
    load(*settings);
    return 1;
}

int VornPage::saveSettings() {
    std::optional<PageSettings> settings = PageSettings::load(user_);
    if (!settings) {
        return -1;
    }
    save(*settings);
    return settings->write() ? 1 : -1;
}

void VornPage::store(PageSettings& settings, std::string_view name, std::string_view value,
                     std::string_view absent) {
    const std::string current = settings.find(name).value_or(std::string(absent));
    if (current.size() == value.size() &&
        strncasecmp(current.data(), value.data(), value.size()) == 0) {
        return;
    }
    settings.set(name, value);
}

}  // namespace zoq::rec::vorn::pages
