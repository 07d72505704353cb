#pragma once

// What both settings pages share: the page record they were made from, the
// user they work for, and loading and saving the recognizer's instance
// attributes through PageSettings.

#include <string>
#include <string_view>

#include "platform/ui/framework/PropertyPageRecord.h"
#include "platform/ui/framework/PropertySheet.h"

namespace zoq::platform {
class ResourceLibrary;
}

namespace zoq::rec::vorn {
class PageSettings;
}

namespace zoq::rec::vorn::pages {

class VornPage : public platform::ui::PropertyPage {
public:
    // The page keeps a copy of the record, as far as the host's size says
    // the record reaches.
    VornPage(int templateId, const platform::ui::PropertyPageRecord& record);

    const std::string& userName() const { return user_; }

    bool onInitDialog() override;
    // Saves; the sheet always goes on, whether or not the save succeeded.
    bool onApply() override;
    bool onKillActive() override { return true; }
    // The host names another user: the page shows that user's settings.
    void onUserName(std::string_view user) override;

    // 1, or -1 when the recognizer's keys cannot be opened.
    int loadSettings();
    int saveSettings();

protected:
    virtual void load(const PageSettings& settings) = 0;
    virtual void save(PageSettings& settings) = 0;
    // Sets `name` to `value` where it differs, letter case ignored; an
    // absent value counts as `absent`.
    static void store(PageSettings& settings, std::string_view name, std::string_view value,
                      std::string_view absent = {});
    // The resources the page came from (its own unless the host named a module).
    const platform::ResourceLibrary* resources() const { return resources_; }

private:
    platform::ui::PropertyPageRecord record_;
    const platform::ResourceLibrary* resources_ = nullptr;
    std::string user_;
};

// A copy of `record` no larger than the host made it.
platform::ui::PropertyPageRecord copyRecord(const platform::ui::PropertyPageRecord& record);

}  // namespace zoq::rec::vorn::pages
