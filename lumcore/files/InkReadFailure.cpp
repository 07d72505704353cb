#include "lumcore/files/InkReadFailure.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "platform/fs/UniqueFd.h"

namespace Lumora {
namespace {

constexpr std::size_t kSniffBytes = 64;

// Ink files and uploads are binary and begin with a big-endian number whose
// high bytes are zero; a start of printable text is another kind of file.
bool looksLikeText(std::string_view start) {
    return std::all_of(start.begin(), start.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
    });
}

// Whether `file` reads whole as an ink file of no pages.
bool holdsNoPages(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        Reader reader(in, nullptr);
        TrivialDemarshaller demarshaller;
        return reader.readPageSet(&demarshaller).pageCount() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string describeInkReadFailure(const std::filesystem::path& file, const std::exception& error) {
    const std::string name = file.string();
    std::error_code status;
    const std::filesystem::file_status info = std::filesystem::status(file, status);
    if (info.type() == std::filesystem::file_type::not_found) {
        return name + " does not exist.";
    }
    if (status) {
        return name + " cannot be opened: " + status.message() + ".";
    }
    if (std::filesystem::is_directory(info)) {
        return name + " is a folder, not an ink file.";
    }
    const zoq::platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        const int reason = errno;
        return name + " cannot be opened: " + std::strerror(reason) + ".";
    }
    std::array<char, kSniffBytes> start{};
    const ssize_t got = ::read(fd.get(), start.data(), start.size());
    if (got <= 0) {
        return name + " is empty.";
    }
    const std::string_view head(start.data(), static_cast<std::size_t>(got));
    const std::string_view what = error.what();
    if (looksLikeText(head) || what.rfind("Unhandled format number", 0) == 0 ||
        (got < 4 && dynamic_cast<const IOException*>(&error) != nullptr)) {
        return name + " is not an ink file.";
    }
    if (holdsNoPages(file)) {
        return name + " holds no pages.";
    }
    // The reader's own words name its classes and offsets: they are not for
    // the user.
    return name + " is damaged and cannot be read.";
}

}  // namespace Lumora
