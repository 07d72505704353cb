#pragma once

// A small compressed-dictionary module for tests, built as "libvqwrdc.so". It
// serves the fixed words below through the three entries a dictionary binds:
//
//   "Decode"  (null, WDDecodeRequest*, table): fills the decoded node for
//             request->number: child count (32-bit at byte 16), end-of-word
//             flag (32-bit at byte 20), from byte 424 one 8-byte entry per
//             child (character at byte 0, node number as 32-bit at byte 4).
//             Node 0 is the root; an unknown number gives 87.
//   "Partial" (null, WDTextRequest*, table): result 1 when a word starts with
//             the request's text (length bytes), else 0.
//   "Lookup"  (null, WDTextRequest*, table): result 1 when the text is a word.
//
// Every entry answers 0, or 87 for a request of the wrong size. Node numbers
// are given in breadth-first order, children in the order of the list.
//
// Built a second time as "libvqwrdc_wide.so", it serves instead the
// kTestWideRootChildren one-character words 0x80, 0x81 ...: the root's count
// says so, but only the first 100 children fit in the decoded node.

#include <cstdint>

namespace zoq::test {

inline constexpr const char* kTestCompressedWords[] = {"cat", "car", "cart", "dog", "do"};
inline constexpr uint32_t kTestWideRootChildren = 120;

}  // namespace zoq::test
