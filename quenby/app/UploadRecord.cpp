#include "quenby/app/UploadRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <system_error>

#include "platform/fs/AtomicFile.h"
#include "platform/log/Log.h"

namespace fs = std::filesystem;

namespace {

constexpr zoq::platform::log::Category kUploadsLog("zoq.quenby.uploads");

constexpr std::string_view kFirstLine = "ZOQ upload record 1";
constexpr std::string_view kRecordSuffix = ".record";
// A record names at most the 255 types an upload's type list can hold; a
// file larger than this is not one of ours.
constexpr std::size_t kMaxRecordBytes = std::size_t{64} * 1024;
constexpr std::size_t kMaxTypes = 255;
constexpr std::size_t kTypeFields = 7;

constexpr std::array<std::pair<UploadRecord::TypeState, std::string_view>, 4> kStates{{
    {UploadRecord::TypeState::Pending, "pending"},
    {UploadRecord::TypeState::Appending, "appending"},
    {UploadRecord::TypeState::Appended, "appended"},
    {UploadRecord::TypeState::Done, "done"},
}};

// Fields are separated by tabs and records by line breaks: every control
// byte, and the escape itself, is written as %XX.
std::string escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<UploadRecord::TypeState> stateNamed(std::string_view name) {
    for (const auto& [state, text] : kStates) {
        if (text == name) {
            return state;
        }
    }
    return std::nullopt;
}

std::string_view stateName(UploadRecord::TypeState state) {
    for (const auto& [known, text] : kStates) {
        if (known == state) {
            return text;
        }
    }
    return "pending";
}

std::optional<UploadRecord::Type> parseType(std::string_view line) {
    const std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() != kTypeFields || fields[0] != "type") {
        return std::nullopt;
    }
    UploadRecord::Type type;
    const auto state = stateNamed(fields[1]);
    auto file = unescape(fields[2]);
    auto name = unescape(fields[3]);
    auto pad = unescape(fields[4]);
    const auto size = number(fields[5]);
    const auto modified = number(fields[6]);
    if (!state || !file || !name || name->empty() || !pad || !size || !modified ||
        (!file->empty() && !IsPlainFileName(*file)) || name->find('\0') != std::string::npos ||
        pad->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    type.state = *state;
    type.file = std::move(*file);
    type.name = std::move(*name);
    type.pad = {std::move(*pad), *size, *modified};
    return type;
}

}  // namespace

bool UploadRecord::allDone() const {
    return std::all_of(types.begin(), types.end(),
                       [](const Type& type) { return type.state == TypeState::Done; });
}

std::string UploadRecord::toText() const {
    std::string text(kFirstLine);
    text += stage == Stage::Received ? "\nreceived\n" : "\nreceiving\n";
    for (const Type& type : types) {
        text += "type\t";
        text += stateName(type.state);
        text += '\t' + escape(type.file) + '\t' + escape(type.name) + '\t' + escape(type.pad.file) +
                '\t' + std::to_string(type.pad.size) + '\t' + std::to_string(type.pad.modified) +
                '\n';
    }
    text += "end\n";
    return text;
}

std::optional<UploadRecord> UploadRecord::fromText(std::string_view text) {
    if (text.size() > kMaxRecordBytes || text.empty() || text.back() != '\n') {
        return std::nullopt;
    }
    const std::vector<std::string_view> lines = split(text.substr(0, text.size() - 1), '\n');
    // The first line, the stage, the types, and the end line that shows the
    // record is whole.
    if (lines.size() < 3 || lines.size() - 3 > kMaxTypes || lines.front() != kFirstLine ||
        lines.back() != "end") {
        return std::nullopt;
    }
    UploadRecord record;
    if (lines[1] == "received") {
        record.stage = Stage::Received;
    } else if (lines[1] != "receiving") {
        return std::nullopt;
    }
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        std::optional<Type> type = parseType(lines[i]);
        if (!type) {
            return std::nullopt;
        }
        record.types.push_back(std::move(*type));
    }
    // Types are only known once the upload is whole.
    if (record.stage == Stage::Receiving && !record.types.empty()) {
        return std::nullopt;
    }
    return record;
}

UploadRecord::PadStamp StampPad(const std::string& file) {
    UploadRecord::PadStamp stamp{file, -1, 0};
    struct stat info {};
    if (!file.empty() && ::stat(file.c_str(), &info) == 0) {
        stamp.size = static_cast<std::int64_t>(info.st_size);
        stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                         static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    }
    return stamp;
}

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

fs::path UploadRecordPath(const fs::path& upload) {
    return upload.parent_path() / ("." + upload.filename().string() + std::string(kRecordSuffix));
}

bool SaveUploadRecord(const fs::path& upload, const UploadRecord& record) {
    try {
        zoq::platform::writeFileAtomically(UploadRecordPath(upload), record.toText());
        return true;
    } catch (const std::exception& error) {
        zoq::platform::log::error(kUploadsLog, "The record of the upload ", upload.string(),
                                  " could not be written: ", error.what());
        return false;
    }
}

RecordRead LoadUploadRecord(const fs::path& upload, UploadRecord* record) {
    std::ifstream in(UploadRecordPath(upload), std::ios::binary);
    if (!in) {
        return RecordRead::Missing;
    }
    std::string text(kMaxRecordBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::optional<UploadRecord> read = UploadRecord::fromText(text);
    if (!read) {
        return RecordRead::Damaged;
    }
    *record = std::move(*read);
    return RecordRead::Read;
}

void RemoveUploadRecord(const fs::path& upload) {
    const fs::path path = UploadRecordPath(upload);
    if (::unlink(path.c_str()) == 0) {
        try {
            zoq::platform::syncFolder(path.parent_path());
        } catch (const std::system_error&) {
            // Undone by a crash, the record shows only what was done already.
        }
    }
}

std::vector<fs::path> RecordedUploads(const fs::path& folder) {
    std::vector<fs::path> uploads;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 1 + kRecordSuffix.size() || name.front() != '.' ||
            !name.ends_with(kRecordSuffix)) {
            continue;
        }
        const std::string upload = name.substr(1, name.size() - 1 - kRecordSuffix.size());
        if (IsPlainFileName(upload)) {
            uploads.push_back(folder / upload);
        }
    }
    std::sort(uploads.begin(), uploads.end());
    return uploads;
}
