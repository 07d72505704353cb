#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zoq::test {

// A minimal reader of the big-endian TIFF the writer produces, to check the
// exact layout.
std::uint32_t bigEndian(const std::string& bytes, std::size_t offset, int size);

struct TiffEntry {
    int type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // as stored in the value field
};

struct TiffIfd {
    std::uint32_t offset = 0;
    std::vector<int> tags;  // in file order
    std::map<int, TiffEntry> entries;
    std::uint32_t next = 0;
};

std::vector<TiffIfd> readIfds(const std::string& file);

// The strips of every page decoded by libtiff, or an empty list when the
// tests were built without it. Fails the test on a libtiff error.
bool haveLibtiff();
std::vector<std::string> decodeStrips(const std::string& file);

}  // namespace zoq::test
