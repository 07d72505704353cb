/*
 * Scores projected vectors against a codebook's prototypes and leaves one frame probability record
 * per window centre and codebook. The open step reads means, covariances and trees into heaps the
 * model owns; the new step then prepares the word slot, and the operate step needs both. For each
 * window centre of the newest stroke, the tree narrows the prototypes to a candidate list, the
 * candidates' distances are measured, and these become scores relative to the nearest one. Results
 * live on the slot's gaussHeaps, so clearing or freeing the slot ends them, while the model stays
 * usable until it is closed.
 */
#include "recognition/engine/scoring/GaussScore.h"

#include <algorithm>
#include <string>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ModelFiles.h"
#include "recognition/engine/common/Params.h"

namespace {

// Growth step handed to growStrokeArray for the slot's per-stroke score array.
constexpr int32_t kArrayStep = 10;

// A loaded model file read field by field.
class BlockReader {
public:
    // Keeps a pointer into the caller's bytes without copying them, so the block must outlive the
    // reader.
    BlockReader(const uint8_t* data, uint32_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    // Unsigned, so it is meaningful only while position_ has not passed size_; u16 and i32 check
    // it before they advance.
    uint32_t remaining() const { return size_ - position_; }
    void skip(uint32_t bytes) { position_ += bytes; }

    // On a short block this returns false and leaves both the value and the position unchanged.
    // The bytes 01 02 read as 0x0102 big-endian and 0x0201 little-endian.
    bool u16(uint16_t& value) {
        if (remaining() < 2) {
            return false;
        }
        const uint8_t* b = data_ + position_;
        value = bigEndian_ ? static_cast<uint16_t>(b[0] << 8 | b[1])
                           : static_cast<uint16_t>(b[1] << 8 | b[0]);
        position_ += 2;
        return true;
    }
    bool i32(int32_t& value) {
        if (remaining() < 4) {
            return false;
        }
        const uint8_t* b = data_ + position_;
        // Each shifted byte is widened to unsigned first: a byte of 0x80 or more shifted by 24 as
        // a plain int would run into the sign bit.
        const uint32_t word =
            bigEndian_ ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
                       : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
        value = static_cast<int32_t>(word);
        position_ += 4;
        return true;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
    bool bigEndian_;
};

// `rows` pointers into a block of rows x dim values.
int32_t** rowTable(MemDirectory* heaps, int32_t* block, uint16_t rows, uint16_t dim,
                   const char* message) {
    // The table only points into `block`, so the two must live equally long, which callers get by
    // taking both from the same heaps. With dim 3, row 2 starts at value 6.
    auto** table = marrin::allocItems<int32_t*>(heaps, rows, message);
    if (table != nullptr) {
        for (uint16_t i = 0; i < rows; ++i) {
            table[i] = block + size_t(i) * dim;
        }
    }
    return table;
}

// Folder "models", base "mns" and codebook 0 give "models/mns0.int"; without a folder the name
// stands alone and is looked up relative to the working directory.
std::string codebookFile(const char* folder, const char* base, uint16_t c) {
    const std::string name = base + std::to_string(c) + ".int";
    return folder[0] == '\0' ? name : std::string(folder) + "/" + name;
}

// Frees nothing on failure: whatever was read stays on `heaps`, and PrFrameGivGaussOpen destroys
// them through PrFrameGivGaussClose.
int32_t openCodebook(MemDirectory* heaps, const char* folder, uint16_t c, const ModelBlock& tree,
                     CodebookPrototypes& prototypes) {
    MeansModel means{};
    CovarianceModel covariance{};
    if (const int32_t status = ReadMeansFile(heaps, codebookFile(folder, "mns", c).c_str(), &means);
        status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status =
            ReadCovarianceFile(heaps, codebookFile(folder, "cov", c).c_str(), &covariance);
        status != REC_SUCCESS) {
        return status;
    }
    // The weight rows below are laid out with the means' count and dimension, so both files must
    // agree or the row pointers would run past the covariance block or split it in the wrong
    // places.
    if (means.numProts != covariance.numProts) {
        return LogWarning("Number of means mismatch between means0 and covar0 file");
    }
    if (means.dim != covariance.dim) {
        return LogWarning("Dimension mismatch between means and covar file");
    }
    prototypes = CodebookPrototypes{};
    prototypes.numProts = means.numProts;
    prototypes.dim = means.dim;
    prototypes.counts = means.protCounts;
    prototypes.biases = covariance.protValues;
    prototypes.ppCenters =
        rowTable(heaps, means.centres, means.numProts, means.dim, "Allocating ppCenters\n");
    prototypes.ppWeights =
        rowTable(heaps, covariance.weights, means.numProts, means.dim, "Allocating ppWeights\n");
    if (prototypes.ppCenters == nullptr || prototypes.ppWeights == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // Must come last: the tree reader takes the dimension from `prototypes` to size its vectors
    // and the prototype count to check its leaves.
    return ReadPrototypeTree(heaps, &tree, &prototypes);
}

// Drops the pointers without freeing them, because the blocks belong to gaussHeaps, which the
// callers create or clear right afterwards. The zero capacity goes with the null array, and a null
// gaussDists entry makes the operate step allocate that codebook's distances again.
void resetArrays(WordSlot& slot) {
    slot.scores = nullptr;
    slot.gaussCapacity = 0;
    std::fill(std::begin(slot.gaussDists), std::end(slot.gaussDists), nullptr);
}

// Scores one window centre of one codebook into `frame` and its candidates.
int32_t scoreCentre(const GaussModel& model, const CodebookPrototypes& prototypes,
                    const ProjectRecord& projected, MemDirectory* heaps, int32_t* distances,
                    uint16_t* scratch, uint8_t* seen, StrokeScores& scores, uint16_t j) {
    const uint16_t n = prototypes.numProts;
    // GaussDistance reads prototypes.dim values from the vector without any check of its own, so a
    // record of another dimension has to be turned away here.
    if (projected.projdim != prototypes.dim || projected.projvec == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    uint16_t count = 0;
    // `scratch` has room for all n prototypes; the candidates are copied below into a list of
    // exactly `count` entries, since the next window centre overwrites `scratch`.
    if (const int32_t status = ComputeProtList(&prototypes, model.considerTop, projected.projvec,
                                               scratch, &count, seen);
        status != REC_SUCCESS) {
        return status;
    }
    MixedFrameProb& frame = scores.frameProbs[j];
    // Sized by the number of prototypes, not of candidates, because it is indexed by prototype
    // number. The loop below writes the candidates' entries only, so readers should go through the
    // candidate list.
    frame.pProbVec =
        marrin::allocItems<int32_t>(heaps, n, "PrFrameGivGaussOperate:Allocation Failure 3.\n");
    uint16_t* list = marrin::allocItems<uint16_t>(heaps, count,
                                                  "PrFrameGivGaussOperate:Allocation Failure 4.\n");
    if (frame.pProbVec == nullptr || list == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::copy(scratch, scratch + count, list);
    const int32_t smallest =
        DistAllProt(projected.projvec, prototypes.biases, prototypes.ppCenters,
                    prototypes.ppWeights, distances, count, list, prototypes.dim);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t p = list[i];
        // Both values are halved before subtracting so that the difference fits 32 bits even for a
        // distance of INT32_MAX and a negative minimum. With a smallest distance of 1000, a
        // candidate at 1900 gets 500 - 950 = -450, stored as -50 after the division by 9. The
        // nearest candidate gets 0 and no score is positive.
        const int32_t relative = smallest / 2 - distances[p] / 2;
        // The shared distance array now holds the relative value in place of the distance. Entries
        // of prototypes that are not candidates here keep what an earlier window centre left in
        // them.
        distances[p] = relative;
        frame.pProbVec[p] = relative / 9;
    }
    scores.candCounts[j] = count;
    scores.candLists[j] = list;
    // The relative scores lose the absolute level, so the smallest distance itself is kept here;
    // it is INT32_MAX when there were no candidates.
    scores.frameScores[j] = smallest;
    frame.labelNumber = projected.projlex;
    frame.probCount = n;
    frame.x = projected.x;
    frame.y = projected.y;
    frame.frameTime = projected.frameTime;
    frame.strokeTime = projected.strokeTime;
    return REC_SUCCESS;
}

}  // namespace

// Each component adds about (|v - c| x w / 2^14)^2 / 16 to the bias, both shifts rounding to
// nearest by adding half first. For v = 300, c = 100 and w = 16384, t is 200 and the term is 40008
// >> 4 = 2500, so a bias of 50 gives 2550.
int32_t GaussDistance(const int32_t* vector, const int32_t* centre, const int32_t* weights,
                      int32_t bias, uint16_t dim) {
    // The trained models were made with 32-bit sums that wrap: unsigned
    // arithmetic gives the same bits without undefined behaviour.
    auto sum = static_cast<uint32_t>(bias);
    for (uint16_t j = 0; j < dim; ++j) {
        const uint32_t difference =
            static_cast<uint32_t>(vector[j]) - static_cast<uint32_t>(centre[j]);
        // Negating in unsigned arithmetic is defined for every bit pattern, including that of
        // INT32_MIN, where a signed negation would overflow.
        const uint32_t magnitude =
            static_cast<int32_t>(difference) < 0 ? 0u - difference : difference;
        const int32_t t =
            static_cast<int32_t>(magnitude * static_cast<uint32_t>(weights[j]) + 8192u) >> 14;
        const int32_t term =
            static_cast<int32_t>(static_cast<uint32_t>(t) * static_cast<uint32_t>(t) + 8u) >> 4;
        const uint32_t next = sum + static_cast<uint32_t>(term);
        // A sum that falls shows a wrap, either of the sum or of the square: t = 50000 squares to
        // 2,500,000,000, which is negative as a signed 32-bit value and makes the term negative.
        // The first component is exempt, so its result is taken as it comes, wrapped or not.
        if (j > 0 && static_cast<int32_t>(next) < static_cast<int32_t>(sum)) {
            return INT32_MAX;
        }
        sum = next;
    }
    return static_cast<int32_t>(sum);
}

int32_t DistAllProt(const int32_t* vector, const int32_t* biases, int32_t* const* centres,
                    int32_t* const* weights, int32_t* distances, uint16_t candCount,
                    const uint16_t* candList, uint16_t dim) {
    int32_t smallest = INT32_MAX;
    for (uint16_t i = 0; i < candCount; ++i) {
        // Biases, centres, weights and distances are all indexed by prototype number, not by
        // position in the candidate list.
        const uint16_t p = candList[i];
        const int32_t d = GaussDistance(vector, centres[p], weights[p], biases[p], dim);
        distances[p] = d;
        smallest = std::min(smallest, d);
    }
    return smallest;
}

// Works in two passes: it keeps the nearest tree nodes in a small array sorted by distance, then
// walks their leaf lists and uses `seen` to take each prototype once. Distances to the prototypes
// themselves are left to DistAllProt.
int32_t ComputeProtList(const CodebookPrototypes* prototypes, uint16_t considerTop,
                        const int32_t* vector, uint16_t* candList, uint16_t* candCount,
                        uint8_t* seen) {
    if (considerTop > MAX_CONSIDERTOP) {
        return LogWarning("ComputeProtList: CONSIDERTOP exceeds MAX_CONSIDERTOP");
    }
    int32_t slotDistance[MAX_CONSIDERTOP];
    uint16_t slotNode[MAX_CONSIDERTOP];
    // Slots that no node fills keep node 0, and its leaves are still visited below. That needs a
    // tree with at least one node, which ReadPrototypeTree ensures; leaves already taken are
    // skipped through `seen`.
    std::fill(slotDistance, slotDistance + considerTop, INT32_MAX);
    std::fill(slotNode, slotNode + considerTop, uint16_t{0});
    for (uint16_t node = 0; node < prototypes->treeNodes; ++node) {
        const int32_t d =
            GaussDistance(vector, prototypes->pppCenters[node], prototypes->pppTreeWeights[node],
                          prototypes->treeBiases[node], prototypes->dim);
        // Before the first strictly greater slot: ties keep the earlier node,
        // and a wrapped distance never enters.
        const auto at = static_cast<uint16_t>(
            std::upper_bound(slotDistance, slotDistance + considerTop, d) - slotDistance);
        if (at >= considerTop) {
            continue;
        }
        // Shifts the farther slots down by one and drops the last, moving distances and nodes
        // alike so that they stay paired. With three slots holding 10, 20, 20, a distance of 15
        // goes in at index 1 and leaves 10, 15, 20, while another 20 finds index 3 and is skipped
        // above.
        std::move_backward(slotDistance + at, slotDistance + considerTop - 1,
                           slotDistance + considerTop);
        std::move_backward(slotNode + at, slotNode + considerTop - 1, slotNode + considerTop);
        slotDistance[at] = d;
        slotNode[at] = node;
    }
    // Cleared on every call because the operate step reuses one `seen` array for all window
    // centres of a codebook.
    std::fill(seen, seen + prototypes->numProts, uint8_t{0});
    uint16_t count = 0;
    for (uint16_t s = 0; s < considerTop; ++s) {
        const uint16_t node = slotNode[s];
        for (uint16_t l = 0; l < prototypes->treeLeafCounts[node]; ++l) {
            const uint16_t p = prototypes->pppTreeLeaves[node][l];
            if (seen[p] == 0) {
                seen[p] = 1;
                // Since a prototype enters once at most, `count` cannot exceed numProts, which is
                // the room `candList` must have.
                candList[count++] = p;
            }
        }
    }
    *candCount = count;
    return REC_SUCCESS;
}

// Reads from the file's current position, each prototype's weights followed directly by its bias.
// The two outputs are set only on success; after a failed read the blocks stay on `heaps` for
// their owner to release.
int32_t PFGReadWeights(MemDirectory* heaps, uint16_t count, uint16_t dim, int32_t*** weights,
                       int32_t** biases, FILE* file) {
    if (heaps == nullptr || weights == nullptr || biases == nullptr || file == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The file must hold every value before anything is allocated for them.
    const long here = std::ftell(file);
    // The position is put back after measuring. If the file cannot be measured, this test is
    // skipped and the reads below find a short file themselves.
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        std::fseek(file, here, SEEK_SET);
        const uint64_t values = end > here ? uint64_t(end - here) / 4 : 0;
        // For 2 prototypes of dimension 3, 8 values are needed. With 7 present, 7 % 4 = 3 equals
        // the dimension, so a bias is missing; with 5, 5 % 4 = 1 means a weight is.
        if (values < uint64_t{count} * (uint64_t{dim} + 1)) {
            // The first value missing is a bias or a weight.
            return LogWarning(values % (uint64_t{dim} + 1) == dim ? "Reading Biasses"
                                                                  : "Reading Covariances");
        }
    }
    auto* block = marrin::allocItems<int32_t>(heaps, uint64_t{count} * dim, "Allocating pWeights");
    auto* bias = marrin::allocItems<int32_t>(heaps, count, "Allocating pWeights");
    int32_t** table =
        block != nullptr ? rowTable(heaps, block, count, dim, "Allocating pWeights") : nullptr;
    if (table == nullptr || bias == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    uint8_t bytes[4];
    auto readValue = [&](int32_t& value) {
        if (std::fread(bytes, 1, 4, file) != 4) {
            return false;
        }
        // Assembled byte by byte so that the result does not depend on the host's byte order.
        value = static_cast<int32_t>(uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 |
                                     uint32_t{bytes[1]} << 8 | bytes[0]);
        return true;
    };
    for (uint16_t p = 0; p < count; ++p) {
        for (uint16_t j = 0; j < dim; ++j) {
            if (!readValue(table[p][j])) {
                return LogWarning("Reading Covariances");
            }
        }
        if (!readValue(bias[p])) {
            return LogWarning("Reading Biasses");
        }
    }
    *weights = table;
    *biases = bias;
    return REC_SUCCESS;
}

// Needs `dim` and `numProts` already set in `prototypes`. The tree fields are filled only after
// the whole file has been checked, though blocks allocated before a failure stay on `heaps`.
int32_t ReadPrototypeTree(MemDirectory* heaps, const ModelBlock* block,
                          CodebookPrototypes* prototypes) {
    if (heaps == nullptr || block == nullptr || prototypes == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (block->data == nullptr) {
        return REC_FILE_ERROR;
    }
    const auto* bytes = static_cast<const uint8_t*>(block->data);
    // A little-endian file without a version starts with its node count, which may not be 0, so
    // two leading zero bytes can only mean the versioned form. The bytes 00 00 00 01 00 05 give
    // version 1 and 5 nodes big-endian; 05 00 gives 5 nodes little-endian.
    const bool versioned = block->size >= 4 && bytes[0] == 0 && bytes[1] == 0;
    BlockReader in(bytes, block->size, versioned);
    if (versioned) {
        uint16_t zero = 0;
        uint16_t version = 0;
        if (!in.u16(zero) || !in.u16(version) || version != 1) {
            return REC_FILE_ERROR;
        }
    }
    uint16_t t = 0;
    if (!in.u16(t) || t == 0) {
        return REC_FILE_ERROR;
    }
    // The tree file does not state its dimension, so the means' one is used. Each node then takes
    // 4 x d bytes of weights, 4 x d of centres, 4 of bias and 2 of leaf count: 10 nodes of
    // dimension 16 need 10 x 134 = 1340 bytes.
    const uint16_t d = prototypes->dim;
    // The fixed part must be there before anything is allocated for it.
    if (uint64_t{t} * (uint64_t{d} * 8 + 6) > in.remaining()) {
        return REC_FILE_ERROR;
    }
    auto* weights = marrin::allocItems<int32_t>(heaps, uint64_t{t} * d,
                                                "Problem allocating *pppTreeWeights \n");
    auto* centres =
        marrin::allocItems<int32_t>(heaps, uint64_t{t} * d, "Problem Allocating *pppCenters\n");
    auto* biases = marrin::allocItems<int32_t>(heaps, t, "Problem Allocating *pppCenters\n");
    auto* counts = marrin::allocItems<uint16_t>(heaps, t, "Problem allocating *pppTreeLeaves\n");
    auto** leaves = marrin::allocItems<uint16_t*>(heaps, t, "Problem allocating *pppTreeLeaves\n");
    if (weights == nullptr || centres == nullptr || biases == nullptr || counts == nullptr ||
        leaves == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // The results of these reads can be ignored up to the leaf counts, because the size test above
    // has already covered every one of them.
    for (uint64_t i = 0; i < uint64_t{t} * d; ++i) {
        in.i32(weights[i]);
    }
    for (uint64_t i = 0; i < uint64_t{t} * d; ++i) {
        in.i32(centres[i]);
    }
    for (uint16_t i = 0; i < t; ++i) {
        in.i32(biases[i]);
    }
    for (uint16_t i = 0; i < t; ++i) {
        in.u16(counts[i]);
    }
    for (uint16_t node = 0; node < t; ++node) {
        // Leaf lists vary in length, so each is tested against the bytes left before memory is
        // taken for it.
        if (uint64_t{counts[node]} * 2 > in.remaining()) {
            return REC_FILE_ERROR;
        }
        leaves[node] = marrin::allocItems<uint16_t>(heaps, counts[node],
                                                    "Problem allocating *pppTreeLeaves\n");
        if (leaves[node] == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        for (uint16_t l = 0; l < counts[node]; ++l) {
            in.u16(leaves[node][l]);
            // ComputeProtList uses leaves as indices into `seen`, and scoring then uses them for
            // distances and centres, without further checks; this test keeps those accesses in
            // range.
            if (leaves[node][l] >= prototypes->numProts) {
                return REC_FILE_ERROR;  // a leaf outside the prototypes
            }
        }
    }
    prototypes->treeNodes = t;
    prototypes->pppTreeWeights =
        rowTable(heaps, weights, t, d, "Problem allocating *pppTreeWeights \n");
    prototypes->pppCenters = rowTable(heaps, centres, t, d, "Problem Allocating *pppCenters\n");
    prototypes->treeBiases = biases;
    prototypes->treeLeafCounts = counts;
    prototypes->pppTreeLeaves = leaves;
    if (prototypes->pppTreeWeights == nullptr || prototypes->pppCenters == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    return REC_SUCCESS;
}

int32_t PrFrameGivGaussOpen(GaussModel* model, CVOpenStruct* settings) {
    if (model == nullptr || settings == nullptr || settings->cbActiveNum > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    *model = GaussModel{};
    if (const int32_t status = MemCreateHeap(&model->heap, MEM_GROWABLE_SIZE);
        status != REC_SUCCESS) {
        return status;
    }
    // The directory structure itself is allocated from model->heap, while the model data goes to
    // the heaps it manages. This decides the order of destruction in PrFrameGivGaussClose.
    model->heapIdDir = static_cast<MemDirectory*>(MemSubAlloc(model->heap, sizeof(MemDirectory)));
    int32_t status =
        model->heapIdDir == nullptr ? REC_OUT_OF_MEMORY : MemCreateHeapIdDir(model->heapIdDir);
    const char* folder = marrin::modelFolder(settings);
    // Every step from here on runs only while the status is still success, so the first failure
    // falls through to the common cleanup.
    for (uint16_t c = 0; status == REC_SUCCESS && c < settings->cbActiveNum; ++c) {
        status =
            openCodebook(model->heapIdDir, folder, c, settings->protTrees[c], model->codebooks[c]);
        // Written back to the caller's settings, so later users of endClus see the count found in
        // the means file.
        settings->endClus[c] = model->codebooks[c].numProts;
    }
    if (status == REC_SUCCESS) {
        status = GetParam(folder, "PROTSPERLEVEL", &model->protsPerLevel, 0);
    }
    if (status == REC_SUCCESS) {
        status = GetParam(folder, "CONSIDERTOP", &model->considerTop, 0);
    }
    if (status != REC_SUCCESS) {
        // Leaves the model zeroed, and the result of closing is dropped so that the caller gets
        // the original failure.
        PrFrameGivGaussClose(model);
    }
    return status;
}

// Must run for a word slot before its first operate call, because that call allocates from the
// gaussHeaps created here.
int32_t PrFrameGivGaussNew(CVOpenStruct* /*settings*/, void* /*ignored*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        LogWarning("PrFrameGivGaussNew: pFrameInfo==NULL ");
        return REC_OUT_OF_MEMORY;
    }
    resetArrays(*slot);
    return MemCreateHeapIdDir(&slot->gaussHeaps);
}

// Works on stroke k, the one currentStroke reports, and needs that stroke's projection records and
// window centre count in the slot. A failure part way leaves the codebooks already scored in
// place.
int32_t PrFrameGivGaussOperate(GaussModel* model, CVOpenStruct* settings, NewInfo* instance) {
    int32_t k = -1;
    WordSlot* slot = marrin::currentStroke(instance, k);
    if (model == nullptr || settings == nullptr || slot == nullptr ||
        settings->cbActiveNum > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    // Tested up front so that an excessive value is refused before anything is allocated, and also
    // for a stroke without window centres, which would never reach the same test in
    // ComputeProtList.
    if (model->considerTop > MAX_CONSIDERTOP) {
        return LogWarning("ComputeProtList: CONSIDERTOP exceeds MAX_CONSIDERTOP");
    }
    if (slot->projects == nullptr || k >= slot->projectCapacity || slot->winCenCounts == nullptr) {
        return REC_INVALID_ARGUMENT;  // the stroke was not projected
    }
    MemDirectory* heaps = &slot->gaussHeaps;
    // Makes room for index k in the score array; std::max keeps the expected stroke count passed
    // along at 1 or more.
    if (const int32_t status = marrin::growStrokeArray(
            heaps, slot->scores, slot->gaussCapacity, k, std::max(slot->expectedStrokes, 1),
            kArrayStep, "PrFrameGivGaussOperate: Allocation Failed 1\n");
        status != REC_SUCCESS) {
        return status;
    }
    const uint16_t count = slot->winCenCounts[k];
    for (uint16_t c = 0; c < settings->cbActiveNum; ++c) {
        const CodebookPrototypes& prototypes = model->codebooks[c];
        const uint16_t n = prototypes.numProts;
        // Allocated once per codebook and reused for the later strokes of the slot, until
        // resetArrays forgets it.
        if (slot->gaussDists[c] == nullptr) {
            slot->gaussDists[c] = marrin::allocItems<int32_t>(
                heaps, n, "GivGaussOperate: Can'T allocate ppDists[CODE_BOOKS].\n");
            if (slot->gaussDists[c] == nullptr) {
                return REC_OUT_OF_MEMORY;
            }
        }
        StrokeScores& scores = slot->scores[k][c];
        // Emptied before the count is looked at, so a stroke without window centres ends with null
        // arrays and not with leftovers.
        scores = StrokeScores{};
        if (count == 0) {
            continue;
        }
        const ProjectRecord* projected = slot->projects[k][c];
        scores.frameProbs = marrin::allocItems<MixedFrameProb>(
            heaps, count, "prFrameGivGaussOperate:Allocation Failed 2\n", MemTravFrameProb);
        scores.candCounts = marrin::allocItems<uint16_t>(
            heaps, count, "PrFrameGivGaussOperate:Allocation Failure 5.\n");
        scores.candLists = marrin::allocItems<uint16_t*>(
            heaps, count, "PrFrameGivGaussOperate:Allocation Failure 6.\n");
        scores.frameScores = marrin::allocItems<int32_t>(
            heaps, count, "PrFrameGivGaussOperate:Allocation Failure 7.\n");
        auto* scratch =
            marrin::allocItems<uint16_t>(heaps, n, "Allocating pwProtList in PFGComputeProbs\n");
        auto* seen = marrin::allocItems<uint8_t>(heaps, n,
                                                 "Allocating pwTopLevelIndex in PFGComputeProbs\n");
        // The allocations are tested together; missing projection records are told apart in the
        // returned status.
        if (projected == nullptr || scores.frameProbs == nullptr || scores.candCounts == nullptr ||
            scores.candLists == nullptr || scores.frameScores == nullptr || scratch == nullptr ||
            seen == nullptr) {
            return projected == nullptr ? REC_INVALID_ARGUMENT : REC_OUT_OF_MEMORY;
        }
        int32_t status = REC_SUCCESS;
        for (uint16_t j = 0; status == REC_SUCCESS && j < count; ++j) {
            status = scoreCentre(*model, prototypes, projected[j], heaps, slot->gaussDists[c],
                                 scratch, seen, scores, j);
        }
        // The status is held back until both work arrays are freed, so they are released whether
        // or not scoring succeeded. MemFreeToken takes the address of a pointer, hence the extra
        // variable.
        void* freed = scratch;
        MemFreeToken(nullptr, &freed, nullptr);
        freed = seen;
        MemFreeToken(nullptr, &freed, nullptr);
        if (status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// The slot's pointers are dropped along with the memory, since all of them lead into gaussHeaps
// and would dangle once it is cleared.
int32_t PrFrameGivGaussDataClear(CVOpenStruct* /*settings*/, void* /*ignored*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    resetArrays(*slot);
    return MemClearHeapIdDir(&slot->gaussHeaps);
}

// The member pointer tells the shared helper which of the slot's heap directories belongs to this
// stage.
int32_t PrFrameGivGaussFree(void* /*ignored*/, void* /*ignored2*/, NewInfo* instance) {
    return marrin::destroySlotHeaps(instance, &WordSlot::gaussHeaps);
}

// Copes with a half-opened model by skipping whatever is null. As the model is zeroed at the end,
// a second call finds nothing to destroy and succeeds.
int32_t PrFrameGivGaussClose(GaussModel* model) {
    if (model == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t status = REC_SUCCESS;
    if (model->heapIdDir != nullptr) {
        // The directory's heaps go first: the directory lies inside model->heap and would vanish
        // with it. Both steps are attempted, and the first failure is the one returned.
        status = MemDestroyHeapIdDir(model->heapIdDir);
    }
    if (model->heap != nullptr) {
        const int32_t destroyed = MemDestroyHeap(model->heap);
        status = status != REC_SUCCESS ? status : destroyed;
    }
    *model = GaussModel{};
    return status;
}

int32_t PrintPrototype(const CodebookPrototypes* prototypes, uint16_t id) {
    if (prototypes == nullptr || id >= prototypes->numProts) {
        return REC_INVALID_ARGUMENT;
    }
    DebugPrint("Prototype = {\n");
    DebugPrint("\twId = %d\n", id);
    // The counts table is optional here; without one the size prints as 0.
    DebugPrint("\tsize = %d\n", prototypes->counts != nullptr ? prototypes->counts[id] : 0);
    DebugPrint("\twDim = %d\n", prototypes->dim);
    DebugPrint("\tpCentroid[] = \n");
    for (uint16_t j = 0; j < prototypes->dim; ++j) {
        // Centre values are integers, so a 5 prints as 5.0000000; the cast is required because %f
        // expects a double.
        DebugPrint("%12.7f ", double(prototypes->ppCenters[id][j]));
    }
    DebugPrint("}\n");
    return REC_SUCCESS;
}
