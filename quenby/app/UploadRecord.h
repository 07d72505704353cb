#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What became of one upload, kept beside it in the Uploads folder from the
// moment its name is given until every ink type it holds has been handled, so
// that a program killed on the way picks up where it stopped: no upload the
// notepad was told arrived is lost, and none is appended to the archive twice.
struct UploadRecord {
    enum class Stage {
        Receiving,  // named for a session that may still be running
        Received,   // whole; its types are listed
    };
    enum class TypeState {
        Pending,    // not handled yet
        Appending,  // handed to the archive; whether it landed shows on the pad
        Appended,   // in the archive; what else the type asks for is still to do
        Done,       // handled: appended, given to an application or to the user
    };
    // The active pad as it stood just before an append: the append landed
    // when the file has changed since.
    struct PadStamp {
        std::string file;
        std::int64_t size = -1;  // -1: no such file
        std::int64_t modified = 0;
        bool operator==(const PadStamp&) const = default;
    };
    struct Type {
        std::string name;
        TypeState state = TypeState::Pending;
        // The name of the file this type is given, in the upload's folder;
        // empty until it is known.
        std::string file;
        PadStamp pad;  // Appending only
        bool operator==(const Type&) const = default;
    };

    Stage stage = Stage::Receiving;
    std::vector<Type> types;

    bool allDone() const;
    bool operator==(const UploadRecord&) const = default;

    std::string toText() const;
    // The record a file holds; nullopt when it is damaged or not a record.
    static std::optional<UploadRecord> fromText(std::string_view text);
};

// The pad file's stamp as it stands now.
UploadRecord::PadStamp StampPad(const std::string& file);

// Where `upload`'s record is kept: a hidden file beside it.
std::filesystem::path UploadRecordPath(const std::filesystem::path& upload);

// Writes the record atomically; false (logged) when it could not be written.
bool SaveUploadRecord(const std::filesystem::path& upload, const UploadRecord& record);

enum class RecordRead { Missing, Damaged, Read };
RecordRead LoadUploadRecord(const std::filesystem::path& upload, UploadRecord* record);

void RemoveUploadRecord(const std::filesystem::path& upload);

// The uploads in `folder` that have a record, by name.
std::vector<std::filesystem::path> RecordedUploads(const std::filesystem::path& folder);

// A name for a file in the upload's own folder: no folder part, nothing hidden.
bool IsPlainFileName(std::string_view name);
