/*
 * Builds ink data in memory for the file tests and moves it through a writer and back. A test
 * makes strokes with strokeAt, turns a page set into bytes with write, and either compares those
 * bytes with bytesOf or passes them to read. No state is kept between calls.
 */
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>

#include "lumcore/attributes/AttributeMarshaller.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/files/WriterBase.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace Lumora::test {

// Taking int lets one list mix 0xFF with 'a'; each value is cut to a single byte.
inline std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

inline Stroke strokeAt(std::int64_t time, float x, float y, int points = 3) {
    InkArray<Point> list;
    // With the default three points, a start of (3, 4) gives (3, 4), (3.1, 4.2) and (3.2, 4.4).
    for (int i = 0; i < points; ++i) {
        list.add(Point(x + 0.1f * static_cast<float>(i), y + 0.2f * static_cast<float>(i)));
    }
    return Stroke(time, list);
}

// Writer appears in no parameter, so callers must name it, as in write<WriterV10>(set).
template <class Writer>
std::string write(const PageSet& pageSet, AttributeMarshaller* marshaller = nullptr) {
    std::stringstream out;
    Writer writer(out, nullptr);
    writer.writePageSet(pageSet, marshaller);
    return out.str();
}

// Files written without a marshaller carry no tag, which only the trivial
// demarshaller accepts.
inline PageSet read(const std::string& bytes, AttributeDemarshaller* demarshaller = nullptr) {
    std::istringstream in(bytes);
    Reader reader(in, nullptr);
    TrivialDemarshaller trivial;
    return reader.readPageSet(demarshaller ? demarshaller : &trivial);
}

}  // namespace Lumora::test
