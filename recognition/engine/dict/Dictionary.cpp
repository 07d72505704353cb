/*
 * Keeps word lists as tries in paired node and link images, optionally backed by a decoding
 * module, and looks up, adds, deletes, prints, loads and saves their words. A dictionary may carry
 * a second trie of deleted words, which is consulted first and hides a word from the other
 * sources. Records can be linked in a chain, which the lookup over active dictionaries walks.
 * Loading starts with the header, because it gives the type and both root indexes needed to read
 * the images; saving writes the header last.
 */
#include "recognition/engine/dict/Dictionary.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "platform/plugin/SharedLibrary.h"
#include "recognition/engine/common/CharClass.h"
#include "recognition/runtime/Binding.h"

static_assert(std::endian::native == std::endian::little,
              "trie images are little-endian and used in place");

namespace {

constexpr uint32_t kRecordHeapSize = 4608;
constexpr uint32_t kUserImageUnits = 1024;
constexpr uint32_t kUserImageGrowth = 100;
constexpr uint16_t kLinkKind = 2;
// Indexed by the same constants as the dictionary's images array, so the order must match: word
// nodes, word links, deleted nodes, deleted links.
constexpr const char* kImageNames[4] = {"vqwrdn.mmf", "vqwrdl.mmf", "vqwrddn.mmf", "vqwrddl.mmf"};
constexpr const char* kHeaderName = "vqwrdt.mmf";
constexpr uint32_t kHeaderSize = 12;

// Numbers the user tries across the process, starting with USERD1. It is atomic so that two
// threads creating tries cannot get the same name.
std::atomic<uint32_t> userTrieCounter{0};

// Copies the bytes instead of casting the pointer, so the address need not be aligned for a 32-bit
// read.
uint32_t get32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

bool loaded(const MmfHandle& image) {
    return image.header != nullptr;
}

uint32_t unitCount(const MmfHandle& image) {
    return get32(image.header + MMF_UNIT_COUNT_OFFSET);
}

// One trie: a node image and a link image. Pointers into them are taken again
// after every allocation, which may move the images.
struct Trie {
    MmfHandle* nodes;
    MmfHandle* links;
    uint32_t root;

    WDTrieNode& node(uint32_t i) const { return reinterpret_cast<WDTrieNode*>(nodes->data)[i]; }
    WDTrieLink& link(uint32_t i) const { return reinterpret_cast<WDTrieLink*>(links->data)[i]; }
    // The flags word packs two things: the number of links under the mask, and the end-of-word
    // bit. Code that changes one must carry the other over.
    uint32_t linkCount(uint32_t i) const { return node(i).flags & WD_LINK_COUNT_MASK; }
    bool isEnd(uint32_t i) const { return (node(i).flags & WD_END_OF_WORD) != 0; }
};

// The root index is copied, so the view must be taken after createUserTrie, which may replace the
// root.
Trie wordTrie(WDDictionary* d) {
    return {&d->images[WD_WORD_NODES], &d->images[WD_WORD_LINKS], d->wordRoot};
}
Trie deletedTrie(WDDictionary* d) {
    return {&d->images[WD_DELETED_NODES], &d->images[WD_DELETED_LINKS], d->deletedRoot};
}

// A digit is accepted on its own link and on an underscore link: '7' matches '7' or '_'. For other
// characters both tests are the same.
bool acceptable(uint16_t linkChar, unsigned char c) {
    return linkChar == c || linkChar == static_cast<uint16_t>(WDFoldCharacter(c));
}

// The child along the first link that carries `c` (or its folded form).
std::optional<uint32_t> childFor(const Trie& t, uint32_t node, unsigned char c,
                                 uint32_t* position = nullptr) {
    const uint32_t first = t.node(node).firstLink;
    const uint32_t count = t.linkCount(node);
    // The first matching link in stored order wins and there is no backtracking. The position,
    // when asked for, counts from the node's first link.
    for (uint32_t k = 0; k < count; ++k) {
        if (acceptable(t.link(first + k).character, c)) {
            if (position != nullptr) {
                *position = k;
            }
            return t.link(first + k).child;
        }
    }
    return std::nullopt;
}

// The node a word ends in, following one link per character.
std::optional<uint32_t> walk(const Trie& t, const char* word) {
    uint32_t node = t.root;
    for (const char* p = word; *p != '\0'; ++p) {
        const auto child = childFor(t, node, static_cast<unsigned char>(*p));
        if (!child) {
            return std::nullopt;
        }
        node = *child;
    }
    return node;
}

// Reaching a node is not enough: with just "ton" stored, "to" can be walked but has no end mark.
// The empty word asks about the root itself.
bool holds(const Trie& t, const char* word) {
    const auto node = walk(t, word);
    return node && t.isEnd(*node);
}

// Walks as far as the word is already present and adds a node for each remaining character. Here a
// link must carry the exact stored character, after folding if asked; the looser match of childFor
// is not used. Storing "a1" with folding gives the path 'a', '_'.
int32_t insertWord(const Trie& t, const char* word, bool fold) {
    uint32_t node = t.root;
    for (const char* p = word; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const auto ch = static_cast<uint16_t>(fold ? WDFoldCharacter(c) : c);
        bool found = false;
        const uint32_t first = t.node(node).firstLink;
        const uint32_t count = t.linkCount(node);
        for (uint32_t k = 0; k < count && !found; ++k) {
            if (t.link(first + k).character == ch) {
                node = t.link(first + k).child;
                found = true;
            }
        }
        if (found) {
            continue;
        }
        // A node's links lie side by side, so one more link needs a new block of count + 1. Both
        // allocations come before any change to the node, so a failure here leaves its existing
        // links in place.
        uint32_t block = 0;
        if (MMFAlloc(t.links, sizeof(WDTrieLink) * (count + 1), &block) != REC_SUCCESS) {
            return WD_LINK_ALLOC_FAILED;
        }
        uint32_t child = 0;
        if (MMFAlloc(t.nodes, sizeof(WDTrieNode), &child) != REC_SUCCESS) {
            MMFFree(t.links, sizeof(WDTrieLink) * (count + 1), block);
            return WD_NODE_ALLOC_FAILED;
        }
        // The old block is copied through its index, not a saved pointer, because the allocations
        // may have moved the image.
        for (uint32_t k = 0; k < count; ++k) {
            t.link(block + k) = t.link(first + k);
        }
        t.link(block + count) = WDTrieLink{kLinkKind, ch, child};
        // A new node has no links and no end mark, and its third field holds its own index.
        t.node(child) = WDTrieNode{0, 0, child};
        // A node without links owns no block, and its firstLink must not be freed.
        if (count > 0) {
            MMFFree(t.links, sizeof(WDTrieLink) * count, first);
        }
        // The end mark is kept while the count grows by one; a node that ends "to" must still end
        // it after "ton" is added.
        t.node(node).flags = (t.node(node).flags & WD_END_OF_WORD) | (count + 1);
        t.node(node).firstLink = block;
        node = child;
    }
    t.node(node).flags |= WD_END_OF_WORD;
    return REC_SUCCESS;
}

// Clears the word's end mark, then prunes backwards the nodes that no longer serve another word.
// Removing "ton" beside "to" frees the node for 'n' and stops at 'o', which still ends a word.
int32_t removeWord(const Trie& t, const char* word) {
    // path[i] is the node after i characters; positions[i] the link taken from it.
    std::vector<uint32_t> path{t.root};
    std::vector<uint32_t> positions;
    for (const char* p = word; *p != '\0'; ++p) {
        uint32_t position = 0;
        const auto child = childFor(t, path.back(), static_cast<unsigned char>(*p), &position);
        if (!child) {
            return WD_NOT_FOUND;
        }
        positions.push_back(position);
        path.push_back(*child);
    }
    if (!t.isEnd(path.back())) {
        return WD_NOT_FOUND;
    }
    t.node(path.back()).flags &= ~WD_END_OF_WORD;
    // Runs from the last node towards the root and stops at index 1, so the root is not freed even
    // when the trie becomes empty.
    for (size_t i = path.size() - 1; i > 0; --i) {
        const uint32_t node = path[i];
        if (t.node(node).flags != 0) {
            break;  // it still has links or ends a word
        }
        MMFFree(t.nodes, sizeof(WDTrieNode), node);
        const uint32_t parent = path[i - 1];
        const uint32_t first = t.node(parent).firstLink;
        const uint32_t count = t.linkCount(parent);
        // Closes the gap so that the remaining links stay contiguous and in order. With links a,
        // b, c and position 1, c moves into b's place.
        for (uint32_t k = positions[i - 1]; k + 1 < count; ++k) {
            t.link(first + k) = t.link(first + k + 1);
        }
        // Gives back just the last unit of the block. The block then has exactly count - 1 units,
        // the size insertWord will free when the node next grows.
        MMFFree(t.links, sizeof(WDTrieLink), first + count - 1);
        t.node(parent).flags = (t.node(parent).flags & WD_END_OF_WORD) | (count - 1);
    }
    return REC_SUCCESS;
}

// The characters a word's character `c` may match: itself, its folded form and
// every key it is an alias for.
std::string acceptedCharacters(const WDDictionary* d, unsigned char c) {
    std::string accepted(1, static_cast<char>(c));
    const auto folded = static_cast<char>(WDFoldCharacter(c));
    if (folded != static_cast<char>(c)) {
        accepted += folded;
    }
    if (d->aliasChars != nullptr) {
        // strchr also finds the terminating zero, so a zero character is ruled out; it would
        // otherwise index past the last alias.
        if (const char* at = std::strchr(d->aliasChars, c); at != nullptr && c != '\0') {
            accepted += d->aliasCharKeys[at - d->aliasChars];
        }
    }
    return accepted;
}

// Breadth first over every acceptable link, keeping at most
// WD_MAX_LOOKUP_NODES nodes per character.
int32_t lookupWithAliases(WDDictionary* d, const char* word) {
    // Follows all matching links at once, since a character with aliases may lead to several
    // children. If 'x' is an alias of 'a', the word "xb" follows both 'x' and 'a' links and so
    // finds "ab".
    const Trie t = wordTrie(d);
    std::vector<uint32_t> current{t.root};
    std::vector<uint32_t> next;
    for (const char* p = word; *p != '\0'; ++p) {
        const std::string accepted = acceptedCharacters(d, static_cast<unsigned char>(*p));
        next.clear();
        for (const uint32_t node : current) {
            const uint32_t first = t.node(node).firstLink;
            const uint32_t count = t.linkCount(node);
            // The limit keeps a word of many aliases from multiplying the nodes without bound.
            // Once it is reached, further candidates for this character are dropped.
            for (uint32_t k = 0; k < count && next.size() < WD_MAX_LOOKUP_NODES; ++k) {
                const WDTrieLink& link = t.link(first + k);
                // Link characters are 16 bits wide; without the range test, one above 0xFF would
                // be cut to a byte and could match by accident.
                if (link.character <= 0xFF &&
                    accepted.find(static_cast<char>(link.character)) != std::string::npos) {
                    next.push_back(link.child);
                }
            }
        }
        if (next.empty()) {
            return WD_NOT_FOUND;
        }
        current.swap(next);
    }
    for (const uint32_t node : current) {
        if (t.isEnd(node)) {
            return REC_SUCCESS;
        }
    }
    return WD_NOT_FOUND;
}

// Asks the module to unpack one node into the request. The fields are set anew on each call
// because lookups reuse the same request from node to node.
int32_t decodeNode(WDDictionary* d, uint32_t number, WDDecodeRequest& request) {
    request.size = sizeof request;
    request.number = number;
    std::memset(request.node, 0, sizeof request.node);
    return SvcRoute(d, &request, d->module, WD_DECODE);
}

// The count comes from the module, so it is capped at the number of children a request can hold
// before it drives a loop.
uint32_t decodedChildren(const WDDecodeRequest& request) {
    const uint32_t count = get32(request.node + WD_DECODED_COUNT_OFFSET);
    return count < WD_DECODED_MAX_CHILDREN ? count : WD_DECODED_MAX_CHILDREN;
}

// A child entry is 8 bytes: the character at byte 0 and the child's node number at byte 4. Child 2
// therefore starts 16 bytes after the first.
const uint8_t* decodedChild(const WDDecodeRequest& request, uint32_t k) {
    return request.node + WD_DECODED_CHILDREN_OFFSET + 8 * size_t{k};
}

// Starts at node 0 and decodes one node more than the word has characters, since the end mark is
// read from the last node reached: "cat" takes four decodes. A decoding error is returned as it
// is, distinct from a word not found.
int32_t lookupInModule(WDDictionary* d, const char* word) {
    if (d->module == nullptr) {
        return WD_NOT_FOUND;
    }
    WDDecodeRequest request{};
    uint32_t number = 0;
    for (const char* p = word;; ++p) {
        if (const int32_t status = decodeNode(d, number, request); status != REC_SUCCESS) {
            return status;
        }
        if (*p == '\0') {
            return get32(request.node + WD_DECODED_END_OFFSET) != 0 ? REC_SUCCESS : WD_NOT_FOUND;
        }
        // Just the folded character is compared here, so a digit in the word matches an underscore
        // in the module and not a digit.
        const auto folded = static_cast<uint8_t>(WDFoldCharacter(static_cast<unsigned char>(*p)));
        bool found = false;
        for (uint32_t k = 0; k < decodedChildren(request) && !found; ++k) {
            if (decodedChild(request, k)[0] == folded) {
                number = get32(decodedChild(request, k) + 4);
                found = true;
            }
        }
        if (!found) {
            return WD_NOT_FOUND;
        }
    }
}

// Adding and deleting refuse longer words as invalid, while a lookup reports them as not found.
// The limit also keeps tries built here within the depth that trieIsSound accepts on loading.
bool wordTooLong(const char* word) {
    return std::strlen(word) > WD_MAX_WORD_LENGTH;
}

std::string folded(const char* word) {
    std::string out(word);
    for (char& c : out) {
        c = static_cast<char>(WDFoldCharacter(static_cast<unsigned char>(c)));
    }
    return out;
}

bool readOnly(const WDDictionary* d) {
    return (d->type & WD_TYPE_READ_ONLY_MASK) != 0;
}

void dropImage(MmfHandle& image) {
    if (loaded(image)) {
        MMFDrop(nullptr, nullptr, &image);
    }
}

// A fresh node image holding one empty root, and an empty link image.
int32_t createTriePair(MmfHandle& nodes, MmfHandle& links, const char* folder, const char* nodeName,
                       const char* linkName, uint32_t* root) {
    if (int32_t status = MMFCreate(folder, nodeName, &nodes, sizeof(WDTrieNode), kUserImageUnits,
                                   kUserImageGrowth);
        status != REC_SUCCESS) {
        return status;
    }
    int32_t status =
        MMFCreate(folder, linkName, &links, sizeof(WDTrieLink), kUserImageUnits, kUserImageGrowth);
    // The root is allocated once both images exist. If any of the three steps fails, whichever
    // image was made is dropped, so the caller gets a full pair or none.
    if (status == REC_SUCCESS) {
        status = MMFAlloc(&nodes, sizeof(WDTrieNode), root);
    }
    if (status != REC_SUCCESS) {
        dropImage(nodes);
        dropImage(links);
        return status;
    }
    reinterpret_cast<WDTrieNode*>(nodes.data)[*root] = WDTrieNode{0, 0, *root};
    return REC_SUCCESS;
}

// Replaces whatever images the dictionary has with an empty word trie and an empty deleted trie,
// and renames it after the new number. Existing contents are lost, so the callers that edit words
// first check that no word trie is in use.
int32_t createUserTrie(WDDictionary* d) {
    for (MmfHandle& image : d->images) {
        dropImage(image);
    }
    d->hasWordTrie = 0;
    d->hasDeletedTrie = 0;
    const std::string name = "USERD" + std::to_string(++userTrieCounter);
    if (int32_t status = createTriePair(d->images[WD_WORD_NODES], d->images[WD_WORD_LINKS],
                                        name.c_str(), kImageNames[0], kImageNames[1], &d->wordRoot);
        status != REC_SUCCESS) {
        return status;
    }
    // Set as soon as the word pair is complete, so the flag is right even if creating the deleted
    // pair fails.
    d->hasWordTrie = 1;
    if (int32_t status =
            createTriePair(d->images[WD_DELETED_NODES], d->images[WD_DELETED_LINKS], name.c_str(),
                           kImageNames[2], kImageNames[3], &d->deletedRoot);
        status != REC_SUCCESS) {
        return status;
    }
    d->hasDeletedTrie = 1;
    std::snprintf(d->name, sizeof d->name, "%s", name.c_str());
    return REC_SUCCESS;
}

int32_t ensureDeletedTrie(WDDictionary* d) {
    if (d->hasDeletedTrie != 0) {
        return REC_SUCCESS;
    }
    dropImage(d->images[WD_DELETED_NODES]);
    dropImage(d->images[WD_DELETED_LINKS]);
    const int32_t status = createTriePair(d->images[WD_DELETED_NODES], d->images[WD_DELETED_LINKS],
                                          d->name, kImageNames[2], kImageNames[3], &d->deletedRoot);
    d->hasDeletedTrie = status == REC_SUCCESS ? 1 : 0;
    return status;
}

// A trie image is followed only when every index it holds lies inside the
// images and the nodes reachable from the root form a tree no deeper than the
// longest word: a damaged or hostile file cannot send a walk outside the
// images, round a cycle or down an exponential number of shared paths.
bool trieIsSound(const MmfHandle& nodes, const MmfHandle& links, uint32_t root) {
    // The unit sizes must equal the struct sizes before the images are indexed as arrays.
    if (get32(nodes.header + MMF_UNIT_SIZE_OFFSET) != sizeof(WDTrieNode) ||
        get32(links.header + MMF_UNIT_SIZE_OFFSET) != sizeof(WDTrieLink)) {
        return false;
    }
    const uint32_t nodeCount = unitCount(nodes);
    const uint32_t linkCount = unitCount(links);
    if (root >= nodeCount) {
        return false;
    }
    const auto* nodeArray = reinterpret_cast<const WDTrieNode*>(nodes.data);
    const auto* linkArray = reinterpret_cast<const WDTrieLink*>(links.data);
    // Covers all units, including those not reachable from the root. The sum is taken in 64 bits
    // so that a firstLink near the 32-bit limit cannot wrap round to a small end.
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const uint64_t end =
            uint64_t{nodeArray[i].firstLink} + (nodeArray[i].flags & WD_LINK_COUNT_MASK);
        if (end > linkCount) {
            return false;
        }
    }
    for (uint32_t i = 0; i < linkCount; ++i) {
        if (linkArray[i].child >= nodeCount) {
            return false;
        }
    }
    std::vector<bool> seen(nodeCount, false);
    std::vector<std::pair<uint32_t, uint32_t>> stack{{root, 0}};
    seen[root] = true;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        const uint32_t first = nodeArray[node].firstLink;
        const uint32_t count = nodeArray[node].flags & WD_LINK_COUNT_MASK;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t child = linkArray[first + k].child;
            // A child seen before means a cycle or a shared node. As nodes are marked when pushed,
            // each enters the stack at most once and the check takes time in proportion to the
            // image.
            if (seen[child] || depth + 1 > WD_MAX_WORD_LENGTH) {
                return false;
            }
            seen[child] = true;
            stack.emplace_back(child, depth + 1);
        }
    }
    return true;
}

void dropTrieImages(WDDictionary* d) {
    for (MmfHandle& image : d->images) {
        dropImage(image);
    }
    d->hasWordTrie = 0;
    d->hasDeletedTrie = 0;
}

// Loads the word pair, which is required, then the deleted pair, which is optional. The roots must
// already be set from the header, since the soundness check starts at them. The has-trie flags are
// not raised here.
int32_t readTrieImages(const char* folder, WDDictionary* d) {
    for (int i = WD_WORD_NODES; i <= WD_WORD_LINKS; ++i) {
        if (int32_t status = MMFLoad(folder, kImageNames[i], &d->images[i], 0);
            status != REC_SUCCESS) {
            dropTrieImages(d);
            return status;
        }
    }
    if (!trieIsSound(d->images[WD_WORD_NODES], d->images[WD_WORD_LINKS], d->wordRoot)) {
        dropTrieImages(d);
        return REC_FILE_ERROR;
    }
    // A missing deleted image just means that no deletions were stored. A pair that loads but is
    // not sound fails the whole read instead.
    if (MMFLoad(folder, kImageNames[WD_DELETED_NODES], &d->images[WD_DELETED_NODES], 0) !=
        REC_SUCCESS) {
        return REC_SUCCESS;
    }
    if (MMFLoad(folder, kImageNames[WD_DELETED_LINKS], &d->images[WD_DELETED_LINKS], 0) !=
        REC_SUCCESS) {
        dropImage(d->images[WD_DELETED_NODES]);
        return REC_SUCCESS;
    }
    if (!trieIsSound(d->images[WD_DELETED_NODES], d->images[WD_DELETED_LINKS], d->deletedRoot)) {
        dropTrieImages(d);
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

// The header is three 32-bit words: the type, the root of the word trie and the root of the
// deleted trie.
void takeHeader(WDDictionary* d) {
    d->type = get32(d->header);
    d->wordRoot = get32(d->header + 4);
    d->deletedRoot = get32(d->header + 8);
}

// The module is "vqwrdc.dll" in the dictionary's own folder, bound by its
// absolute path; no other folder is searched.
int32_t bindModule(const char* folder, WDDictionary* d) {
    const auto path = zoq::platform::findSharedLibraryIn(folder, "vqwrdc.dll");
    if (!path) {
        return REC_FILE_ERROR;
    }
    // The component spec keeps a pointer into this string, so it must live until SvcInit has
    // returned.
    const std::string module = std::filesystem::absolute(*path).string();
    ComponentSpec spec{
        sizeof(ComponentSpec), "dcompr", module.c_str(), "", 0, 0, nullptr, 0, nullptr};
    ComponentSpec* specs[] = {&spec};
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, specs};
    RequestBlock request{sizeof(RequestBlock), &setup, nullptr};
    d->moduleTable[WD_DCOMPR] = ComponentEntry{WD_DCOMPR, "dcompr", nullptr};
    d->moduleTable[WD_DECODE] = ComponentEntry{WD_DECODE, "Decode", nullptr};
    d->moduleTable[WD_PARTIAL] = ComponentEntry{WD_PARTIAL, "Partial", nullptr};
    d->moduleTable[WD_LOOKUP] = ComponentEntry{WD_LOOKUP, "Lookup", nullptr};
    ComponentEntry* bound = nullptr;
    const int32_t status = SvcInit(d, &request, &bound, 0, WD_MODULE_SLOTS, d->moduleTable);
    if (status != REC_SUCCESS) {
        return REC_FILE_ERROR;
    }
    d->module = bound;
    return REC_SUCCESS;
}

void unbindModule(WDDictionary* d) {
    if (d->module != nullptr) {
        SvcTerm(d, nullptr, d->module, 0);
        d->module = nullptr;
    }
}

// Joins the neighbours and moves the chain head on if this record is the first. Clearing both
// links makes the call harmless for a record that is in no chain.
void unlink(WDDictionary* d) {
    if (d->prev != nullptr) {
        d->prev->next = d->next;
    } else if (d->chainHead != nullptr && *d->chainHead == d) {
        *d->chainHead = d->next;
    }
    if (d->next != nullptr) {
        d->next->prev = d->prev;
    }
    d->next = nullptr;
    d->prev = nullptr;
}

// Shared by both ways of adding. The order matters: the deletion entry goes first, because it
// would hide the word from the lookup that follows, and a word that the module supplies then
// reappears without being inserted.
int32_t addWord(WDDictionary* d, const char* word, bool fold) {
    if (d == nullptr || word == nullptr || readOnly(d) || wordTooLong(word)) {
        return REC_INVALID_ARGUMENT;
    }
    if (d->hasDeletedTrie != 0) {
        removeWord(deletedTrie(d), folded(word).c_str());
    }
    // A word that is already found is not stored again and does not count as a modification. After
    // "a1" was added with folding, "a2" is found as "a_" and nothing changes.
    if (WDGetWordDictionary(d, word, nullptr, nullptr, nullptr) == REC_SUCCESS) {
        return REC_SUCCESS;
    }
    if (d->hasWordTrie == 0) {
        if (int32_t status = createUserTrie(d); status != REC_SUCCESS) {
            return status;
        }
    }
    if (insertWord(wordTrie(d), word, fold) == REC_SUCCESS) {
        ++d->modifications;
    }
    return REC_SUCCESS;
}

// Builds a temporary or lasting user dictionary from words laid end to end, each closed by a zero.
// On failure the record is destroyed, which also takes it out of the chain, and the output stays
// null.
int32_t compile(WDDictionary** out, uint32_t type, const char* name, const char* words,
                uint32_t count, WDDictionary** chainHead, bool fold) {
    if (out == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *out = nullptr;
    WDDictionary* d = nullptr;
    if (int32_t status = WDNewDictionary(&d, name, nullptr, chainHead); status != REC_SUCCESS) {
        return status;
    }
    d->type = type;
    d->temporary = (type & WD_TYPE_TEMPORARY) != 0 ? 1 : 0;
    int32_t status = createUserTrie(d);
    const char* word = words;
    // Stops at the count or at an empty word, whichever comes first: "cat", "dog" and an empty
    // string give two words even with a count of 10.
    for (uint32_t i = 0; status == REC_SUCCESS && word != nullptr && i < count && *word != '\0';
         ++i) {
        status = addWord(d, word, fold);
        word += std::strlen(word) + 1;
    }
    if (status != REC_SUCCESS) {
        WDDestroyDictionary(d);
        return status;
    }
    *out = d;
    return REC_SUCCESS;
}

void printWords(WDDictionary* d, FILE* stream) {
    std::string word;
    // Deletions are stored folded, so the word is folded for the test but printed as it stands.
    const auto emit = [&](const std::string& text) {
        if (d->hasDeletedTrie == 0 || !holds(deletedTrie(d), folded(text.c_str()).c_str())) {
            std::fprintf(stream, "%s\n", text.c_str());
        }
    };
    if ((d->type & 3) == WD_TYPE_COMPRESSED && d->module != nullptr) {
        // Depth first in module order; the depth is bounded by the longest word.
        struct Frame {
            WDDecodeRequest node;
            uint32_t nextChild;
        };
        std::vector<Frame> stack(1);
        if (decodeNode(d, 0, stack[0].node) == REC_SUCCESS) {
            if (get32(stack[0].node.node + WD_DECODED_END_OFFSET) != 0) {
                emit(word);
            }
            while (!stack.empty()) {
                Frame& top = stack.back();
                // The stack holds one frame more than the word has characters, the extra one being
                // the root. The size limit also ends the walk if a module's nodes lead back to one
                // another.
                if (top.nextChild >= decodedChildren(top.node) ||
                    stack.size() > WD_MAX_WORD_LENGTH) {
                    stack.pop_back();
                    // Drops the character that led to the finished node. The root brought none, so
                    // nothing is removed when the stack runs empty.
                    if (!word.empty() && !stack.empty()) {
                        word.pop_back();
                    }
                    continue;
                }
                const uint8_t* child = decodedChild(top.node, top.nextChild++);
                Frame frame{};
                // The child is skipped before its character is added, which keeps the word and the
                // stack in step.
                if (decodeNode(d, get32(child + 4), frame.node) != REC_SUCCESS) {
                    continue;
                }
                word += static_cast<char>(child[0]);
                if (get32(frame.node.node + WD_DECODED_END_OFFSET) != 0) {
                    emit(word);
                }
                stack.push_back(frame);
            }
        }
        word.clear();
    }
    if (d->hasWordTrie == 0) {
        return;
    }
    const Trie t = wordTrie(d);
    // (node, next link) pairs; the trie was checked to be a tree of bounded depth.
    std::vector<std::pair<uint32_t, uint32_t>> stack{{t.root, 0}};
    if (t.isEnd(t.root)) {
        emit(word);
    }
    while (!stack.empty()) {
        auto& [node, nextLink] = stack.back();
        if (nextLink >= t.linkCount(node) || stack.size() > WD_MAX_WORD_LENGTH) {
            stack.pop_back();
            if (!word.empty()) {
                word.pop_back();
            }
            continue;
        }
        // The link is copied and the counter advanced before the push below, which may move the
        // stack and leave the two references dangling.
        const WDTrieLink link = t.link(t.node(node).firstLink + nextLink++);
        word += static_cast<char>(link.character);
        if (t.isEnd(link.child)) {
            emit(word);
        }
        stack.emplace_back(link.child, 0);
    }
}

}  // namespace

// Maps the ten digits to one underscore, so numbers are told apart just by their length and place:
// "1234" and "4711" both fold to "____".
int WDFoldCharacter(int code) {
    return code >= '0' && code <= '9' ? '_' : code;
}

int32_t WDNewDictionary(WDDictionary** dictionary, const char* name, void*,
                        WDDictionary** chainHead) {
    if (dictionary == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *dictionary = nullptr;
    WDDictionary* d = nullptr;
    // A named record comes from calloc and is refused with 183 if a shared object of that name
    // exists. An unnamed one lives inside a heap of its own. WDDestroyDictionary has to tell the
    // two apart by ownAllocation.
    if (name != nullptr && *name != '\0') {
        void* shared = nullptr;
        const std::string sharedName = std::string("\\sharemem\\T\\") + name;
        if (MemGetShObj(&shared, sharedName.c_str()) == REC_SUCCESS) {
            return 183;
        }
        d = static_cast<WDDictionary*>(std::calloc(1, sizeof(WDDictionary)));
        if (d == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        d->ownAllocation = 1;
    } else {
        MemHeap* heap = nullptr;
        if (MemCreateHeap(&heap, kRecordHeapSize) != REC_SUCCESS || heap == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        d = static_cast<WDDictionary*>(MemSubAlloc(heap, sizeof(WDDictionary)));
        if (d == nullptr) {
            MemDestroyHeap(heap);
            return REC_OUT_OF_MEMORY;
        }
        std::memset(static_cast<void*>(d), 0, sizeof *d);
        d->heap = heap;
    }
    d->type = WD_TYPE_TRIE;
    // Pushes the record at the front, so the newest dictionary is searched first. The address of
    // the head is kept for unlinking later and must outlive the record's place in the chain.
    if (chainHead != nullptr) {
        d->chainHead = chainHead;
        d->next = *chainHead;
        if (*chainHead != nullptr) {
            (*chainHead)->prev = d;
        }
        *chainHead = d;
    }
    *dictionary = d;
    return REC_SUCCESS;
}

// Closes first, since unlinking and releasing the files still need the record. An unnamed record
// goes with its heap, so it must not be touched afterwards.
int32_t WDDestroyDictionary(WDDictionary* d) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t status = WDCloseDictionary(d);
    std::free(d->aliasBlock);
    if (d->ownAllocation != 0) {
        std::free(d);
    } else {
        MemDestroyHeap(d->heap);
    }
    return status;
}

int32_t WDActivateDictionary(WDDictionary* d) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    d->active = 1;
    return REC_SUCCESS;
}

int32_t WDInactivateDictionary(WDDictionary* d) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    d->active = 0;
    return REC_SUCCESS;
}

// The search begins with the given record itself and returns null when the rest of the chain has
// no active one.
WDDictionary* WDGetActiveDict(WDDictionary* d) {
    while (d != nullptr && d->active == 0) {
        d = d->next;
    }
    return d;
}

int32_t WDAddWordDictionary(WDDictionary* d, const char* word) {
    return addWord(d, word, true);
}

// Stores digits as they are. A word kept as "a7" is then matched by '7' but not by '8', whereas
// the folded "a_" accepts both.
int32_t WDAddWordDictionaryNoAlias(WDDictionary* d, const char* word, void*) {
    return addWord(d, word, false);
}

// Takes the word out of the word trie and, if it can still be found, records it as deleted. The
// second step is needed for words that come from the module or match through an alias, which
// removeWord does not follow.
int32_t WDDeleteWordDictionary(WDDictionary* d, const char* word) {
    if (d == nullptr || word == nullptr || readOnly(d) || wordTooLong(word)) {
        return REC_INVALID_ARGUMENT;
    }
    if (const int32_t status = WDGetWordDictionary(d, word, nullptr, nullptr, nullptr);
        status != REC_SUCCESS) {
        return status;
    }
    if (d->hasWordTrie == 0) {
        if (int32_t status = createUserTrie(d); status != REC_SUCCESS) {
            return status;
        }
    }
    if (removeWord(wordTrie(d), word) == REC_SUCCESS) {
        ++d->modifications;
    }
    if (WDGetWordDictionary(d, word, nullptr, nullptr, nullptr) != REC_SUCCESS) {
        return REC_SUCCESS;
    }
    if (int32_t status = ensureDeletedTrie(d); status != REC_SUCCESS) {
        return WD_NODE_ALLOC_FAILED;
    }
    // Stored folded because lookups fold before they consult the deleted trie. Deleting "a1" this
    // way hides "a2" as well.
    const int32_t status = insertWord(deletedTrie(d), word, true);
    if (status == REC_SUCCESS) {
        ++d->modifications;
    }
    return status;
}

// Asks the deleted trie first, then the word trie, then the module. The active flag plays no part
// here. The outputs are optional and are written on success alone: the first two become null and
// the third 1.
int32_t WDGetWordDictionary(WDDictionary* d, const char* word, void** out1, void** out2,
                            int32_t* out3) {
    if (d == nullptr || word == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (wordTooLong(word)) {
        return WD_NOT_FOUND;
    }
    if (d->hasDeletedTrie != 0 && holds(deletedTrie(d), folded(word).c_str())) {
        return WD_NOT_FOUND;
    }
    int32_t status = d->hasWordTrie != 0 ? lookupWithAliases(d, word) : WD_NOT_FOUND;
    if (status != REC_SUCCESS && (d->type & 1) != 0) {
        status = lookupInModule(d, word);
    }
    if (status == REC_SUCCESS) {
        if (out1 != nullptr) {
            *out1 = nullptr;
        }
        if (out2 != nullptr) {
            *out2 = nullptr;
        }
        if (out3 != nullptr) {
            *out3 = 1;
        }
    }
    return status;
}

int32_t WDGetWordActiveDicts(WDDictionary* first, const char* word, void** out1, void** out2,
                             int32_t* out3, int32_t lowerCase) {
    if (word == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The key is folded once for the whole chain and lowered if asked: "Route66" becomes
    // "route__".
    std::string key = folded(word);
    if (lowerCase != 0) {
        for (char& c : key) {
            c = static_cast<char>(CharToLower(static_cast<unsigned char>(c)));
        }
    }
    for (WDDictionary* d = first; d != nullptr; d = d->next) {
        if (d->active == 0) {
            continue;
        }
        // The first active dictionary that does not answer "not found" ends the search, so an
        // error is returned as well and is not hidden by a later hit.
        if (const int32_t status = WDGetWordDictionary(d, key.c_str(), out1, out2, out3);
            status != WD_NOT_FOUND) {
            return status;
        }
    }
    return WD_NOT_FOUND;
}

int32_t WDCompileNewDictionary(WDDictionary** out, uint32_t type, const char* name,
                               const char* words, uint32_t count, void*, WDDictionary** chainHead) {
    return compile(out, type, name, words, count, chainHead, true);
}

int32_t WDCompileNewDictionaryNoAlias(WDDictionary** out, uint32_t type, const char* name,
                                      const char* words, uint32_t count, void*,
                                      WDDictionary** chainHead) {
    return compile(out, type, name, words, count, chainHead, false);
}

// Runs the loading steps in their required order: reset the file fields, open the files, then set
// the flags from what was loaded. A failure at any point destroys the record, so the caller has
// nothing to release.
int32_t WDReadDictionary(const char* folder, WDDictionary** out, int32_t named, void*,
                         WDDictionary** chainHead) {
    if (out == nullptr || folder == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *out = nullptr;
    WDDictionary* d = nullptr;
    if (int32_t status = WDNewDictionary(&d, named != 0 ? folder : nullptr, nullptr, chainHead);
        status != REC_SUCCESS) {
        return status;
    }
    InitDictFiles(d);
    int32_t status = OpenDictFiles(folder, d);
    if (status == REC_SUCCESS) {
        status = WDLoadFileDictionary(d);
    }
    if (status != REC_SUCCESS) {
        WDDestroyDictionary(d);
        return status;
    }
    *out = d;
    return REC_SUCCESS;
}

int32_t InitDictFiles(WDDictionary* d) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    d->header = nullptr;
    for (MmfHandle& image : d->images) {
        image = MmfHandle{};
    }
    d->module = nullptr;
    d->hasWordTrie = 0;
    d->hasDeletedTrie = 0;
    return REC_SUCCESS;
}

int32_t OpenDictFiles(const char* folder, WDDictionary* d) {
    if (folder == nullptr || d == nullptr || std::strlen(folder) > MMF_MAX_PATH) {
        return REC_INVALID_ARGUMENT;
    }
    void* header = nullptr;
    if (int32_t status = MMFSLoad(folder, kHeaderName, kHeaderSize, &header, nullptr, 0);
        status != REC_SUCCESS) {
        d->name[0] = '\0';
        return status;
    }
    d->header = static_cast<uint8_t*>(header);
    takeHeader(d);
    int32_t status = REC_SUCCESS;
    switch (d->type & 3) {
        case WD_TYPE_COMPRESSED:
            status = bindModule(folder, d);
            // For this type the word list is the module, and the trie images are an addition.
            // Failing to read them leaves the open successful.
            if (status == REC_SUCCESS && readTrieImages(folder, d) != REC_SUCCESS) {
                dropTrieImages(d);
            }
            break;
        case WD_TYPE_UNLOADABLE:
            status = 1;
            break;
        default:
            status = readTrieImages(folder, d);
            break;
    }
    if (status != REC_SUCCESS) {
        MMFSDrop(d->header);
        d->header = nullptr;
        d->name[0] = '\0';
        return status;
    }
    std::snprintf(d->name, sizeof d->name, "%s", folder);
    return REC_SUCCESS;
}

// Raises the trie flags for plain dictionaries from the images that are loaded; until then lookups
// do not use those tries. It needs the header that OpenDictFiles left in place.
int32_t WDLoadFileDictionary(WDDictionary* d) {
    if (d == nullptr || d->header == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    takeHeader(d);
    switch (d->type & 3) {
        case WD_TYPE_COMPRESSED:
            return REC_SUCCESS;
        case WD_TYPE_UNLOADABLE:
            return 1;
        default:
            d->hasWordTrie = loaded(d->images[WD_WORD_NODES]) ? 1 : 0;
            d->hasDeletedTrie = loaded(d->images[WD_DELETED_NODES]) ? 1 : 0;
            return REC_SUCCESS;
    }
}

// Releases the module, the images and the header but keeps the record, its name and its place in
// the chain, so the files can be opened again into the same record.
int32_t CloseDictFiles(WDDictionary* d) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t status = REC_SUCCESS;
    if (d->header != nullptr && (d->type & 3) == WD_TYPE_UNLOADABLE) {
        status = 1;
    }
    unbindModule(d);
    dropTrieImages(d);
    if (d->header != nullptr) {
        MMFSDrop(d->header);
        d->header = nullptr;
    }
    return status;
}

// Unlinking comes first so that the chain no longer leads to a record without its files. With the
// head pointer cleared, a later destroy does not touch the chain again.
int32_t WDCloseDictionary(WDDictionary* d) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    unlink(d);
    d->chainHead = nullptr;
    return CloseDictFiles(d);
}

int32_t WDWriteDictionary(WDDictionary* d, const char* folder) {
    if (d == nullptr || folder == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // One pair: the word image and the deleted image of the same kind.
    const auto savePair = [&](int word, int deleted) {
        // Stays an error if neither image of the kind is loaded. When just the deleted image is
        // there, its result stands for the pair.
        int32_t status = REC_FILE_ERROR;
        if (loaded(d->images[word])) {
            status = MMFSave(folder, kImageNames[word], &d->images[word]);
        }
        if (d->hasDeletedTrie != 0 && loaded(d->images[deleted])) {
            const int32_t deletedStatus =
                MMFSave(folder, kImageNames[deleted], &d->images[deleted]);
            if (!loaded(d->images[word])) {
                status = deletedStatus;
            }
        }
        return status;
    };
    // Both kinds are attempted before either result is examined, and a failure of the links is
    // reported ahead of one of the nodes.
    const int32_t links = savePair(WD_WORD_LINKS, WD_DELETED_LINKS);
    const int32_t nodes = savePair(WD_WORD_NODES, WD_DELETED_NODES);
    if (links != REC_SUCCESS) {
        return links;
    }
    if (nodes != REC_SUCCESS) {
        return nodes;
    }
    // Written after the images have been saved, in the layout that takeHeader reads. The file is
    // replaced atomically, so a reader sees the old header or the new one and not a part.
    uint8_t header[kHeaderSize];
    const uint32_t words[3] = {d->type, d->wordRoot, d->deletedRoot};
    std::memcpy(header, words, sizeof header);
    try {
        zoq::platform::writeFileAtomically(std::filesystem::path(folder) / kHeaderName,
                                           std::span<const uint8_t>(header, sizeof header));
    } catch (const std::exception&) {
        return REC_FILE_ERROR;
    }
    return REC_SUCCESS;
}

// With a name, checks that the shared object of that name is this very record. Without one,
// reloads the files from the folder the dictionary was opened from, which discards changes not yet
// written.
int32_t WDGetDictionaryElements(WDDictionary* d, const char* name) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (name != nullptr && *name != '\0') {
        void* shared = nullptr;
        const std::string sharedName = std::string("\\sharemem\\T\\") + name;
        if (MemGetShObj(&shared, sharedName.c_str()) != REC_SUCCESS || shared != d) {
            return REC_INVALID_ARGUMENT;
        }
        return REC_SUCCESS;
    }
    // Copied because OpenDictFiles writes to d->name, clearing it on failure and printing the
    // folder into it on success; passing the field itself would overlap source and target.
    const std::string folder = d->name;
    CloseDictFiles(d);
    if (int32_t status = OpenDictFiles(folder.c_str(), d); status != REC_SUCCESS) {
        return status;
    }
    return WDLoadFileDictionary(d);
}

int32_t WDGetModifications(WDDictionary* d, uint32_t* count) {
    if (d == nullptr || count == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *count = d->modifications;
    return REC_SUCCESS;
}

int32_t WDPrintDictionary(WDDictionary* d, FILE* stream) {
    if (d == nullptr || stream == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    printWords(d, stream);
    return REC_SUCCESS;
}

// Each definition is a key character, a space and the key's aliases, as in "a xy". The result maps
// keys to aliases and, for lookups, each alias back to its keys. Everything is checked and built
// before the record is changed, so a failure leaves the earlier maps in use.
int32_t WDBuildCharAliasMaps(WDDictionary* d, const char* const* definitions, uint32_t count) {
    if (d == nullptr || (definitions == nullptr && count > 0) || count > 256) {
        return REC_INVALID_ARGUMENT;
    }
    std::string keys;
    std::vector<std::string> aliasesOfKey;
    for (uint32_t i = 0; i < count; ++i) {
        const char* def = definitions[i];
        if (def == nullptr || def[0] == '\0' || def[1] != ' ' ||
            keys.find(def[0]) != std::string::npos) {
            return REC_INVALID_ARGUMENT;
        }
        keys += def[0];
        aliasesOfKey.emplace_back(def + 2);
    }
    std::string aliasChars;
    std::vector<std::string> keysOfAlias;
    for (size_t i = 0; i < keys.size(); ++i) {
        for (const char a : aliasesOfKey[i]) {
            // A character cannot be both key and alias, whichever definition comes first; this is
            // why all keys are gathered before the aliases are examined.
            if (keys.find(a) != std::string::npos) {
                return REC_INVALID_ARGUMENT;
            }
            // Inverts the table. From "a xy" and "b y" the alias characters are "xy", with keys
            // "a" for x and "ab" for y.
            const size_t at = aliasChars.find(a);
            if (at == std::string::npos) {
                aliasChars += a;
                keysOfAlias.emplace_back(1, keys[i]);
            } else if (keysOfAlias[at].find(keys[i]) == std::string::npos) {
                keysOfAlias[at] += keys[i];
            }
        }
    }
    // One block: the two pointer tables, then every string with its zero.
    size_t bytes =
        (keys.size() + aliasChars.size()) * sizeof(char*) + keys.size() + aliasChars.size() + 2;
    for (const auto& s : aliasesOfKey) {
        bytes += s.size() + 1;
    }
    for (const auto& s : keysOfAlias) {
        bytes += s.size() + 1;
    }
    auto* block = static_cast<char*>(std::calloc(1, bytes));
    if (block == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // The pointer tables come first so that they get the alignment of the allocation; the text
    // after them needs none.
    auto** keyAliases = reinterpret_cast<char**>(block);
    auto** aliasCharKeys = keyAliases + keys.size();
    char* text = reinterpret_cast<char*>(aliasCharKeys + aliasChars.size());
    const auto place = [&text](const std::string& s) {
        char* at = text;
        std::memcpy(at, s.c_str(), s.size() + 1);
        text += s.size() + 1;
        return at;
    };
    char* keyText = place(keys);
    char* aliasText = place(aliasChars);
    for (size_t i = 0; i < keys.size(); ++i) {
        keyAliases[i] = place(aliasesOfKey[i]);
    }
    for (size_t i = 0; i < aliasChars.size(); ++i) {
        aliasCharKeys[i] = place(keysOfAlias[i]);
    }
    // The earlier maps point into the earlier block, so all five fields are replaced together. The
    // single block is what WDDestroyDictionary frees.
    std::free(d->aliasBlock);
    d->aliasBlock = block;
    d->aliasKeys = keyText;
    d->aliasChars = aliasText;
    d->keyAliases = keyAliases;
    d->aliasCharKeys = aliasCharKeys;
    return REC_SUCCESS;
}
