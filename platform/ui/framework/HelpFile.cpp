/*
 * Turns help file and topic names into paths below the help root and hands an existing page to the
 * desktop's browser. The path functions only compute and answer an empty path for names they
 * refuse; they do not look at the disk. openHelpFile does that check, and reports an empty path as
 * a missing page, so a caller can pass a path straight on.
 */
#include "platform/ui/framework/HelpFile.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <system_error>

#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/ui/framework/CommonDialogs.h"

namespace zoq::platform::ui {
namespace {

constexpr log::Category kHelpLog("zoq.ui.help");

std::function<void(const std::string&)>& helpOpenerHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// "Page.htm#anchor" as its file part and its anchor (without the '#').
std::pair<std::string_view, std::string_view> splitAnchor(std::string_view page) {
    // Looks for the '#' only from the last slash on, because a folder name may contain one:
    // "docs#1/Page.htm#top" splits into "docs#1/Page.htm" and "top".
    const std::size_t slash = page.find_last_of('/');
    const std::size_t hash = page.find('#', slash == std::string_view::npos ? 0 : slash);
    if (hash == std::string_view::npos) {
        return {page, {}};
    }
    return {page.substr(0, hash), page.substr(hash + 1)};
}

void reportHelpProblem(const std::string& text, QWidget* owner) {
    log::warning(kHelpLog, text);
    messageBox(text, MB_OK | MB_ICONEXCLAMATION, {}, owner);
}

}  // namespace

std::filesystem::path helpRoot() {
    return paths::shareDir() / "help";
}

std::filesystem::path helpFilePath(std::string_view helpFile) {
    // Any folders in the name are dropped, so the result lies directly in the help root:
    // "x/Bwh2.chm" gives "Bwh2.html" there.
    std::filesystem::path name = std::filesystem::path(helpFile).filename();
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    return helpRoot() / name.replace_extension(".html");
}

std::filesystem::path helpTopicPath(std::string_view helpFile, std::string_view topic) {
    const std::filesystem::path stem = std::filesystem::path(helpFile).filename().stem();
    if (stem.empty() || stem == "." || stem == "..") {
        return {};
    }
    const auto [file, anchor] = splitAnchor(topic);
    // Only the file part is checked against the folder; the anchor is no part of the file name and
    // is put back afterwards.
    const auto page = paths::childPath(helpRoot() / stem, file);
    if (!page) {
        return {};
    }
    return anchor.empty() ? *page
                          : std::filesystem::path(page->string() + "#" + std::string(anchor));
}

bool openHelpFile(const std::string& page, QWidget* owner) {
    const auto [file, anchor] = splitAnchor(page);
    std::error_code error;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (file.empty() || !std::filesystem::is_regular_file(std::filesystem::path(file), error)) {
        reportHelpProblem("The help page \"" + std::string(file) +
                              "\" is missing.\n\nThe suite's help belongs in the folder share/help "
                              "beside the programs' bin folder. Install the suite again (or build "
                              "it again with ./run.sh) to put the help back.",
                          owner);
        return false;
    }
    if (helpOpenerHook()) {
        helpOpenerHook()(page);
        return true;
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(std::string(file)));
    if (!anchor.empty()) {
        // The anchor is set separately because fromLocalFile would take a '#' as part of the file
        // name and escape it.
        url.setFragment(QString::fromStdString(std::string(anchor)));
    }
    if (!QDesktopServices::openUrl(url)) {
        reportHelpProblem("No web browser could be started to show the help page \"" + page +
                              "\".\n\nInstall a web browser and the xdg-utils package (which "
                              "provides xdg-open), or open the page in a browser yourself.",
                          owner);
        return false;
    }
    return true;
}

void setHelpOpenerForTesting(std::function<void(const std::string&)> hook) {
    helpOpenerHook() = std::move(hook);
}

}  // namespace zoq::platform::ui
