#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Help pages are local HTML below the installation's help/ folder, shown in
// the desktop's browser.
namespace zoq::platform::ui {

// The page of `topic` ("MousRef.htm") in the help file `helpFile`
// ("Bwh2.chm"): <installation>/help/<help file without extension>/<topic>.
// Empty when the topic would leave that folder.
std::filesystem::path helpTopicPath(std::string_view helpFile, std::string_view topic);

// Opens the local page `path` in the desktop's browser.
void openHelpFile(const std::string& path);

// Test only: `hook` receives the paths instead of the browser (empty: none).
void setHelpOpenerForTesting(std::function<void(const std::string&)> hook);

}  // namespace zoq::platform::ui
