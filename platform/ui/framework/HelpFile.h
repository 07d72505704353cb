#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

// Help pages are local HTML in the installation's share/help folder, shown in
// the desktop's browser. A help file of the programs ("Bwh2.chm") is the
// folder of the same name there; its default topic is the page beside that
// folder ("Bwh2.html").
namespace zoq::platform::ui {

// <installation>/share/help.
std::filesystem::path helpRoot();

// The default topic of the help file `helpFile`: <help root>/<name>.html.
std::filesystem::path helpFilePath(std::string_view helpFile);

// The page of `topic` ("MousRef.htm", or "MousRef.htm#buttons" with an anchor)
// in the help file `helpFile`: <help root>/<help file without extension>/<topic>,
// the anchor kept at the end. Empty when the topic would leave that folder.
std::filesystem::path helpTopicPath(std::string_view helpFile, std::string_view topic);

// Opens the local page `page` (a path, optionally ending in "#anchor") in the
// desktop's browser. A missing page, or a browser that cannot be started, is
// reported in a message box over `owner` that names the page and the remedy.
// Answers whether the page was handed to the browser.
bool openHelpFile(const std::string& page, QWidget* owner = nullptr);

// Test only: `hook` receives the pages instead of the browser (empty: none).
// Missing pages are still reported and never reach it.
void setHelpOpenerForTesting(std::function<void(const std::string&)> hook);

}  // namespace zoq::platform::ui
