#include "scrivo/notebook/ScrivelloPadCreator.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/paths/Paths.h"
#include "quenby/client/QuenbyClient.h"
#include "scrivo/notebook/ScrivelloPad.h"

namespace {

// The archive's folder for this program; empty when the archive cannot be
// reached or answers with an error.
std::string askArchive() {
    namespace client = quenby::client;
    using namespace zoq::platform::com;
    std::shared_ptr<client::Application> application;
    if (FAILED(client::Application::Create(&application)) || !application) {
        return {};
    }
    std::shared_ptr<client::Archive> archive;
    if (FAILED(application->get_Archive(&archive)) || !archive) {
        return {};
    }
    std::string path;
    if (FAILED(archive->GetAppSpecificDataPath(ScrivelloPadCreator::kApplicationName, &path))) {
        return {};
    }
    return path;
}

// The pad file's name without folder and extension, when it is a plain name.
// Plain string work: it runs for every pad of the archive at every start.
std::string_view safeBaseName(std::string_view padFileName) {
    // Another process names the file: a Windows-style separator counts too.
    const std::size_t slash = padFileName.find_last_of("/\\");
    std::string_view stem =
        slash == std::string_view::npos ? padFileName : padFileName.substr(slash + 1);
    // As a path's stem: the name up to its last dot, unless that dot leads.
    if (stem != "." && stem != "..") {
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string_view::npos && dot > 0) {
            stem = stem.substr(0, dot);
        }
    }
    if (stem.empty() || stem == "." || stem == ".." || stem.find('\0') != std::string_view::npos) {
        return {};
    }
    return stem;
}

}  // namespace

ScrivelloPadCreator& ScrivelloPadCreator::instance() {
    static ScrivelloPadCreator creator;
    return creator;
}

ScrivelloPadCreator::ScrivelloPadCreator() : directory_(askArchive()) {}

ScrivelloPadCreator::ScrivelloPadCreator(std::string directory)
    : directory_(std::move(directory)) {}

std::string ScrivelloPadCreator::fallbackDirectory() {
    return (zoq::platform::paths::dataRoot() / "app-data" / kApplicationName).string();
}

std::string ScrivelloPadCreator::pageInfoPath(const std::string& padFileName,
                                              std::int32_t padNumber) const {
    return pageInfoPathIn(directory_.empty() ? fallbackDirectory() : directory_, padFileName,
                          padNumber);
}

std::string ScrivelloPadCreator::pageInfoPathIn(std::string_view directory,
                                                std::string_view padFileName,
                                                std::int32_t padNumber) {
    const std::string_view base = safeBaseName(padFileName);
    const std::string number = base.empty() ? std::to_string(padNumber) : std::string();
    constexpr std::string_view kUnnamed = "Pad";
    constexpr std::string_view kExtension = ".ppi";
    // Made in one allocation.
    std::string path;
    path.reserve(directory.size() + 1 + kUnnamed.size() + std::max(base.size(), number.size()) +
                 kExtension.size());
    path.append(directory);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    if (base.empty()) {
        path.append(kUnnamed).append(number);
    } else {
        path.append(base);
    }
    path.append(kExtension);
    return path;
}

std::shared_ptr<const std::string> ScrivelloPadCreator::pageInfoFolder() {
    if (!directory_.empty()) {
        if (!folder_) {
            folder_ = std::make_shared<const std::string>(directory_);
        }
        return folder_;
    }
    // The data root may move between lists (a test's own home): the fallback
    // is looked up again for each pad, as its name was before.
    std::string fallback = fallbackDirectory();
    if (!folder_ || *folder_ != fallback) {
        folder_ = std::make_shared<const std::string>(std::move(fallback));
    }
    return folder_;
}

Lumora::Handle<ArchivePad> ScrivelloPadCreator::createPad(const std::string& padFileName,
                                                          std::int32_t padNumber,
                                                          std::int64_t startTime,
                                                          std::int64_t endTime,
                                                          std::int32_t historyCapacity) {
    return Lumora::makeHandle<ScrivelloPad>(padFileName, pageInfoFolder(), padNumber, startTime,
                                            endTime, historyCapacity);
}
