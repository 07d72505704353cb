/*
 * Loads a word dictionary and a word n-gram model and serves lists of the words that may follow
 * one or two given words. LMInit reads the dictionary, index, unigrams and category scores into
 * memory but keeps the large n-gram file open; LMStartContext reads one word's successors from it,
 * and LMTrigramRow uses that list to find the row for a second word. The lists lie in a chain of
 * blocks used as a stack, so giving one back with LMRelease also gives back all that were loaded
 * after it. The file position and the stacks belong to the model, so two threads must not fetch
 * lists from one model at the same time.
 */
#include "recognition/engine/lm/LanguageModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/paths/Paths.h"
#include "recognition/engine/common/CharClass.h"
#include "recognition/engine/common/Log.h"

namespace {

// Gives an empty list a readable end entry, so its entries pointer is not null.
constexpr uint16_t kEmptyList[2] = {LM_LIST_END, LM_EMPTY_SCORE};

// Copies the bytes because values in these files need not lie on a 4-byte boundary.
uint32_t get32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The address stays null, which is how LMTrigramRow knows that there is nothing to search.
LMList emptyList() {
    LMList list{};
    list.entries = reinterpret_cast<const uint8_t*>(kEmptyList);
    list.entrySize = 4;
    return list;
}

// A whole file in a malloc'd buffer (released with free).
int32_t loadWhole(const std::string& path, uint8_t** data, uint32_t* size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LogPrint(LOG_WARNINGS, "LMInit(): ERROR cannot open file %s: Status=%ld\n", path.c_str(),
                 long{REC_FILE_ERROR});
        return REC_FILE_ERROR;
    }
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() > UINT32_MAX) {
        return REC_FILE_ERROR;
    }
    *data = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
    if (*data == nullptr) {
        LogPrint(LOG_WARNINGS, "LMLoadFile buf == NULL!!\n");
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(*data, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    return REC_SUCCESS;
}

// A short read counts as a failure, so callers do not see a partly filled buffer as good data.
bool readAt(FILE* file, uint32_t offset, void* out, uint32_t bytes) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(out, 1, bytes, file) == bytes;
}

LMStackBlock* newBlock(uint32_t size) {
    auto* block = static_cast<LMStackBlock*>(std::calloc(1, size));
    if (block == nullptr) {
        LogPrint(LOG_WARNINGS, "WARNING: Failed to allocate a %d-byte LM stack !!!\n",
                 static_cast<int>(size));
        return nullptr;
    }
    block->size = size;
    // The block's own header lies at its start, so fill and size both count from there and an
    // empty block has a fill of LM_BLOCK_HEADER.
    block->fill = LM_BLOCK_HEADER;
    return block;
}

uint8_t* blockBytes(LMStackBlock* block) {
    return reinterpret_cast<uint8_t*>(block);
}

// Reads `bytes` of the n-gram file at `offset` into the stacks, with a 0xFFFF
// terminator behind them; null after releasing the room when it fails.
uint8_t* loadList(LanguageModel* m, uint32_t offset, uint32_t bytes) {
    // The 64-bit sum keeps an offset near the top of the range from wrapping past the check, and
    // the second test leaves room for the two terminator bytes.
    if (uint64_t{offset} + bytes > m->ngramSize || bytes > UINT32_MAX - 2) {
        return nullptr;
    }
    auto* room = static_cast<uint8_t*>(LMStackAlloc(&m->stacks, bytes + 2));
    if (room == nullptr) {
        return nullptr;
    }
    if (!readAt(m->ngramFile, offset, room, bytes)) {
        LMStackRelease(&m->stacks, room);
        return nullptr;
    }
    room[bytes] = 0xFF;
    room[bytes + 1] = 0xFF;
    return room;
}

// Where the trigram row of entry i ends, in bytes from trigramBase. Entries of 8 bytes hold it as
// a 32-bit byte count; entries of 6 bytes hold a 16-bit count of 4-byte trigrams, so 3 means 12
// bytes.
uint32_t trigramEnd(const LMList& bigrams, uint32_t i) {
    const uint8_t* e = bigrams.entries + uint64_t{i} * bigrams.entrySize;
    return bigrams.entrySize == 8 ? get32(e) : uint32_t{get16(e)} * 4;
}

// Until it is stored in m->index the control buffer has to be freed here on each error; after that
// the model owns it, and LMInit releases it through LMFree.
int32_t readControl(const std::string& dir, LanguageModel* m) {
    uint8_t* control = nullptr;
    uint32_t controlSize = 0;
    if (int32_t status = loadWhole(dir + "/ss593c.lmc", &control, &controlSize);
        status != REC_SUCCESS) {
        return status;
    }
    const std::string ngramPath = dir + "/ss593c.lmg";
    m->ngramFile = std::fopen(ngramPath.c_str(), "rb");
    if (m->ngramFile == nullptr) {
        std::free(control);
        LogPrint(LOG_WARNINGS, "LMInit(): ERROR cannot open file %s: Status=%ld\n",
                 ngramPath.c_str(), long{REC_FILE_ERROR});
        return REC_FILE_ERROR;
    }
    std::fseek(m->ngramFile, 0, SEEK_END);
    const long ngramSize = std::ftell(m->ngramFile);
    // Offsets into the n-gram file are 32 bits wide, so a larger file could not be addressed. The
    // 16 bytes cover the longer of the two headers.
    if (ngramSize < 0 || ngramSize > UINT32_MAX || controlSize < 16) {
        std::free(control);
        return REC_FILE_ERROR;
    }
    m->ngramSize = static_cast<uint32_t>(ngramSize);
    const auto word0 = static_cast<int32_t>(get32(control));
    uint32_t header = 16;
    uint32_t expected = 0;
    uint32_t unigramOffset = 0;
    uint32_t unigramLength = 0;
    // In this layout the unigrams start at offset 0 and the index follows after 8 bytes. The third
    // word is then already the offset of word 0's list, and it equals the unigram length because
    // that list begins where the unigrams end.
    if (word0 == 0 && get32(control + 4) == get32(control + 8)) {
        m->form = 1;
        header = 8;
        unigramOffset = get32(control);
        unigramLength = get32(control + 4);
    } else {
        m->form = word0 > 0 ? 2 : static_cast<uint32_t>(-int64_t{word0});
        m->extraValue = word0 > 0 ? word0 : 0;
        expected = get32(control + 4);
        unigramOffset = get32(control + 8);
        unigramLength = get32(control + 12);
    }
    m->index = control;  // the header stays in front; indexWords counts past it
    m->indexWords = (controlSize - header) / 8;
    const uint8_t* index = control + header;
    // An expected size of 0 means that the control file gives none, and the check is left out.
    if (expected != 0 && expected != m->ngramSize) {
        LogPrint(LOG_WARNINGS, "ERROR: LM ngram file size is %ld but index file expects %ld",
                 long{m->ngramSize}, long{expected});
        return LM_STATUS_BAD_FILES;
    }
    if (m->form == 1) {
        uint32_t value = 0;
        // This is the index entry of word 5, its offset and length. The first 32 bits of that list
        // must be its length plus 8, so a length of 100 calls for 108. An index too short to hold
        // the entry gets a position that fails the range check.
        const uint32_t position = controlSize - header >= 48 ? get32(index + 40) : UINT32_MAX;
        const uint32_t check = controlSize - header >= 48 ? get32(index + 44) : 0;
        if (uint64_t{position} + 4 > m->ngramSize || !readAt(m->ngramFile, position, &value, 4) ||
            value != check + 8) {
            LogPrint(LOG_WARNINGS, "ERROR: LM ngram file has bad i2g.w3ra value %lx",
                     static_cast<unsigned long>(value));
            return LM_STATUS_BAD_FILES;
        }
    }
    if (uint64_t{unigramOffset} + unigramLength > m->ngramSize) {
        return REC_FILE_ERROR;
    }
    // The length is in bytes and each unigram takes two; an odd last byte is not read.
    m->unigramCount = unigramLength / 2;
    m->unigrams = static_cast<uint16_t*>(std::malloc(std::max<uint32_t>(unigramLength, 2)));
    if (m->unigrams == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (!readAt(m->ngramFile, unigramOffset, m->unigrams, m->unigramCount * 2)) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

int32_t readCategories(const std::string& dir, LanguageModel* m) {
    uint8_t* counts = nullptr;
    uint32_t size = 0;
    if (int32_t status = loadWhole(dir + "/ss593c.tmc", &counts, &size); status != REC_SUCCESS) {
        return status;
    }
    m->categoryCount = size / 2;
    m->categoryScores =
        static_cast<int16_t*>(std::malloc(std::max<size_t>(m->categoryCount, 1) * 2));
    if (m->categoryScores == nullptr) {
        std::free(counts);
        LogPrint(LOG_WARNINGS, "Problem allocating psCatProbs!!\n");
        return REC_OUT_OF_MEMORY;
    }
    // The file holds plain 16-bit counts, which are turned into scores once here, so the raw
    // buffer can go at once.
    for (uint32_t c = 0; c < m->categoryCount; ++c) {
        m->categoryScores[c] = LMCategoryScore(c, get16(counts + 2 * size_t{c}));
    }
    std::free(counts);
    return REC_SUCCESS;
}

}  // namespace

// Overwrites whatever the structure held, so stacks in use must be freed first.
int32_t LMStacksInit(LMStacks* stacks) {
    if (stacks == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *stacks = LMStacks{};
    stacks->first = newBlock(LM_FIRST_BLOCK_SIZE);
    if (stacks->first == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    stacks->current = stacks->first;
    stacks->blockCount = 1;
    return REC_SUCCESS;
}

void LMStacksFree(LMStacks* stacks) {
    if (stacks == nullptr) {
        return;
    }
    // The next pointer is read before the block that holds it is freed.
    for (LMStackBlock* b = stacks->first; b != nullptr;) {
        LMStackBlock* next = b->next;
        std::free(b);
        b = next;
    }
    *stacks = LMStacks{};
}

// Takes room from the current block, then from blocks left over from earlier use, and only then
// from a new one. The room is not cleared when a block is used again. If no block can be had,
// current stays put and earlier allocations remain valid.
void* LMStackAlloc(LMStacks* stacks, uint32_t bytes) {
    // The upper limit leaves space for the rounding and the header below, so the 32-bit sums
    // cannot wrap.
    if (stacks == nullptr || stacks->current == nullptr || bytes > UINT32_MAX - 2 * 4096) {
        return nullptr;
    }
    // A request of 13 bytes takes 16.
    bytes = (bytes + 7) & ~7U;  // keep every list aligned
    LMStackBlock* b = stacks->current;
    while (uint64_t{b->fill} + bytes > b->size && b->next != nullptr) {
        b = b->next;
        // Blocks behind the current one hold nothing in use, because releasing an address moves
        // current back to its block. Their old fill can therefore be thrown away.
        b->fill = LM_BLOCK_HEADER;
    }
    if (uint64_t{b->fill} + bytes > b->size) {
        uint32_t size = LM_FIRST_BLOCK_SIZE;
        if (bytes + LM_BLOCK_HEADER > size) {
            // Rounds up to a whole multiple of LM_BLOCK_ROUNDING, with the header counted in.
            size = (bytes + LM_BLOCK_HEADER + LM_BLOCK_ROUNDING - 1) / LM_BLOCK_ROUNDING *
                   LM_BLOCK_ROUNDING;
            LogPrint(LOG_WARNINGS, "WARNING: Changed LM stack size to %d\n",
                     static_cast<int>(size));
        }
        if (stacks->blockCount >= LM_BLOCK_LIMIT) {
            LogPrint(LOG_WARNINGS, "WARNING: Tried to exceed the LM stack limit of %d\n",
                     static_cast<int>(LM_BLOCK_LIMIT));
        }
        LMStackBlock* added = newBlock(size);
        if (added == nullptr) {
            return nullptr;
        }
        // The loop above ended at a block with no successor, so no existing block is cut off by
        // this link.
        b->next = added;
        ++stacks->blockCount;
        b = added;
    }
    stacks->current = b;
    void* room = blockBytes(b) + b->fill;
    b->fill += bytes;
    // Only the first block is measured; use of later blocks does not show in highWater.
    if (b == stacks->first) {
        stacks->highWater = std::max(stacks->highWater, b->fill);
    }
    return room;
}

// Sets the fill back to the address, which frees it together with everything allocated after it.
// Lists should therefore be released newest first, or all at once through the oldest.
int32_t LMStackRelease(LMStacks* stacks, void* address) {
    if (stacks == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const auto* at = static_cast<const uint8_t*>(address);
    for (LMStackBlock* b = stacks->first; b != nullptr; b = b->next) {
        const uint8_t* start = blockBytes(b);
        if (at < start + LM_BLOCK_HEADER || at >= start + b->size) {
            continue;
        }
        const auto offset = static_cast<uint32_t>(at - start);
        // An address above the fill is no longer in use, so the block is left as it is.
        if (offset > b->fill) {
            LogPrint(LOG_WARNINGS, "ERROR: freeing unused LM address %d (already free?)\n",
                     static_cast<int>(offset));
            return 1;
        }
        b->fill = offset;
        // Later blocks keep their old fill for now; LMStackAlloc resets each one when it moves on
        // to it.
        stacks->current = b;
        return REC_SUCCESS;
    }
    LogPrint(LOG_WARNINGS, "ERROR: bad LM stacks (current not on list?)\n");
    return 1;
}

int32_t LMRelease(void* address, LanguageModel* model) {
    if (model == nullptr || address == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return LMStackRelease(&model->stacks, address);
}

// A count becomes 256 x log10(1 / count), cut towards zero: 1 gives 0 and 2 gives -77. Even 65535
// gives only about -1233, so the result fits 16 bits. Category 0 gets the fixed score whatever its
// count.
int16_t LMCategoryScore(uint32_t category, uint16_t count) {
    if (category == 0 || count == 0) {
        return LM_CATEGORY_ZERO_SCORE;
    }
    return static_cast<int16_t>(std::trunc(256.0 * std::log10(1.0 / count)));
}

// Each byte is shifted by its distance from the nearer end of the word, at most 5. For "abc" the
// shifts are 0, 1 and 1, so the hash is 97 + 196 + 198 = 491. The result has to match the hashes
// stored in the file, so the formula cannot change alone.
uint32_t LMWordHash(const char* word, uint32_t length) {
    uint32_t hash = 0;
    for (uint32_t j = 0; j < length; ++j) {
        const uint32_t shift = std::min({j, length - j, 5U});
        hash += uint32_t{static_cast<unsigned char>(word[j])} << shift;
    }
    return hash;
}

// Words are grouped by length, then by hash. The length picks a row with the start and end of its
// bucket table and the modulus; a bucket holds a 16-bit running record count and an 8-bit hash.
// The records follow the buckets, each the word without a terminator and a 16-bit value. For "cat"
// the row lies 24 bytes into the length table and a record is 5 bytes long.
int32_t LMWordValue(const LanguageModel* m, const char* word, int32_t* value, int32_t lowerCase) {
    if (m == nullptr || m->classFile == nullptr || word == nullptr || value == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const size_t length = std::strlen(word);
    // An empty word has to stop here, since the row number below is the length minus one.
    if (length == 0 || length > m->longestWord) {
        return LM_NOT_FOUND;
    }
    std::string key(word, length);
    if (lowerCase != 0) {
        for (char& c : key) {
            c = static_cast<char>(CharToLower(static_cast<unsigned char>(c)));
        }
    }
    const auto L = static_cast<uint32_t>(length);
    const uint64_t row = uint64_t{m->lengthTable} + 12 * uint64_t{L - 1};
    if (row + 12 > m->classSize) {
        return LM_NOT_FOUND;
    }
    const uint8_t* f = m->classFile;
    const uint32_t start = get32(f + row);
    const uint32_t end = get32(f + row + 4);
    const uint32_t modulus = get32(f + row + 8);
    if (modulus == 0 || start > end || end > m->classSize) {
        return LM_NOT_FOUND;
    }
    // The bucket stores its hash in one byte, so the remainder is cut to a byte before the two are
    // compared.
    const auto hash = static_cast<uint8_t>(LMWordHash(key.data(), L) % modulus);
    const uint32_t buckets = (end - start) / 3;
    // Counts run on from bucket to bucket, so the last one is the total for this length. It is
    // checked against the file size once, which covers each record read below.
    const uint32_t records = buckets > 0 ? get16(f + start + 3 * size_t{buckets - 1}) : 0;
    if (uint64_t{end} + uint64_t{records} * (L + 2) > m->classSize) {
        return LM_NOT_FOUND;
    }
    uint32_t from = 0;
    for (uint32_t b = 0; b < buckets; ++b) {
        const uint32_t upTo = get16(f + start + 3 * size_t{b});
        if (f[start + 3 * b + 2] == hash) {
            // A bucket's records start where the one before it ended: with counts 4 and 9, the
            // second bucket holds records 4 to 8.
            for (uint32_t r = from; r < std::min(upTo, records); ++r) {
                const uint8_t* record = f + end + uint64_t{r} * (L + 2);
                if (std::memcmp(record, key.data(), L) == 0) {
                    const uint16_t v = get16(record + L);
                    *value = m->isClass != 0 ? int32_t{v} : int32_t{static_cast<int16_t>(v)};
                    return REC_SUCCESS;
                }
            }
            // Equal hashes share one bucket, so a word that is missing here is not searched for in
            // the others.
            return LM_NOT_FOUND;
        }
        from = upTo;
    }
    return LM_NOT_FOUND;
}

// The model is cleared first, so one that is already loaded must go through LMFree before. A
// "CLASS" dictionary brings the n-gram files with it, while a "PROBS" one is complete by itself.
// If a later step fails, everything loaded up to then is released.
int32_t LMInit(const char* folder, LanguageModel* model) {
    if (model == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *model = LanguageModel{};
    std::string dir;
    if (folder != nullptr && *folder != '\0') {
        dir = folder;
    } else {
        try {
            dir = (zoq::platform::paths::dataRoot() / "lm").string();
        } catch (const std::exception&) {
            return REC_FILE_ERROR;
        }
    }
    LanguageModel& m = *model;
    int32_t status = loadWhole(dir + "/ss593c.s2p", &m.classFile, &m.classSize);
    if (status != REC_SUCCESS) {
        return status;
    }
    // The header fields read below reach up to byte 24, so a shorter file is refused before they
    // are touched.
    const bool isClass = m.classSize >= 24 && std::memcmp(m.classFile, "CLASS", 5) == 0;
    const bool isProbs = m.classSize >= 24 && std::memcmp(m.classFile, "PROBS", 5) == 0;
    if (!isClass && !isProbs) {
        LogPrint(LOG_WARNINGS, "Error in .s2c file header\n");
        LMFree(model);
        return REC_FILE_ERROR;
    }
    m.isClass = isClass ? 1 : 0;
    m.lengthTable = get32(m.classFile + 12);
    m.longestWord = get32(m.classFile + 20);
    // No n-gram file is open in this case, so LMStartContext gives only empty lists for such a
    // model.
    if (isProbs) {
        return REC_SUCCESS;
    }
    status = loadWhole(dir + "/ss593c.lam", &m.interpolation, &m.interpolationSize);
    if (status == REC_SUCCESS) {
        status = readControl(dir, &m);
    }
    if (status == REC_SUCCESS) {
        status = readCategories(dir, &m);
    }
    if (status == REC_SUCCESS) {
        status = LMStacksInit(&m.stacks);
    }
    if (status != REC_SUCCESS) {
        LMFree(model);
    }
    return status;
}

// Also serves a model that is only partly loaded: parts not reached are still null, which free
// accepts. fclose does not, so the file is tested first. Clearing the model at the end makes a
// second call harmless.
void LMFree(LanguageModel* model) {
    if (model == nullptr) {
        return;
    }
    std::free(model->classFile);
    std::free(model->interpolation);
    std::free(model->index);
    std::free(model->unigrams);
    std::free(model->categoryScores);
    if (model->ngramFile != nullptr) {
        std::fclose(model->ngramFile);
    }
    LMStacksFree(&model->stacks);
    *model = LanguageModel{};
}

// Loads the successors of `word`. On success it returns 1, and the list stays valid until its
// address is given to LMRelease; otherwise it returns 0 and an empty list that needs no release.
int32_t LMStartContext(LanguageModel* m, LMList* list, uint32_t word) {
    if (list == nullptr) {
        return 0;
    }
    *list = emptyList();
    if (m == nullptr || m->ngramFile == nullptr || word >= m->indexWords) {
        return 0;
    }
    const uint8_t* entry = m->index + (m->form == 1 ? 8 : 16) + uint64_t{word} * 8;
    const uint32_t offset = get32(entry);
    const uint32_t length = get32(entry + 4);
    // A list starts with 8 bytes of its own: the signed entry count is at byte 4 and the backoff
    // at byte 6. Anything shorter has no successors.
    if (length < 8) {
        return 0;
    }
    uint8_t* block = loadList(m, offset, length);
    if (block == nullptr) {
        LogPrint(LOG_WARNINGS, ">> LM 2-g read error for )%d(", static_cast<int>(word));
        return 0;
    }
    const auto K = static_cast<int16_t>(get16(block + 4));
    // The sign only selects the entry size: 10 means ten entries of 8 bytes, -10 ten entries of 6
    // bytes. Widening first lets -32768 be negated without overflow.
    const uint32_t count = static_cast<uint32_t>(K < 0 ? -int32_t{K} : int32_t{K});
    const uint8_t size = K > 0 ? 8 : 6;
    // The count comes from the file, so it is checked against the loaded length before the list is
    // handed out.
    if (8 + uint64_t{count} * size > length) {
        LogPrint(LOG_WARNINGS, ">> LM 2-g read error for )%d(", static_cast<int>(word));
        LMStackRelease(&m->stacks, block);
        return 0;
    }
    list->entries = block + 8;
    list->count = count;
    list->entrySize = size;
    list->wordOffset = K > 0 ? 4 : 2;
    list->backoff = static_cast<int16_t>(get16(block + 6));
    list->address = block;
    // A position in the n-gram file, not in memory: the trigram rows follow the bigram entries.
    // With offset 1000 and ten entries of 6 bytes it is 1068.
    list->trigramBase = offset + 8 + count * size;
    list->trigramLimit = offset + length;
    return 1;
}

// Finds `second` among the successors and loads its row of third words as a new list. The bigram
// list must not have been released yet, as its entries are read here; the new list lies above it
// on the stack.
int32_t LMTrigramRow(LanguageModel* m, const LMList* bigrams, uint16_t second, LMList* list) {
    if (list == nullptr) {
        return 0;
    }
    *list = emptyList();
    if (m == nullptr || bigrams == nullptr || bigrams->address == nullptr) {
        return 0;
    }
    // Entries are sorted by word number.
    uint32_t low = 0;
    uint32_t high = bigrams->count;
    // Narrows down to the first entry whose word is not below `second`; that can be the end of the
    // list, which is tested next.
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (LMListWord(bigrams, mid) < second) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == bigrams->count || LMListWord(bigrams, low) != second) {
        return 0;
    }
    // Entries store only where their row ends, so a row starts at the end of the one before. With
    // ends 12 and 20, entry 1 covers bytes 12 to 20, which is two trigrams.
    const uint32_t from = low == 0 ? 0 : trigramEnd(*bigrams, low - 1);
    const uint32_t to = trigramEnd(*bigrams, low);
    // Equal ends mean that the pair has no third words, and a row reaching past the first word's
    // data is refused.
    if (to <= from || uint64_t{bigrams->trigramBase} + to > bigrams->trigramLimit) {
        return 0;
    }
    uint8_t* data = loadList(m, bigrams->trigramBase + from, to - from);
    if (data == nullptr) {
        LogPrint(LOG_WARNINGS, ">> LM 3-g read error for )%d %d(", 0, static_cast<int>(second));
        return 0;
    }
    list->entries = data;
    list->count = (to - from) / 4;
    list->entrySize = 4;
    list->wordOffset = 0;
    list->address = data;
    return 1;
}

// Any index past the end gives LM_LIST_END, so a caller can walk the list until that value without
// looking at the count.
uint16_t LMListWord(const LMList* list, uint32_t i) {
    if (list == nullptr || i >= list->count) {
        return LM_LIST_END;
    }
    return get16(list->entries + uint64_t{i} * list->entrySize + list->wordOffset);
}

int16_t LMListScore(const LMList* list, uint32_t i) {
    if (list == nullptr || i >= list->count) {
        return static_cast<int16_t>(LM_EMPTY_SCORE);
    }
    // The score lies right behind the word number in each entry size, so wordOffset is enough to
    // find both.
    return static_cast<int16_t>(
        get16(list->entries + uint64_t{i} * list->entrySize + list->wordOffset + 2));
}
