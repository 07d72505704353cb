// A planner file from untrusted bytes: either the bytes themselves (first byte
// 0) or a standard planner file patched at the offsets the input gives. The
// back end must open it and read the section the input picks, its records
// and fields, or refuse with an error: never crash, hang or allocate without
// bound.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "almanor/almback/AlmBackend.h"
#include "almanor/almback/StandardFile.h"
#include "almanor/almutil/AlmException.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A private folder for the files of one run, removed when the process ends.
const fs::path& scratch() {
    static const zoq::test::TempDir dir;
    return dir.path();
}

// The bytes of a standard planner file, made once.
const std::vector<char>& standardImage() {
    static const std::vector<char> image = [] {
        const std::string path = (scratch() / "standard.alm").string();
        almback::makeStandardFile(path, 2);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(path + suffix);
        }
        return bytes;
    }();
    return image;
}

// Every field read asks the file for the field's definition, so an input
// reads one section, chosen by the input, and a few of its records: the
// corpus as a whole still reaches every section. Field numbers past
// kFieldNumbers hold nothing in the standard file.
constexpr int kRecordsPerInput = 3;
constexpr int kFieldNumbers = 24;

// A record's links of every kind and the records they lead to, which may
// lie in any section or nowhere.
constexpr int kLinksPerRecord = 4;

void walkLinks(almback::Handle record) {
    using namespace almback;
    Handle e = kNoHandle;
    try {
        e = AlmLinks::first(record, -1);
    } catch (const CAlmException&) {
        return;
    }
    for (int walked = 0; e != kNoHandle && walked < kLinksPerRecord; ++walked) {
        Handle other = kNoHandle;
        try {
            other = AlmLinks::other(e);
            if (other != kNoHandle) {
                AlmFields::read(other, 3, 0);
            }
        } catch (const CAlmException&) {
        }
        AlmRecords::release(other);
        AlmLinks::release(e);
        try {
            e = AlmLinks::nextOf(record);
        } catch (const CAlmException&) {
            return;
        }
    }
    AlmLinks::release(e);
}

void readSection(almback::Handle file, std::size_t choice) {
    using namespace almback;
    const int count = AlmFiles::sectionCount(file);
    if (count <= 0) {
        return;
    }
    const int position = static_cast<int>(choice % static_cast<std::size_t>(count)) + 1;
    char name[128];
    if (AlmFiles::sectionName(file, position, name, sizeof name) == 0) {
        return;
    }
    const Handle section = AlmSections::open(file, name);
    if (section == kNoHandle) {
        return;
    }
    std::vector<std::pair<int, bool>> fields;
    for (int field = 0; field < kFieldNumbers; ++field) {
        if (AlmSections::fieldType(section, field) != -1) {
            fields.emplace_back(field, AlmSections::fieldIsList(section, field) == 1);
        }
    }
    int records = 0;
    for (Handle r = AlmRecords::byPosition(section, 0, kFirst);
         r != kNoHandle && records < kRecordsPerInput;
         r = AlmRecords::byPosition(section, 0, kNext), ++records) {
        for (const auto& [field, list] : fields) {
            try {
                AlmFields::read(r, field, 0);
                if (list) {
                    AlmFields::readElement(r, field, 1);
                }
            } catch (const CAlmException&) {
            }
        }
        walkLinks(r);
        AlmRecords::release(r);
    }
    AlmSections::close(section);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<char> bytes;
    if (data[0] == 0) {
        bytes.assign(data + 1, data + size);
    } else {
        // Patches of (offset: 3 bytes, length: 1 byte, bytes).
        bytes = standardImage();
        size_t at = 1;
        while (at + 4 <= size) {
            const size_t offset =
                (size_t{data[at]} << 16 | size_t{data[at + 1]} << 8 | data[at + 2]) % bytes.size();
            const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
            for (size_t i = 0; i < length && offset + i < bytes.size(); ++i) {
                bytes[offset + i] = static_cast<char>(data[at + 4 + i]);
            }
            at += 4 + length;
        }
    }
    const std::string path = (scratch() / "input.alm").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        almback::VIRTUALFILE vf;
        if (almback::VIRTUALFILE::PlatformFileToVF(nullptr, path.c_str(), vf)) {
            const uint32_t record[2] = {almback::kOpenSignature, 0};
            const almback::Handle file =
                almback::AlmFiles::open(nullptr, 0, vf, record, 1, nullptr, 5, 0, nullptr);
            if (file != almback::kNoHandle) {
                // One read transaction for the whole walk, as a client's
                // step holds: every read then finds its pages cached.
                const bool step = almback::AlmFiles::beginStep(file) != 0;
                try {
                    readSection(file, size > 1 ? data[size - 1] : 0);
                } catch (const CAlmException&) {
                }
                if (step) {
                    almback::AlmFiles::endStep(file);
                }
                almback::AlmFiles::closeFile(file);
            }
        }
    } catch (const CAlmException&) {
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        fs::remove(path + suffix, ec);
    }
    return 0;
}
