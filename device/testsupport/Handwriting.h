#pragma once

#include <cstdint>
#include <vector>

namespace kxtest {

// Pages of plausible handwriting made from a seed, as one upload file's bytes
// in the notepad's format 3 (millisecond times): the page setup of a letter
// page and the page table, then per page its page event and lines of words, each word a few pen
// strokes of loops and runs in small steps. The same arguments give the same
// bytes on every machine.
struct Handwriting {
    std::uint32_t seed = 1;
    // The page numbers written are firstPage .. firstPage + pages - 1.
    std::int32_t firstPage = 1;
    std::int32_t pages = 2;
    // Seconds since 1970 of the first stroke; each stroke is a second later.
    std::int64_t startSeconds = 1'700'000'000;
};

std::vector<std::uint8_t> generateHandwriting(const Handwriting& what);

// `uploads` uploads of `pages` pages each, as a notepad written on for a while
// holds them: upload n from seed + n, its pages numbered on from the last
// upload's, written a day later.
std::vector<std::vector<std::uint8_t>> handwritingUploads(std::uint32_t seed, std::int32_t pages,
                                                          std::int32_t uploads);

}  // namespace kxtest
