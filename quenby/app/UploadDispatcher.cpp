#include "quenby/app/UploadDispatcher.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "lumcore/files/UploadTypeReader.h"
#include "quenby/app/QuenbyIds.h"

using glyphon::Bstr;
using glyphon::FAILED;
using glyphon::HRESULT;
using glyphon::S_OK;
using glyphon::Variant;

namespace ids = quenby::ids;

namespace {

// Leaves the dispatch for the "no ink" message: a damaged type list or an
// append that did not succeed.
class DispatchFailure : public std::runtime_error {
public:
    explicit DispatchFailure(const std::string& what, HRESULT code = 0)
        : std::runtime_error(what), code_(code) {}
    HRESULT code() const { return code_; }

private:
    HRESULT code_;
};

// A setting read as a number, non-zero meaning on; `fallback` when it
// cannot be read.
bool flag(glyphon::IInkType& type, const char* name, bool fallback) {
    Variant value;
    if (FAILED(type.get_Attribute(Bstr(name), &value))) {
        return fallback;
    }
    const std::optional<std::int32_t> number = value.toI4();
    return number ? *number != 0 : fallback;
}

std::string defaultCommandLine(glyphon::IInkType& type) {
    std::shared_ptr<glyphon::IAppInfo> app;
    if (FAILED(type.GetDefaultApplication(&app)) || !app) {
        return {};
    }
    Bstr commandLine;
    if (FAILED(app->get_CommandLine(&commandLine))) {
        return {};
    }
    return commandLine.str();
}

}  // namespace

struct UploadDispatcher::TypeSettings {
    std::shared_ptr<glyphon::IInkType> type;
    bool prompt = false;
    bool archive = true;
    std::string commandLine;
};

std::optional<std::vector<std::string>> ListUploadTypes(const std::string& path) {
    try {
        const Lumora::UploadTypeReader reader(path);
        std::vector<std::string> names;
        for (auto e = reader.getEnumeration(); e.hasMore(); e.advance()) {
            names.push_back(e.getItem());
        }
        return names;
    } catch (...) {
        return std::nullopt;
    }
}

UploadDispatcher::UploadDispatcher(DispatchView& view, DispatchServices services)
    : view_(view), services_(std::move(services)) {}

void UploadDispatcher::DispatchUpload(const std::string& path) {
    std::string reason;
    HRESULT code = 0;
    int counted = 0;
    try {
        const std::optional<std::vector<std::string>> names = ListUploadTypes(path);
        if (!names) {
            throw DispatchFailure("unreadable type list");
        }
        for (std::size_t i = 0; i < names->size(); ++i) {
            const std::string& name = (*names)[i];
            if (name.empty()) {
                throw DispatchFailure("Not an ink file.");
            }
            ++counted;
            std::string file = path;
            if (i + 1 < names->size()) {
                // Every type but the last gets a copy of its own: its
                // application may change or delete the file it is given.
                int error = 0;
                const auto copy =
                    MakeUploadCopyName(services_.uploadsFolder(), std::time(nullptr), &error);
                if (copy) {
                    error = CopyUploadFile(path, *copy);
                }
                if (!copy || error != 0) {
                    view_.showSystemError(error);
                    break;
                }
                file = copy->string();
            }
            const HRESULT result = ProcessInkType(name, file);
            if (result != 0) {
                view_.showSystemError(result);
            }
        }
        if (counted > 0) {
            return;
        }
    } catch (const DispatchFailure& failure) {
        code = failure.code();
    } catch (...) {
        // Whatever the archive or the reader threw: the upload is shown as
        // not handled and stays where it is.
    }
    std::string text = SubstitutePercentOne(LoadResourceString(ids::kNoInk), path);
    if (FAILED(code)) {
        text += "\n\n" + zoq::platform::com::hresultMessage(code);
    }
    view_.showMessage(text, false);
}

std::optional<UploadDispatcher::TypeSettings> UploadDispatcher::lookUp(const std::string& typeName,
                                                                       HRESULT* failure) {
    const std::shared_ptr<glyphon::IApplication> application =
        services_.glyphon ? services_.glyphon() : nullptr;
    if (!application) {
        *failure = glyphon::REGDB_E_CLASSNOTREG;
        return std::nullopt;
    }
    std::shared_ptr<glyphon::IInkTypes> types;
    std::int32_t count = 0;
    if (FAILED(application->get_InkTypes(&types)) || !types || FAILED(types->get_Count(&count))) {
        return std::nullopt;
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<glyphon::IInkType> type;
        if (FAILED(types->get_Item(Variant(i), &type))) {
            return std::nullopt;
        }
        Bstr name;
        if (!type || FAILED(type->get_Name(&name)) || !EqualIgnoringCase(name.str(), typeName)) {
            continue;
        }
        TypeSettings settings;
        settings.prompt = flag(*type, kPromptLaunchAttribute, false);
        settings.archive = flag(*type, kAddToArchiveAttribute, true);
        settings.commandLine = defaultCommandLine(*type);
        settings.type = std::move(type);
        return settings;
    }
    return std::nullopt;
}

HRESULT UploadDispatcher::ProcessInkType(const std::string& typeName, const std::string& file) {
    HRESULT failure = S_OK;
    std::optional<TypeSettings> settings = lookUp(typeName, &failure);
    if (FAILED(failure)) {
        return failure;
    }
    if (!settings) {
        return HandleUnknownInk(typeName, file);
    }

    if (settings->archive && services_.appendToArchive) {
        const std::optional<std::int32_t> appended = services_.appendToArchive(file);
        if (appended && *appended != 0) {
            throw DispatchFailure("append failed", *appended);
        }
        if (appended && !settings->prompt && settings->commandLine.empty()) {
            // Nothing else will read it.
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }
    if (!settings->prompt && !settings->commandLine.empty()) {
        launch(file, settings->commandLine);
        return S_OK;
    }
    if (!settings->prompt && settings->archive) {
        return S_OK;
    }
    view_.showLaunchPrompt(settings->type, file);
    return S_OK;
}

void UploadDispatcher::launch(const std::string& file, const std::string& commandLine) {
    const std::vector<std::string> argv = LaunchInkApplication(file, commandLine);
    std::string text = SubstitutePercentOne(LoadResourceString(ids::kStartFailed), commandLine);
    if (!argv.empty()) {
        int error = 0;
        if (services_.start && services_.start(argv, &error)) {
            return;
        }
        text += "\n(Error code: " + std::to_string(error) + ")";
    }
    view_.showMessage(text, true);
}

HRESULT UploadDispatcher::HandleUnknownInk(const std::string& typeName, const std::string& file) {
    view_.showUnknownInk(typeName, file);
    return S_OK;
}
