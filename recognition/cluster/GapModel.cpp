/*
 * Learns the word-gap model from counted gaps, writes it as gap.probs, and reads its threshold
 * back. ClWriteGapModel has ClGapModelBytes build the complete file in memory, picks a folder and
 * replaces the file in one step. ClReadGapModel checks the 16 header bytes and takes only the last
 * two bytes into open.gapThreshold; it does not look at the two score tables. Reading and writing
 * choose their folder by different rules but share the header constants and the path builder.
 */
#include "recognition/cluster/GapModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "platform/fs/AtomicFile.h"
#include "recognition/engine/common/Log.h"
#include "recognition/runtime/ModelImage.h"
#include "recognition/runtime/SetupHelpers.h"

namespace zoq::rec::cluster {
namespace {

// Both lines are written and compared by size, not as C strings, so each must stay 8 bytes long;
// together they put the first table at offset 16.
constexpr char kNameLine[8] = {'G', 'a', 'p', ' ', ' ', ' ', ' ', '\n'};
constexpr char kVersionLine[8] = {'1', '.', '0', ' ', ' ', ' ', '\n', '\0'};

std::string gapFilePath(const std::string& folder) {
    return folder + "/" + CL_GAP_FILE_NAME;
}

bool fileExists(const std::string& path) {
    FileInfo info{};
    // Every failed query counts as absence, which sends ClGapModelFolder on to the system folder.
    return FileInfoGet(path.c_str(), &info) == REC_SUCCESS;
}

}  // namespace

std::string ClGapModelWriteFolder(const ClOpenContext& open) {
    // Unlike ClGapModelFolder this does not ask for an existing file: a user folder's first model
    // has to be created here before the reader can find it there.
    if (open.secondField[0] != '\0') {
        return open.secondField;
    }
    // Zeroed, so that a parse that stores nothing yields an empty name, which ClWriteGapModel
    // turns into REC_FILE_ERROR.
    char system[CL_PATH_SIZE] = {};
    SUParseDataDirSpec(open.dataDir, system, sizeof system, nullptr, 0, nullptr, 0);
    return system;
}

std::string ClGapModelFolder(const ClOpenContext& open) {
    if (open.secondField[0] != '\0' && fileExists(gapFilePath(open.secondField))) {
        return open.secondField;
    }
    char system[CL_PATH_SIZE] = {};
    SUParseDataDirSpec(open.dataDir, system, sizeof system, nullptr, 0, nullptr, 0);
    return system;
}

int32_t ClReadGapModel(ClOpenContext& open) {
    // Reset first, so that every early return leaves 0 and not the threshold of an earlier read.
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
    // Put together low byte first, whatever the host's byte order.
    open.gapThreshold = static_cast<int16_t>(bytes[CL_GAP_THRESHOLD_OFFSET] |
                                             (bytes[CL_GAP_THRESHOLD_OFFSET + 1] << 8));
    return MMFSDrop(buffer);
}

void ClSmooth29(int32_t* v, int32_t n) {
    constexpr int32_t kHalf = 14;
    constexpr int32_t kTaps = 2 * kHalf + 1;
    constexpr int64_t kSum = 8091;
    if (n <= kHalf) {
        return;  // the window needs 15 values to start
    }
    int32_t window[kTaps];
    for (int32_t k = -kHalf; k <= kHalf; ++k) {
        // The window keeps raw values because v is overwritten as the loop moves on.
        window[k + kHalf] = v[std::abs(k)];
    }
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) {
            std::copy(window + 1, window + kTaps, window);
            // Past the right end the mirror element enters; for the last
            // outputs it already holds its smoothed value.
            const int32_t at = i + kHalf < n ? i + kHalf : 2 * n - 16 - i;
            // With n = 200, output 186 takes index 198, the mirror of 200 around 199; from output
            // 193 on the index lies behind i.
            window[kTaps - 1] = v[std::clamp(at, 0, n - 1)];
        }
        int64_t sum = 0;
        for (int32_t k = -kHalf; k <= kHalf; ++k) {
            // The weights run from 629 in the middle to -351 at the ends and sum to 8091, so a
            // constant series stays unchanged. They turn negative from |k| = 12, which is why a
            // result can fall below 0 and is clamped.
            sum += int64_t{629 - 5 * k * k} * window[k + kHalf];
        }
        const int64_t out = (sum + 4045) / kSum;
        v[i] = static_cast<int32_t>(std::clamp<int64_t>(out, 0, CL_MAX_INT));
    }
}

bool ClGapModelBytes(const ClGapCounts& stats, std::string& bytes, int16_t& threshold) {
    int32_t intra[CL_GAP_BINS];
    int32_t inter[CL_GAP_BINS];
    std::copy_n(stats.intraNorm, CL_GAP_BINS, intra);
    std::copy_n(stats.interNorm, CL_GAP_BINS, inter);
    int64_t interSum = 0;
    int64_t intraSum = 0;
    for (int32_t i = 0; i < CL_GAP_BINS - 1; ++i) {
        interSum += inter[i];
        intraSum += intra[i];
    }
    // The last bin counts in neither sum. On this and the later false return, bytes and threshold
    // are untouched.
    if (interSum < 20 || intraSum == 0) {
        return false;
    }
    int32_t largest = 1;
    for (int32_t i = 0; i < CL_GAP_BINS; ++i) {
        largest = std::max({largest, intra[i], inter[i]});
    }
    // A whole factor lifts the peak towards 10000 so that integer smoothing keeps detail: a peak
    // of 300 is multiplied by 33. Peaks above 10000 keep a factor of 1.
    const int64_t scale = std::max<int64_t>(1, 10000 / largest);
    for (int32_t i = 0; i < CL_GAP_BINS; ++i) {
        intra[i] = static_cast<int32_t>(std::min<int64_t>(intra[i] * scale, CL_MAX_INT / 8192));
        inter[i] = static_cast<int32_t>(std::min<int64_t>(inter[i] * scale, CL_MAX_INT / 8192));
    }
    intra[CL_GAP_BINS - 1] = std::min(intra[CL_GAP_BINS - 1], intra[CL_GAP_BINS - 2]);
    inter[CL_GAP_BINS - 1] = std::min(inter[CL_GAP_BINS - 1], inter[CL_GAP_BINS - 2]);
    for (int32_t pass = 0; pass < 3; ++pass) {
        ClSmooth29(intra, CL_GAP_BINS);
        ClSmooth29(inter, CL_GAP_BINS);
    }
    int64_t s = 0;
    for (int32_t i = 0; i < CL_GAP_BINS - 1; ++i) {
        s += intra[i];
    }
    // The first bin where the inter-word counts reach the intra-word ones, or 0 if there is none.
    // It is taken before the running maxima below, which can move the crossing.
    int32_t x = 0;
    for (int32_t i = 0; i < CL_GAP_BINS; ++i) {
        if (intra[i] <= inter[i]) {
            x = i;
            break;
        }
    }
    // The running maxima make intra never rise and inter never fall with the bin. Starting at 1
    // keeps total at 2 or more, so the division below cannot meet 0.
    int32_t high = 1;
    for (int32_t i = CL_GAP_BINS - 1; i >= 0; --i) {
        high = std::max(high, intra[i]);
        intra[i] = high;
    }
    high = 1;
    for (int32_t i = 0; i < CL_GAP_BINS; ++i) {
        high = std::max(high, inter[i]);
        inter[i] = high;
    }
    int32_t pIntra[CL_GAP_BINS];
    int32_t pInter[CL_GAP_BINS];
    for (int32_t i = 0; i < CL_GAP_BINS; ++i) {
        const int64_t total = int64_t{intra[i]} + inter[i];
        pIntra[i] = static_cast<int32_t>(int64_t{intra[i]} * 1000 / total);
        pInter[i] = static_cast<int32_t>(int64_t{inter[i]} * 1000 / total);
    }
    ClSmooth29(pIntra, CL_GAP_BINS);
    ClSmooth29(pInter, CL_GAP_BINS);
    // Smoothing may have broken the order again. This restores it and holds every value within 1
    // to 1000, so the logarithm never sees 0.
    auto envelope = [](int32_t& value, int32_t& m) {
        if (value < m) {
            value = m;
        } else {
            value = std::min(value, 1000);
            m = value;
        }
    };
    for (int32_t i = CL_GAP_BINS - 1, m = 1; i >= 0; --i) {
        envelope(pIntra[i], m);
    }
    for (int32_t i = 0, m = 1; i < CL_GAP_BINS; ++i) {
        envelope(pInter[i], m);
    }
    if (s <= 175) {
        return false;
    }
    bytes.assign(kNameLine, sizeof kNameLine);
    bytes.append(kVersionLine, sizeof kVersionLine);
    auto put16 = [&bytes](int32_t value) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    for (const int32_t* table : {pIntra, pInter}) {
        for (int32_t i = 0; i < CL_GAP_BINS; ++i) {
            // A score is the base-10 logarithm of the probability in steps of 1/256: 500 per mille
            // gives -0.301 * 256, cut to -77. Certainty would give 0 and is stored as -1.
            const auto score = static_cast<int32_t>(std::trunc(std::log10(table[i] * 0.001) * 256));
            put16(std::clamp(score, -768, -1));
        }
    }
    put16(x);
    threshold = static_cast<int16_t>(x);
    return true;
}

int32_t ClWriteGapModel(const ClInstance& instance) {
    if (instance.trainingFlag == 0 || instance.open == nullptr) {
        return REC_SUCCESS;
    }
    std::string bytes;
    int16_t threshold = 0;
    // Too few gaps is no error: nothing is written and an earlier model stays in place.
    if (!ClGapModelBytes(instance.gaps, bytes, threshold)) {
        return REC_SUCCESS;
    }
    const std::string folder = ClGapModelWriteFolder(*instance.open);
    if (folder.empty()) {
        return REC_FILE_ERROR;
    }
    const std::string path = gapFilePath(folder);
    // A reader sees the old model or the new one, never part of one.
    try {
        zoq::platform::writeFileAtomically(path, bytes);
    } catch (const std::exception&) {
        LogPrint(LOG_WARNINGS, "Cannot open in OpenFile : %s\n", path.c_str());
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

}  // namespace zoq::rec::cluster
