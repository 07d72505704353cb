#pragma once

#include <QByteArray>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumcore/model/PageSet.h"

// The page formats the views exchange through the clipboard and drag and
// drop. Their bytes come from other programs: readers check every length
// against the block before they trust it.
namespace PageClipboard {

inline constexpr const char* kPageSetFormat = "QVCF_PageSet";
inline constexpr const char* kPadInfoFormat = "QVCF_PadInfo";

// Where dragged pages stand in their pad: its name and each page's index in
// the pad file.
struct PadInfo {
    std::string padName;
    std::vector<std::int32_t> pageIndexes;
};

// A block that is not what its format says.
class BadData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a "QVCF_PadInfo" block: a name longer than the block or not encoded
// as text, a count larger than the bytes left or a negative index throw
// BadData.
PadInfo ReadPadInfo(const QByteArray& block);
// Writes a "QVCF_PadInfo" block; a name whose encoding is longer than 65535
// bytes throws the ink library's IOException.
QByteArray WritePadInfo(const PadInfo& info);

// Reads a "QVCF_PageSet" block (a whole ink file); a damaged one throws an
// ink-library exception.
Lumora::PageSet ReadPageSet(const QByteArray& block);

}  // namespace PageClipboard
