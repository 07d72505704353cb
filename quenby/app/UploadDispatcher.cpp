#include "quenby/app/UploadDispatcher.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "lumcore/files/UploadTypeReader.h"
#include "platform/fs/AtomicFile.h"
#include "platform/log/Log.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/SystemError.h"
#include "quenby/receiver/UnfinishedUploads.h"

using glyphon::Bstr;
using glyphon::FAILED;
using glyphon::HRESULT;
using glyphon::S_OK;
using glyphon::Variant;

namespace ids = quenby::ids;

namespace {

constexpr zoq::platform::log::Category kDispatchLog("zoq.quenby.dispatch");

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

// One type's place in its upload's record: each change is written at once.
class UploadDispatcher::TypeStep {
public:
    TypeStep(std::filesystem::path upload, UploadRecord& record, std::size_t index)
        : upload_(std::move(upload)), record_(record), index_(index) {}

    UploadRecord::TypeState state() const { return type().state; }
    void mark(UploadRecord::TypeState state, UploadRecord::PadStamp pad = {}) {
        type().state = state;
        type().pad = std::move(pad);
        SaveUploadRecord(upload_, record_);
    }

private:
    UploadRecord::Type& type() const { return record_.types[index_]; }

    std::filesystem::path upload_;
    UploadRecord& record_;
    std::size_t index_;
};

void UploadDispatcher::DispatchUpload(const std::string& path) {
    UploadRecord record;
    dispatch(path, record);
}

void UploadDispatcher::dispatch(const std::filesystem::path& path, UploadRecord& record) {
    bool failed = false;
    HRESULT code = 0;
    try {
        bool damagedList = false;
        if (record.stage == UploadRecord::Stage::Receiving) {
            const std::optional<std::vector<std::string>> names = ListUploadTypes(path);
            if (!names) {
                throw DispatchFailure("unreadable type list");
            }
            // The types before a damaged name are handled; the rest of the
            // list cannot be read.
            for (const std::string& name : *names) {
                if (name.empty()) {
                    damagedList = true;
                    break;
                }
                record.types.push_back({name, UploadRecord::TypeState::Pending, {}, {}});
            }
            if (record.types.empty()) {
                throw DispatchFailure("Not an ink file.");
            }
            record.stage = UploadRecord::Stage::Received;
            record.types.back().file = path.filename().string();
            SaveUploadRecord(path, record);
        }
        for (std::size_t i = 0; i < record.types.size(); ++i) {
            if (record.types[i].state == UploadRecord::TypeState::Done) {
                continue;
            }
            const std::optional<std::filesystem::path> file = fileFor(path, record, i);
            if (!file) {
                break;
            }
            TypeStep step(path, record, i);
            if (file->empty()) {
                step.mark(UploadRecord::TypeState::Done);
                continue;
            }
            const HRESULT result = processType(record.types[i].name, file->string(), &step);
            if (result != 0) {
                view_.showSystemError(result);
            }
        }
        if (damagedList) {
            throw DispatchFailure("Not an ink file.");
        }
    } catch (const DispatchFailure& failure) {
        failed = true;
        code = failure.code();
    } catch (...) {
        // Whatever the archive or the reader threw: the upload is shown as
        // not handled and stays where it is.
        failed = true;
    }
    // Types not handled keep the record for the next start; a record of
    // nothing (an upload that holds no type) goes.
    if (record.allDone()) {
        RemoveUploadRecord(path);
    }
    if (!failed) {
        return;
    }
    std::string text = SubstitutePercentOne(LoadResourceString(ids::kNoInk), path.string());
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
    return processType(typeName, file, nullptr);
}

HRESULT UploadDispatcher::processType(const std::string& typeName, const std::string& file,
                                      TypeStep* step) {
    using State = UploadRecord::TypeState;
    const auto mark = [step](State state, UploadRecord::PadStamp pad = {}) {
        if (step) {
            step->mark(state, std::move(pad));
        }
    };
    HRESULT failure = S_OK;
    std::optional<TypeSettings> settings = lookUp(typeName, &failure);
    if (FAILED(failure)) {
        return failure;
    }
    if (!settings) {
        // Handed to the user, whose choice in the dialog (an append among
        // them) must not be offered twice.
        mark(State::Done);
        return HandleUnknownInk(typeName, file);
    }

    bool appended = step && step->state() == State::Appended;
    if (settings->archive && services_.appendToArchive && !appended) {
        const std::optional<std::string> pad =
            services_.activePadFile ? services_.activePadFile() : std::nullopt;
        mark(State::Appending, StampPad(pad.value_or("")));
        std::optional<std::int32_t> answer;
        try {
            answer = services_.appendToArchive(file);
        } catch (...) {
            mark(State::Pending);
            throw;
        }
        if (!answer) {
            // No archive to take it: the whole type waits for a start that
            // has one, rather than going on without the archive it asks for.
            mark(State::Pending);
            zoq::platform::log::warning(kDispatchLog, "There is no archive for ", file,
                                        "; it is kept for a later start.");
            return S_OK;
        }
        // 1: in the pad, though something after the append failed.
        const bool landed = *answer == 0 || *answer == 1;
        mark(landed ? State::Appended : State::Pending);
        if (*answer != 0) {
            throw DispatchFailure("append failed", *answer);
        }
        appended = true;
    }
    if (appended && !settings->prompt && settings->commandLine.empty()) {
        // Nothing else will read it.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        mark(State::Done);
        return S_OK;
    }
    if (!settings->prompt && !settings->commandLine.empty()) {
        launch(file, settings->commandLine);
        mark(State::Done);
        return S_OK;
    }
    if (!settings->prompt && settings->archive) {
        mark(State::Done);
        return S_OK;
    }
    mark(State::Done);
    view_.showLaunchPrompt(settings->type, file);
    return S_OK;
}

std::optional<std::filesystem::path> UploadDispatcher::fileFor(const std::filesystem::path& upload,
                                                               UploadRecord& record,
                                                               std::size_t index) {
    namespace fs = std::filesystem;
    const fs::path folder = upload.parent_path();
    const std::string& known = record.types[index].file;
    std::error_code error;
    if (!known.empty()) {
        if (fs::exists(folder / known, error)) {
            return folder / known;
        }
        if (known == upload.filename().string()) {
            // The upload itself is gone (moved away or deleted by hand).
            zoq::platform::log::warning(kDispatchLog, "The upload ", upload.string(),
                                        " is gone; its type ", record.types[index].name,
                                        " is left unhandled.");
            return fs::path();
        }
    }
    if (!fs::exists(upload, error)) {
        zoq::platform::log::warning(kDispatchLog, "The upload ", upload.string(),
                                    " is gone; no copy can be made for its type ",
                                    record.types[index].name, ".");
        return fs::path();
    }
    // Every type but the last gets a copy of its own: its application may
    // change or delete the file it is given.
    int copyError = 0;
    auto copy = MakeUploadCopyName(services_.uploadsFolder(), std::time(nullptr), &copyError);
    if (copy) {
        copyError = CopyUploadFile(upload, *copy);
    }
    if (!copy || copyError != 0) {
        view_.showSystemError(copyError);
        return std::nullopt;
    }
    // A copy made in another folder is not named in the record, which only
    // names files beside the upload; a later start makes a new one.
    record.types[index].file = copy->parent_path() == folder ? copy->filename().string() : "";
    SaveUploadRecord(upload, record);
    return copy;
}

void UploadDispatcher::UploadNamed(const std::string& path) {
    SaveUploadRecord(path, UploadRecord{});
}

void UploadDispatcher::UploadDropped(const std::string& path) {
    if (!path.empty()) {
        RemoveUploadRecord(path);
    }
}

void UploadDispatcher::DispatchKeptUploads() {
    namespace fs = std::filesystem;
    const fs::path folder = services_.uploadsFolder();
    for (const fs::path& cut : RemoveUnfinishedUploads(folder)) {
        RemoveUploadRecord(cut);
    }
    // The records' own new files, left by a kill while one was written.
    zoq::platform::sweepStaleTemporaries(folder);
    for (const fs::path& upload : RecordedUploads(folder)) {
        UploadRecord record;
        const RecordRead read = LoadUploadRecord(upload, &record);
        if (read == RecordRead::Missing) {
            continue;
        }
        if (read == RecordRead::Damaged) {
            // What was done already cannot be told: nothing is appended,
            // started or removed, and the record stays for someone to look at.
            zoq::platform::log::error(kDispatchLog, "The record ",
                                      UploadRecordPath(upload).string(),
                                      " is damaged; its upload is left as it is.");
            continue;
        }
        if (record.stage == UploadRecord::Stage::Receiving) {
            std::error_code error;
            const auto size = fs::file_size(upload, error);
            if (error || size == 0) {
                // Named, but the session never wrote a byte under the name.
                RemoveEmptyReservation(upload);
                RemoveUploadRecord(upload);
                continue;
            }
        }
        for (UploadRecord::Type& type : record.types) {
            if (type.state == UploadRecord::TypeState::Appending) {
                // The pad changed since: the append landed before the kill.
                type.state = StampPad(type.pad.file) == type.pad
                                 ? UploadRecord::TypeState::Pending
                                 : UploadRecord::TypeState::Appended;
            }
        }
        dispatch(upload, record);
    }
}

void UploadDispatcher::launch(const std::string& file, const std::string& commandLine) {
    const std::vector<std::string> argv = LaunchInkApplication(file, commandLine);
    int error = 0;
    if (!argv.empty() && services_.start && services_.start(argv, &error)) {
        return;
    }
    view_.showMessage(StartFailureText(commandLine, error), true);
}

HRESULT UploadDispatcher::HandleUnknownInk(const std::string& typeName, const std::string& file) {
    view_.showUnknownInk(typeName, file);
    return S_OK;
}
