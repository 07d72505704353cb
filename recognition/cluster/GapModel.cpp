#include "recognition/cluster/GapModel.h"

#include <cstring>
#include <string>

#include "recognition/engine/common/Log.h"
#include "recognition/runtime/ModelImage.h"
#include "recognition/runtime/SetupHelpers.h"

namespace zoq::rec::cluster {
namespace {

constexpr char kNameLine[8] = {'G', 'a', 'p', ' ', ' ', ' ', ' ', '\n'};
constexpr char kVersionLine[8] = {'1', '.', '0', ' ', ' ', ' ', '\n', '\0'};

std::string gapFilePath(const std::string& folder) {
    return folder + "/" + CL_GAP_FILE_NAME;
}

bool fileExists(const std::string& path) {
    FileInfo info{};
    return FileInfoGet(path.c_str(), &info) == REC_SUCCESS;
}

}  // namespace

std::string ClGapModelFolder(const ClOpenContext& open) {
    if (open.secondField[0] != '\0' && fileExists(gapFilePath(open.secondField))) {
        return open.secondField;
    }
    char system[CL_PATH_SIZE] = {};
    SUParseDataDirSpec(open.dataDir, system, sizeof system, nullptr, 0, nullptr, 0);
    return system;
}

int32_t ClReadGapModel(ClOpenContext& open) {
    open.gapThreshold = 0;
    const std::string folder = ClGapModelFolder(open);
    if (folder.empty()) {
        return REC_SUCCESS;
    }
    const std::string path = gapFilePath(folder);
    FileInfo info{};
    if (FileInfoGet(path.c_str(), &info) != REC_SUCCESS) {
        return REC_SUCCESS;
    }
    if (info.size < CL_GAP_FILE_SIZE) {
        return REC_INVALID_ARGUMENT;
    }
    // Only the model's own bytes are read, whatever the file's length.
    void* buffer = nullptr;
    if (const int32_t status =
            MMFSLoad(nullptr, path.c_str(), CL_GAP_FILE_SIZE, &buffer, nullptr, 0);
        status != REC_SUCCESS) {
        LogPrint(LOG_WARNINGS, "FAILURE: file=%s\n", path.c_str());
        LogPrint(LOG_WARNINGS, "OpenAllFiles FAILURE on GAPFILE ... Returning ...\n");
        return status;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (std::memcmp(bytes, kNameLine, sizeof kNameLine) != 0 ||
        std::memcmp(bytes + 8, kVersionLine, sizeof kVersionLine) != 0) {
        MMFSDrop(buffer);
        return REC_INVALID_ARGUMENT;
    }
    open.gapThreshold = static_cast<int16_t>(bytes[CL_GAP_THRESHOLD_OFFSET] |
                                             (bytes[CL_GAP_THRESHOLD_OFFSET + 1] << 8));
    return MMFSDrop(buffer);
}

}  // namespace zoq::rec::cluster
