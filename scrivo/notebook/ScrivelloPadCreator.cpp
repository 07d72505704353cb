#include "scrivo/notebook/ScrivelloPadCreator.h"

#include <filesystem>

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
std::string safeBaseName(const std::string& padFileName) {
    // Another process names the file: a Windows-style separator counts too.
    const std::size_t slash = padFileName.find_last_of("/\\");
    const std::string fileName =
        slash == std::string::npos ? padFileName : padFileName.substr(slash + 1);
    std::string stem = std::filesystem::path(fileName).stem().string();
    if (stem.empty() || stem == "." || stem == ".." ||
        stem.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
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
    const std::filesystem::path folder(directory_.empty() ? fallbackDirectory() : directory_);
    std::string base = safeBaseName(padFileName);
    if (base.empty()) {
        base = "Pad" + std::to_string(padNumber);
    }
    const auto path = zoq::platform::paths::childPath(folder, base + ".ppi");
    return path ? path->string() : (folder / ("Pad" + std::to_string(padNumber) + ".ppi")).string();
}

Lumora::Handle<ArchivePad> ScrivelloPadCreator::createPad(const std::string& padFileName,
                                                          std::int32_t padNumber,
                                                          std::int64_t startTime,
                                                          std::int64_t endTime,
                                                          std::int32_t historyCapacity) {
    return Lumora::makeHandle<ScrivelloPad>(padFileName, pageInfoPath(padFileName, padNumber),
                                            padNumber, startTime, endTime, historyCapacity);
}
