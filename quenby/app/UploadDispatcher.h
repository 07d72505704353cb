#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/glyphon/GlyphonClient.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/UploadRecord.h"

// What the dispatch shows the user; the main window implements it with its
// boxes and dialogs, tests record it.
class DispatchView {
public:
    virtual ~DispatchView() = default;
    // A box with the program title and the error icon, or the warning icon
    // when `warning`.
    virtual void showMessage(const std::string& text, bool warning) = 0;
    // The system's text for an errno value or an HRESULT.
    virtual void showSystemError(std::int64_t code) = 0;
    // Asks which of `type`'s applications to start on `file`.
    virtual void showLaunchPrompt(std::shared_ptr<glyphon::IInkType> type,
                                  const std::string& file) = 0;
    // Offers to archive or save an upload of a type nobody registered.
    virtual void showUnknownInk(const std::string& typeName, const std::string& file) = 0;
};

// What the dispatch reaches outside itself.
struct DispatchServices {
    // Glyphon's Application; null when Glyphon is missing.
    std::function<std::shared_ptr<glyphon::IApplication>()> glyphon;
    // Appends an upload to the active pad: 0, 1 (appended, something after
    // failed) or a failure HRESULT; nullopt when there is no archive. May throw.
    std::function<std::optional<std::int32_t>(const std::string& file)> appendToArchive;
    ProgramStarter start;
    std::function<std::filesystem::path()> uploadsFolder;
    // The active pad's file, which the next append writes to; nullopt when
    // there is none.
    std::function<std::optional<std::string>()> activePadFile;
};

// Hands a complete upload to what its ink types ask for: every type but the
// last gets its own copy of the upload, the last the upload itself; each is
// appended to the archive, given to its default application, or offered in
// the launch prompt, as the type's settings say. Each upload's record (see
// UploadRecord) follows the dispatch type by type, so that a later start
// finishes what a killed or failed one left. UI thread only.
class UploadDispatcher {
public:
    UploadDispatcher(DispatchView& view, DispatchServices services);

    void DispatchUpload(const std::string& path);
    // 0, or the HRESULT of a failure the user is shown; a failed append
    // leaves by an exception.
    glyphon::HRESULT ProcessInkType(const std::string& typeName, const std::string& file);
    glyphon::HRESULT HandleUnknownInk(const std::string& typeName, const std::string& file);

    // A session got `path` for its upload: from now on a kill cannot lose
    // the upload once it is whole.
    void UploadNamed(const std::string& path);
    // The session of `path` failed or started over: its file is gone.
    void UploadDropped(const std::string& path);
    // At start, before the receiver runs: removes the pieces of cut sessions
    // and dispatches again what the uploads' records show as not handled,
    // only those types.
    void DispatchKeptUploads();

private:
    struct TypeSettings;
    class TypeStep;
    void dispatch(const std::filesystem::path& path, UploadRecord& record);
    // The file `record`'s type `index` is given; nullopt (shown) when a copy
    // could not be made, an empty path when nothing is left to give.
    std::optional<std::filesystem::path> fileFor(const std::filesystem::path& upload,
                                                 UploadRecord& record, std::size_t index);
    glyphon::HRESULT processType(const std::string& typeName, const std::string& file,
                                 TypeStep* step);
    std::optional<TypeSettings> lookUp(const std::string& typeName, glyphon::HRESULT* failure);
    void launch(const std::string& file, const std::string& commandLine);

    DispatchView& view_;
    DispatchServices services_;
};

// The ink types an upload names, in order (an empty name stands for a damaged
// list); nullopt when the upload cannot be read.
std::optional<std::vector<std::string>> ListUploadTypes(const std::string& path);

// Settings of an ink type that the dispatch reads.
inline constexpr const char* kPromptLaunchAttribute = "Prompt Launch";
inline constexpr const char* kAddToArchiveAttribute = "Add to Archive";
