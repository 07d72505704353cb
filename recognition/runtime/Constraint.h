#pragma once

// Character constraints: a list of words, a fixed-length character pattern or
// a set of symbols compiled into a trie of symbol nodes (patterns and symbol
// sets share child lists, making it a graph), then used to test symbol
// strings, to list the symbols that may come next, and to enumerate words.
// Every child list is sorted by kind, then code, without duplicates.

#include <cstdint>

#include "recognition/runtime/AnsTree.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

enum CCMode : uint32_t {
    CC_MODE_WORD_LIST = 1,
    CC_MODE_PATTERN = 2,
    CC_MODE_SYMBOL_SET = 0xFFFF,
};

// Match flags.
constexpr uint32_t CC_MATCH_PREFIX = 1;    // the beginning of an accepted string is accepted
constexpr uint32_t CC_MATCH_SEQUENCE = 2;  // sequences of accepted strings are accepted

// Pattern operators (kind 0); any other code of kind 0 stands for itself.
enum CCPatternOp : uint16_t {
    CC_OP_DIGIT = 1,
    CC_OP_LOWER = 2,
    CC_OP_UPPER = 3,
    CC_OP_DIGIT_LOWER = 4,
    CC_OP_DIGIT_UPPER = 5,
    CC_OP_ALNUM = 6,
    CC_OP_ANY_CHAR = 7,
    CC_OP_GROUP_OPEN = 8,
    CC_OP_GROUP_CLOSE = 9,
};

// Node flags.
constexpr uint32_t CC_NODE_NO_SYMBOL = 1;
constexpr uint32_t CC_NODE_ACCEPTS = 2;

constexpr int32_t CC_NO_NODE = -1;
// The deepest word CCTrieTraverse can hand to its routine.
constexpr uint32_t CC_TRAVERSE_DEPTH = 1024;

struct CCNode {
    int32_t child;    // first node of the child list, or CC_NO_NODE
    int32_t sibling;  // next node of the same child list, or CC_NO_NODE
    uint32_t flags;
    RecSymbol symbol;
};
static_assert(sizeof(CCNode) == 16);

// Bytes of the header as it is sized and reported; the heap handle is
// pointer-sized in memory.
constexpr uint32_t CC_HEADER_BYTES = 28;

// One block in a heap of its own: the header, then `capacity` nodes. Node 0 is
// the root and carries no symbol.
struct CCConstraint {
    uint32_t lead;  // always 0; its meaning belongs to the callers
    uint32_t mode;  // CCMode
    uint32_t flags;
    uint32_t size;  // CC_HEADER_BYTES + 16 x capacity
    MemHeap* heap;
    uint32_t used;
    uint32_t capacity;
    CCNode nodes[1];
};

// A symbol that may come next and the node that carries it. As a context, the
// node is where the next search begins.
struct CCNextPossibility {
    RecSymbol symbol;
    uint32_t node;
};

// Called for every accepted word; a nonzero result stops the walk.
typedef int32_t (*CCTraverseFn)(const RecSymbol* path, uint32_t length, void* argument);

REC_API int32_t CCConstraintCompile(uint32_t mode, uint32_t flags, uint32_t symbolCount,
                                    const RecSymbol* symbols, CCConstraint** constraint);
REC_API int32_t CCConstraintRelease(CCConstraint* constraint);
REC_API int32_t CCConstraintModeSet(CCConstraint* constraint, uint32_t flags);
// metrics: size in bytes, the leading word, mode, flags.
REC_API int32_t CCConstraintMetricsGet(const CCConstraint* constraint, uint32_t* metrics);
// 1 accepted, 0 rejected, 8 out of memory, 87 bad arguments.
REC_API int32_t CCConstraintSymbolStringTest(const CCConstraint* constraint, uint32_t symbolCount,
                                             const RecSymbol* symbols);
// Makes in `heap` a directory (MemTravGenericDir) of CCNextPossibility tokens
// sorted by kind, code and node.
REC_API int32_t CCFastAccessToNextPossibilities(MemHeap* heap, const CCConstraint* constraint,
                                                const CCNextPossibility* context,
                                                MemDirectory** result);
REC_API int32_t CCCompareSymToConstraintContext(const RecSymbol* symbol,
                                                const CCNextPossibility* record);
REC_API int32_t CCConstraintContextSymbol(const RecSymbol* source, RecSymbol* destination);
REC_API int32_t CCTrieTraverse(const CCConstraint* constraint, CCTraverseFn routine,
                               void* argument);
