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
};

// Hands a complete upload to what its ink types ask for: every type but the
// last gets its own copy of the upload, the last the upload itself; each is
// appended to the archive, given to its default application, or offered in
// the launch prompt, as the type's settings say. UI thread only.
class UploadDispatcher {
public:
    UploadDispatcher(DispatchView& view, DispatchServices services);

    void DispatchUpload(const std::string& path);
    // 0, or the HRESULT of a failure the user is shown; a failed append
    // leaves by an exception.
    glyphon::HRESULT ProcessInkType(const std::string& typeName, const std::string& file);
    glyphon::HRESULT HandleUnknownInk(const std::string& typeName, const std::string& file);

private:
    struct TypeSettings;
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
