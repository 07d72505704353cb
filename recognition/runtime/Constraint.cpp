/*
 * Compiles word lists, character patterns and symbol sets into one flat array of nodes linked by
 * index, then answers queries by walking those links. Compiling sizes a block from the input, lets
 * a builder for the mode add nodes through one sorted insert, and copies the result into a smaller
 * block when nodes are left over. String tests, next-symbol lookups and word enumeration read the
 * finished nodes, starting at node 0 unless a lookup is given a context. Each constraint lives in
 * a heap of its own, so releasing it destroys that heap.
 */
#include "recognition/runtime/Constraint.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The slack the heap of a constraint keeps beyond its one block.
constexpr uint32_t kHeapSlack = 170 - CC_HEADER_BYTES;
// No capacity whose block size would not fit a 32-bit size word.
constexpr uint32_t kMaxCapacity = (UINT32_MAX - 4096) / sizeof(CCNode);

// Uses the offset of the node array because the struct already declares one node, which sizeof
// would count twice. With 8-byte pointers the nodes start at byte 32, so 5 nodes need 32 + 80 =
// 112 bytes. The 32-bit result holds for capacities up to kMaxCapacity, which makeConstraint
// checks first.
constexpr uint32_t blockBytes(uint32_t capacity) {
    return static_cast<uint32_t>(offsetof(CCConstraint, nodes) + sizeof(CCNode) * capacity);
}

// The order behind every child list. Inserts and the searches that stop early must share it, or a
// symbol present in a list could be missed.
int compareSymbols(RecSymbol a, RecSymbol b) {
    if (a.kind != b.kind) {
        return a.kind < b.kind ? -1 : 1;
    }
    if (a.code != b.code) {
        return a.code < b.code ? -1 : 1;
    }
    return 0;
}

// A negative index fails before the cast, so CC_NO_NODE ends a walk just as an index past the
// nodes in use does.
bool validNode(const CCConstraint* c, int32_t index) {
    return index >= 0 && static_cast<uint32_t>(index) < c->used &&
           static_cast<uint32_t>(index) < c->capacity;
}

// Sets up a block with only the root in use; the caller fills in mode and flags. *out is written
// only on success.
int32_t makeConstraint(uint32_t capacity, CCConstraint** out) {
    if (capacity == 0 || capacity > kMaxCapacity) {
        return REC_OUT_OF_MEMORY;
    }
    MemHeap* heap = nullptr;
    const int32_t status = MemCreateHeap(&heap, blockBytes(capacity) + kHeapSlack);
    if (status != REC_SUCCESS) {
        return status;
    }
    auto* c = static_cast<CCConstraint*>(MemSubAlloc(heap, blockBytes(capacity)));
    if (c == nullptr) {
        MemDestroyHeap(heap);
        return REC_OUT_OF_MEMORY;
    }
    // Counts the fixed 28-byte header instead of the real node offset, so the reported size does
    // not depend on the pointer width: 5 nodes give 28 + 80 = 108.
    c->size = CC_HEADER_BYTES + static_cast<uint32_t>(sizeof(CCNode)) * capacity;
    c->heap = heap;
    c->used = 1;
    c->capacity = capacity;
    c->nodes[0] = CCNode{CC_NO_NODE, CC_NO_NODE, CC_NODE_NO_SYMBOL, {}};
    *out = c;
    return REC_SUCCESS;
}

// Puts a node carrying `symbol` into the sorted list that starts at *head and
// returns its index, or the index of the node already carrying it.
int32_t addToList(CCConstraint* c, int32_t* head, RecSymbol symbol, uint32_t flags) {
    // `link` points at the index to change, either *head or a node's sibling field, so inserting
    // at the front, middle or end is the same step. It may point into the node array, which holds
    // because the block does not move while nodes are added. Adding b to the list a, c stops at
    // a's sibling field: b takes over the link to c, then a links to b.
    int32_t* link = head;
    while (*link != CC_NO_NODE) {
        const int cmp = compareSymbols(c->nodes[*link].symbol, symbol);
        if (cmp == 0) {
            // A repeated symbol costs no node, even in a full block; merging the flags keeps marks
            // set earlier.
            c->nodes[*link].flags |= flags;
            return *link;
        }
        if (cmp > 0) {
            break;
        }
        link = &c->nodes[*link].sibling;
    }
    if (c->used >= c->capacity) {
        return CC_NO_NODE;  // the capacity counts every node a compile can make
    }
    const auto index = static_cast<int32_t>(c->used++);
    c->nodes[index] = CCNode{CC_NO_NODE, *link, flags, symbol};
    *link = index;
    return index;
}

// The node of the list under `parent` that carries `symbol`, if any.
int32_t findChild(const CCConstraint* c, int32_t parent, RecSymbol symbol) {
    for (int32_t n = c->nodes[parent].child; validNode(c, n); n = c->nodes[n].sibling) {
        const int cmp = compareSymbols(c->nodes[n].symbol, symbol);
        if (cmp == 0) {
            return n;
        }
        if (cmp > 0) {
            break;
        }
    }
    return CC_NO_NODE;
}

// Shrinks the block to the nodes in use.
int32_t compact(CCConstraint** c) {
    // Links are indexes, not pointers, so the nodes can be copied as they are. If the second block
    // cannot be had, *c is still the old one and the caller must release it. The words AB and AC
    // are 6 symbols with their end marks, so capacity 7, but use 4 nodes: the size drops from 140
    // to 92.
    CCConstraint* old = *c;
    if (old->used >= old->capacity) {
        return REC_SUCCESS;
    }
    CCConstraint* fresh = nullptr;
    const int32_t status = makeConstraint(old->used, &fresh);
    if (status != REC_SUCCESS) {
        return status;
    }
    fresh->lead = old->lead;
    fresh->mode = old->mode;
    fresh->flags = old->flags;
    fresh->used = old->used;
    std::memcpy(fresh->nodes, old->nodes, sizeof(CCNode) * old->used);
    CCConstraintRelease(old);
    *c = fresh;
    return REC_SUCCESS;
}

bool isWordEnd(RecSymbol s) {
    return s.kind == 0 && s.code == 0;
}

int32_t compileWordList(CCConstraint* c, uint32_t count, const RecSymbol* symbols) {
    int32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (isWordEnd(symbols[i])) {
            // The end mark takes no node of its own; it flags the node where the word stopped. A
            // mark with no symbols before it flags the root, so the empty word is accepted.
            c->nodes[at].flags |= CC_NODE_ACCEPTS;
            at = 0;
            continue;
        }
        at = addToList(c, &c->nodes[at].child, symbols[i], 0);
        if (at == CC_NO_NODE) {
            return REC_OUT_OF_MEMORY;
        }
    }
    return REC_SUCCESS;
}

// The characters an operator of class 1 to 7 stands for.
std::vector<uint16_t> classMembers(uint16_t op) {
    std::vector<uint16_t> codes;
    const auto range = [&](unsigned char first, unsigned char last) {
        for (int ch = first; ch <= last; ++ch) {
            codes.push_back(static_cast<uint16_t>(ch));
        }
    };
    const bool digits = op == CC_OP_DIGIT || op == CC_OP_DIGIT_LOWER || op == CC_OP_DIGIT_UPPER ||
                        op == CC_OP_ALNUM;
    const bool lower = op == CC_OP_LOWER || op == CC_OP_DIGIT_LOWER || op == CC_OP_ALNUM;
    const bool upper = op == CC_OP_UPPER || op == CC_OP_DIGIT_UPPER || op == CC_OP_ALNUM;
    if (op == CC_OP_ANY_CHAR) {
        // The counter must be wider than 8 bits, or it would wrap from 255 to 0 and never reach
        // 256.
        for (uint16_t ch = 0; ch < 256; ++ch) {
            codes.push_back(ch);
        }
        return codes;
    }
    if (digits) {
        range('0', '9');
    }
    if (upper) {
        range('A', 'Z');
    }
    if (lower) {
        range('a', 'z');
    }
    return codes;
}

bool isClass(RecSymbol s) {
    return s.kind == 0 && s.code >= CC_OP_DIGIT && s.code <= CC_OP_ANY_CHAR;
}
bool isGroupMark(RecSymbol s) {
    return s.kind == 0 && (s.code == CC_OP_GROUP_OPEN || s.code == CC_OP_GROUP_CLOSE);
}

// Checks the groups and counts the nodes the pattern needs (root included).
int32_t patternCapacity(uint32_t count, const RecSymbol* symbols, uint32_t* capacity) {
    // Indexed by operator code; slot 0 only pads the table. The sizes must agree with
    // classMembers, since they decide how many nodes compilePattern has room for.
    static constexpr std::array<uint32_t, 8> kClassSize{0, 10, 26, 26, 36, 36, 62, 256};
    // 64 bits keep the sum from wrapping before the limit check: 2^32 classes of 256 come to 2^40.
    uint64_t nodes = 1;
    bool inGroup = false;
    uint32_t groupSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const RecSymbol s = symbols[i];
        if (s.kind == 0 && s.code == CC_OP_GROUP_OPEN) {
            // Groups cannot nest, and each must be closed and hold at least one symbol.
            if (inGroup) {
                return REC_INVALID_ARGUMENT;
            }
            inGroup = true;
            groupSize = 0;
            continue;
        }
        if (s.kind == 0 && s.code == CC_OP_GROUP_CLOSE) {
            if (!inGroup || groupSize == 0) {
                return REC_INVALID_ARGUMENT;
            }
            inGroup = false;
            continue;
        }
        ++groupSize;
        // This is an upper bound, because symbols repeated within a group later share a node. A
        // group of digit and alphanumeric counts 10 + 62 = 72 but makes 62 nodes.
        nodes += isClass(s) ? kClassSize[s.code] : 1;
    }
    if (inGroup) {
        return REC_INVALID_ARGUMENT;
    }
    if (nodes > kMaxCapacity) {
        return REC_OUT_OF_MEMORY;
    }
    *capacity = static_cast<uint32_t>(nodes);
    return REC_SUCCESS;
}

// Builds one sibling list per position and makes it the child list of every node in the position
// before. The node count thus grows with the sum of the alternatives, not their product: two
// digits take 1 + 10 + 10 = 21 nodes instead of 111.
int32_t compilePattern(CCConstraint* c, uint32_t count, const RecSymbol* symbols) {
    std::vector<int32_t> previous{0};  // the nodes of the last finished position
    int32_t head = CC_NO_NODE;         // the list of the position being built
    const auto finishPosition = [&] {
        if (head == CC_NO_NODE) {
            return;
        }
        // The list must be complete by now: a later insert at the front would change `head`, and
        // the copies stored here would not follow.
        for (const int32_t n : previous) {
            c->nodes[n].child = head;
        }
        previous.clear();
        for (int32_t n = head; n != CC_NO_NODE; n = c->nodes[n].sibling) {
            previous.push_back(n);
        }
        head = CC_NO_NODE;
    };
    bool inGroup = false;
    for (uint32_t i = 0; i < count; ++i) {
        const RecSymbol s = symbols[i];
        if (isGroupMark(s)) {
            inGroup = s.code == CC_OP_GROUP_OPEN;
            if (inGroup) {
                finishPosition();
            }
            continue;
        }
        // Outside a group each symbol is a position of its own, so the one before is finished
        // first. Inside a group the symbols gather in one list, which the opening mark started
        // afresh.
        if (!inGroup) {
            finishPosition();
        }
        if (isClass(s)) {
            for (const uint16_t code : classMembers(s.code)) {
                if (addToList(c, &head, RecSymbol{SYM_KIND_CHAR, code}, 0) == CC_NO_NODE) {
                    return REC_OUT_OF_MEMORY;
                }
            }
        } else if (addToList(c, &head, s, 0) == CC_NO_NODE) {
            return REC_OUT_OF_MEMORY;
        }
    }
    // No later symbol finishes the last position. For an empty pattern `previous` still holds the
    // root, so the empty string is accepted.
    finishPosition();
    for (const int32_t n : previous) {
        c->nodes[n].flags |= CC_NODE_ACCEPTS;
    }
    return REC_SUCCESS;
}

int32_t compileSymbolSet(CCConstraint* c, uint32_t count, const RecSymbol* symbols) {
    c->nodes[0].flags |= CC_NODE_ACCEPTS;
    for (uint32_t i = 0; i < count; ++i) {
        if (addToList(c, &c->nodes[0].child, symbols[i], CC_NODE_ACCEPTS) == CC_NO_NODE) {
            return REC_OUT_OF_MEMORY;
        }
    }
    // Every member gets the root's own child list, so any member can follow any other, without
    // limit. This has to wait until all inserts are done, since a smaller symbol changes where the
    // list starts. The links now form cycles.
    for (int32_t n = c->nodes[0].child; n != CC_NO_NODE; n = c->nodes[n].sibling) {
        c->nodes[n].child = c->nodes[0].child;
    }
    return REC_SUCCESS;
}

// A symbol set ignores its stored flags, so CCConstraintModeSet does not change how it matches.
uint32_t matchFlags(const CCConstraint* c) {
    return c->mode == CC_MODE_SYMBOL_SET ? CC_MATCH_SEQUENCE : c->flags;
}

bool accepts(const CCConstraint* c, int32_t node) {
    return (c->nodes[node].flags & CC_NODE_ACCEPTS) != 0;
}

}  // namespace

int32_t CCConstraintCompile(uint32_t mode, uint32_t flags, uint32_t symbolCount,
                            const RecSymbol* symbols, CCConstraint** constraint) {
    if (constraint == nullptr || (symbolCount != 0 && symbols == nullptr)) {
        return REC_INVALID_ARGUMENT;
    }
    *constraint = nullptr;
    uint32_t capacity = 0;
    switch (mode) {
        case CC_MODE_WORD_LIST:
            // Without a closing end mark the last word would never be flagged as accepted.
            if (symbolCount == 0 || !isWordEnd(symbols[symbolCount - 1])) {
                return REC_INVALID_ARGUMENT;
            }
            capacity = symbolCount + 1;
            break;
        case CC_MODE_PATTERN:
            if (const int32_t status = patternCapacity(symbolCount, symbols, &capacity);
                status != REC_SUCCESS) {
                return status;
            }
            break;
        case CC_MODE_SYMBOL_SET:
            capacity = symbolCount + 1;
            break;
        default:
            return REC_INVALID_ARGUMENT;
    }
    // symbolCount + 1 wraps to 0 for the largest 32-bit count, which the test for 0 catches.
    if (capacity == 0 || capacity > kMaxCapacity) {
        return REC_OUT_OF_MEMORY;
    }
    CCConstraint* c = nullptr;
    int32_t status = makeConstraint(capacity, &c);
    if (status != REC_SUCCESS) {
        return status;
    }
    // Both must be set before compact, which carries them over to the new block.
    c->mode = mode;
    c->flags = flags;
    try {
        status = mode == CC_MODE_WORD_LIST ? compileWordList(c, symbolCount, symbols)
                 : mode == CC_MODE_PATTERN ? compilePattern(c, symbolCount, symbols)
                                           : compileSymbolSet(c, symbolCount, symbols);
    } catch (const std::bad_alloc&) {
        status = REC_OUT_OF_MEMORY;
    }
    if (status == REC_SUCCESS) {
        status = compact(&c);
    }
    if (status != REC_SUCCESS) {
        // `c` is valid whichever step failed, because compact replaces it only on success.
        CCConstraintRelease(c);
        return status;
    }
    *constraint = c;
    return REC_SUCCESS;
}

// The constraint lies inside the heap destroyed here, so no pointer to it may be used afterwards.
// Null counts as success.
int32_t CCConstraintRelease(CCConstraint* constraint) {
    if (constraint == nullptr) {
        return REC_SUCCESS;
    }
    if (constraint->heap == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return MemDestroyHeap(constraint->heap);
}

// Replaces the match flags, not the compile mode. The nodes do not depend on them, so the next
// test or lookup uses the new flags without compiling again.
int32_t CCConstraintModeSet(CCConstraint* constraint, uint32_t flags) {
    if (constraint == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    constraint->flags = flags;
    return REC_SUCCESS;
}

// `metrics` must have room for four words.
int32_t CCConstraintMetricsGet(const CCConstraint* constraint, uint32_t* metrics) {
    if (constraint == nullptr || metrics == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    metrics[0] = constraint->size;
    metrics[1] = constraint->lead;
    metrics[2] = constraint->mode;
    metrics[3] = constraint->flags;
    return REC_SUCCESS;
}

int32_t CCConstraintSymbolStringTest(const CCConstraint* constraint, uint32_t symbolCount,
                                     const RecSymbol* symbols) {
    if (constraint == nullptr || (symbolCount != 0 && symbols == nullptr) ||
        (constraint->mode != CC_MODE_WORD_LIST && constraint->mode != CC_MODE_PATTERN &&
         constraint->mode != CC_MODE_SYMBOL_SET) ||
        constraint->used == 0) {
        return REC_INVALID_ARGUMENT;
    }
    const CCConstraint* c = constraint;
    const uint32_t flags = matchFlags(c);
    try {
        // `active` holds every node the symbols so far can lead to, so all ways of splitting the
        // string are followed at once without backtracking.
        std::vector<int32_t> active{0};
        std::vector<int32_t> next;
        std::vector<bool> seen(c->used, false);
        const auto take = [&](int32_t node) {
            if (node != CC_NO_NODE && !seen[static_cast<size_t>(node)]) {
                seen[static_cast<size_t>(node)] = true;
                next.push_back(node);
            }
        };
        for (uint32_t i = 0; i < symbolCount; ++i) {
            next.clear();
            for (const int32_t node : active) {
                take(findChild(c, node, symbols[i]));
                // After an accepted string a new one may begin at the root. With the words a, ab
                // and b, reading b after a yields two nodes: the b under a and the b under the
                // root.
                if ((flags & CC_MATCH_SEQUENCE) != 0 && accepts(c, node)) {
                    take(findChild(c, 0, symbols[i]));
                }
            }
            if (next.empty()) {
                return 0;
            }
            // Clears only the marks just set instead of wiping the whole vector for each symbol.
            for (const int32_t node : next) {
                seen[static_cast<size_t>(node)] = false;
            }
            active.swap(next);
        }
        // Every symbol has found a node, and every node leads to an accepting one, so the string
        // begins an accepted string.
        if ((flags & CC_MATCH_PREFIX) != 0) {
            return 1;
        }
        return std::any_of(active.begin(), active.end(),
                           [&](int32_t node) { return accepts(c, node); })
                   ? 1
                   : 0;
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

int32_t CCFastAccessToNextPossibilities(MemHeap* heap, const CCConstraint* constraint,
                                        const CCNextPossibility* context, MemDirectory** result) {
    if (heap == nullptr || constraint == nullptr || result == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const CCConstraint* c = constraint;
    const int32_t at = context != nullptr ? static_cast<int32_t>(context->node) : 0;
    if ((context != nullptr && context->node > INT32_MAX) || !validNode(c, at)) {
        return REC_INVALID_ARGUMENT;
    }
    std::vector<CCNextPossibility> found;
    try {
        const auto listChildren = [&](int32_t parent) {
            for (int32_t n = c->nodes[parent].child; validNode(c, n); n = c->nodes[n].sibling) {
                found.push_back(CCNextPossibility{c->nodes[n].symbol, static_cast<uint32_t>(n)});
            }
        };
        listChildren(at);
        // An accepted string may be followed by a new one, so the root's list is added. Without a
        // context the root has just been listed.
        if (context != nullptr && accepts(c, at) &&
            (c->mode == CC_MODE_SYMBOL_SET || (c->flags & CC_MATCH_SEQUENCE) != 0)) {
            listChildren(0);
        }
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    const auto less = [](const CCNextPossibility& a, const CCNextPossibility& b) {
        const int cmp = compareSymbols(a.symbol, b.symbol);
        return cmp != 0 ? cmp < 0 : a.node < b.node;
    };
    std::sort(found.begin(), found.end(), less);
    // Entries are dropped only when symbol and node both agree, as happens in a symbol set, where
    // both lists are the same. With the words a, ab, b and sequences on, a context at node 1 (a)
    // gives a at node 1, b at node 2 and b at node 3; both b entries stay because they continue
    // from different nodes.
    found.erase(
        std::unique(found.begin(), found.end(),
                    [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); }),
        found.end());
    if (found.size() > UINT16_MAX) {
        return REC_OUT_OF_MEMORY;  // more than a directory can count
    }
    auto* dir =
        static_cast<MemDirectory*>(MemAllocToken(heap, MemTravGenericDir, sizeof(MemDirectory)));
    if (dir == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    for (const CCNextPossibility& entry : found) {
        auto* record = static_cast<CCNextPossibility*>(
            MemAllocToken(heap, nullptr, sizeof(CCNextPossibility)));
        // On failure the record at hand is freed on its own, then the directory with the records
        // already in it; *result is left untouched.
        if (record == nullptr ||
            MemInsStructInDir(heap, dir, dir->count, record, 8, 8) != REC_SUCCESS) {
            if (record != nullptr) {
                void* slot = record;
                MemFreeToken(&slot, &slot, nullptr);
            }
            MemFreeDirTree(dir);
            return REC_OUT_OF_MEMORY;
        }
        *record = entry;
    }
    *result = dir;
    return REC_SUCCESS;
}

// Negative, zero or positive in the order of the child lists. A null argument also gives 0, like
// equal symbols.
int32_t CCCompareSymToConstraintContext(const RecSymbol* symbol, const CCNextPossibility* record) {
    if (symbol == nullptr || record == nullptr) {
        return 0;
    }
    return compareSymbols(*symbol, record->symbol);
}

int32_t CCConstraintContextSymbol(const RecSymbol* source, RecSymbol* destination) {
    if (source == nullptr || destination == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *destination = *source;
    return REC_SUCCESS;
}

namespace {

// One path buffer serves the whole walk: a node writes at its own depth and later siblings
// overwrite it. A routine that wants to keep a word must copy it.
struct TraverseState {
    const CCConstraint* constraint;
    CCTraverseFn routine;
    void* argument;
    std::array<RecSymbol, CC_TRAVERSE_DEPTH> path;
};

// Visits `node` and its later siblings at `depth` symbols into the path.
int32_t traverseList(TraverseState& state, int32_t node, uint32_t depth) {
    const CCConstraint* c = state.constraint;
    for (; validNode(c, node); node = c->nodes[node].sibling) {
        uint32_t length = depth;
        if ((c->nodes[node].flags & CC_NODE_NO_SYMBOL) == 0) {
            // This also bounds the recursion. A word of 1025 symbols ends the walk with 8, after
            // earlier words have already been reported.
            if (length >= CC_TRAVERSE_DEPTH) {
                return REC_OUT_OF_MEMORY;
            }
            state.path[length++] = c->nodes[node].symbol;
        }
        // A node is reported before its children, and siblings follow in sorted order, so a, ab
        // and b arrive in that order. A nonzero result passes unchanged through all levels and
        // becomes the result of the walk.
        if (accepts(c, node)) {
            if (const int32_t stop = state.routine(state.path.data(), length, state.argument);
                stop != 0) {
                return stop;
            }
        }
        if (const int32_t status = traverseList(state, c->nodes[node].child, length);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

}  // namespace

// Takes word lists only: their links form a tree, while the cycles of a symbol set would be
// followed until the depth limit.
int32_t CCTrieTraverse(const CCConstraint* constraint, CCTraverseFn routine, void* argument) {
    if (constraint == nullptr || routine == nullptr || constraint->mode != CC_MODE_WORD_LIST ||
        constraint->used == 0) {
        return REC_INVALID_ARGUMENT;
    }
    auto state = std::make_unique<TraverseState>();
    state->constraint = constraint;
    state->routine = routine;
    state->argument = argument;
    // The root is visited alone: its sibling link is not followed.
    const CCConstraint* c = constraint;
    // An accepting root stands for the empty word, reported first with length 0.
    if (accepts(c, 0)) {
        if (const int32_t stop = routine(state->path.data(), 0, argument); stop != 0) {
            return stop;
        }
    }
    return traverseList(*state, c->nodes[0].child, 0);
}
