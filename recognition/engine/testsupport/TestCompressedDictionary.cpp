/*
 * Builds a trie from a fixed word list and answers three exported queries. Decode copies one
 * numbered node into the caller's record, and the child numbers it returns are the request numbers
 * for the next step down, starting from node 0. Partial and Lookup compare text with the word list
 * itself and do not use the trie. The trie is built on the first Decode call that needs it and is
 * only read afterwards.
 */
#include "recognition/engine/testsupport/TestCompressedDictionary.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/engine/EngineRecords.h"

namespace {

struct Node {
    bool end = false;
    std::vector<std::pair<char, uint32_t>> children;
};

std::vector<std::string> words() {
#ifdef TEST_DCOMPR_WIDE
    std::vector<std::string> out;
    // With 120 words the characters run from 0x80 to 0xF7, so none is a zero byte that would end
    // the walk in buildNodes early.
    for (uint32_t i = 0; i < zoq::test::kTestWideRootChildren; ++i) {
        out.emplace_back(1, static_cast<char>(0x80 + i));
    }
    return out;
#else
    return {std::begin(zoq::test::kTestCompressedWords), std::end(zoq::test::kTestCompressedWords)};
#endif
}

// The words' trie, numbered breadth first.
std::vector<Node> buildNodes() {
    struct Building {
        bool end = false;
        std::vector<std::pair<char, size_t>> children;
    };
    std::vector<Building> tree(1);
    for (const std::string& word : words()) {
        size_t node = 0;
        for (const char* p = word.c_str(); *p != '\0'; ++p) {
            // Zero can stand for "no such child" because node 0 is the root, which is nobody's
            // child.
            size_t next = 0;
            for (const auto& [c, child] : tree[node].children) {
                if (c == *p) {
                    next = child;
                }
            }
            if (next == 0) {
                // Growing the tree can move its elements, so nodes are reached by index here and
                // no reference is held across this call.
                tree.emplace_back();
                next = tree.size() - 1;
                tree[node].children.emplace_back(*p, next);
            }
            node = next;
        }
        tree[node].end = true;
    }
    // Renumbers from insertion order to breadth-first order. In the default list "d" is inserted
    // as node 6, after all of "cat", "car" and "cart", but becomes number 2, right after "c".
    std::vector<size_t> order{0};
    std::vector<uint32_t> number(tree.size());
    for (size_t i = 0; i < order.size(); ++i) {
        number[order[i]] = static_cast<uint32_t>(i);
        for (const auto& child : tree[order[i]].children) {
            order.push_back(child.second);
        }
    }
    std::vector<Node> nodes(tree.size());
    for (size_t i = 0; i < tree.size(); ++i) {
        Node& n = nodes[number[i]];
        n.end = tree[i].end;
        for (const auto& [c, child] : tree[i].children) {
            n.children.emplace_back(c, number[child]);
        }
    }
    return nodes;
}

const std::vector<Node>& nodes() {
    static const std::vector<Node> built = buildNodes();
    return built;
}

void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Empty text is a prefix of every word but equals none. Text longer than a word does not match it:
// "carts" fails against "cart".
bool isPrefix(const std::string& text, bool whole) {
    for (const std::string& w : words()) {
        if (whole ? w == text : w.compare(0, text.size(), text) == 0) {
            return true;
        }
    }
    return false;
}

int32_t answerText(void* request, bool whole) {
    auto* r = static_cast<WDTextRequest*>(request);
    if (r == nullptr || r->size != sizeof(WDTextRequest) || r->text == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    r->result = isPrefix(std::string(r->text, r->length), whole) ? 1 : 0;
    return REC_SUCCESS;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t Decode(void*, void* request,
                                                                 ComponentEntry*) {
    auto* r = static_cast<WDDecodeRequest*>(request);
    if (r == nullptr || r->size != sizeof(WDDecodeRequest) || r->number >= nodes().size()) {
        return REC_INVALID_ARGUMENT;
    }
    const Node& node = nodes()[r->number];
    // Clearing first leaves unused entries, and bytes 1 to 3 of each used entry, at zero.
    std::memset(r->node, 0, sizeof r->node);
    put32(r->node + WD_DECODED_COUNT_OFFSET, static_cast<uint32_t>(node.children.size()));
    put32(r->node + WD_DECODED_END_OFFSET, node.end ? 1 : 0);
    // The count tells the truth; the entries stop where the node ends.
    const size_t room = std::min<size_t>(node.children.size(), WD_DECODED_MAX_CHILDREN);
    for (size_t k = 0; k < room; ++k) {
        uint8_t* entry = r->node + WD_DECODED_CHILDREN_OFFSET + 8 * k;
        entry[0] = static_cast<uint8_t>(node.children[k].first);
        put32(entry + 4, node.children[k].second);
    }
    return REC_SUCCESS;
}

extern "C" __attribute__((visibility("default"))) int32_t Partial(void*, void* request,
                                                                  ComponentEntry*) {
    return answerText(request, false);
}

extern "C" __attribute__((visibility("default"))) int32_t Lookup(void*, void* request,
                                                                 ComponentEntry*) {
    return answerText(request, true);
}
