#pragma once

#include <QByteArray>
#include <optional>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/Scribble.h"

// The ink of a copy as the suite's programs exchange it: one format-11 ink
// file holding one page, under the clipboard format "QVCF_Scribbles".
namespace clipslate {

inline constexpr const char* kScribblesFormat = "QVCF_Scribbles";

// One page of `size` with deep copies of the scribbles; throws the ink
// library's exceptions when the writer fails.
QByteArray EncodeScribbles(const Lumora::InkArray<Lumora::Scribble>& scribbles,
                           const Lumora::PageSize& size);

// The scribbles of the stream's first page, or nothing when the bytes are not
// an ink file with a page. The bytes come from other programs: every reader
// failure is an answer, never an exception.
std::optional<Lumora::InkArray<Lumora::Scribble>> DecodeScribbles(const QByteArray& bytes);

}  // namespace clipslate
