/*
 * Runs the controller with the real clustering component in place and a double only for the
 * search. The fixture's SetUp redirects the cluster spec to that component before start() is
 * called; a test then adds a written page stroke by stroke, completes it and reads the finished
 * answers, or sends training symbols through the controller's entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "recognition/cluster/tests/ClusterFixture.h"
#include "recognition/controller/ControllerObjects.h"
#include "recognition/controller/tests/ControllerFixture.h"
#include "recognition/runtime/AnsTree.h"

namespace zoq::rec::test {
namespace {

// Takes the text of the first arc of each finished answer, in answer order, so each answer must
// have at least one arc.
std::vector<std::string> finishedTexts(void* instance) {
    const auto* in = static_cast<braska::InstanceObject*>(instance);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < in->finished.answers.count; ++i) {
        const auto* answer = static_cast<const SegAnswer*>(in->finished.answers.items[i]);
        texts.emplace_back(answer->arcs[0].answer->text);
    }
    return texts;
}

// The controller with the real clustering component and the search double.
class ControllerWithVeldra : public ControllerFixture {
protected:
    // The base SetUp comes first, as it provides the specs changed here; the tests call start()
    // only afterwards.
    void SetUp() override {
        ControllerFixture::SetUp();
        spec("cluster")->module = VELDRA_MODULE;
        // The clustering component takes its model folder from here.
        component("controller", "BRASKA.dll").dataDir = temp_.path().string();
    }
    // Two words of three letters on each of two lines.
    void writePage() {
        // Letters are 30 wide at a step of 40, leaving gaps of 10 inside a word. A word spans 110
        // and the next starts at 210, a gap of 100. Lines are 120 apart and 40 high, so 80 units
        // stay blank between them.
        for (int32_t line = 0; line < 2; ++line) {
            for (int32_t word = 0; word < 2; ++word) {
                for (int32_t k = 0; k < 3; ++k) {
                    std::vector<int32_t> xy;
                    for (auto [x, y] :
                         cluster::test::zigzag(word * 210 + k * 40, 1000 - line * 120, 30, 40)) {
                        xy.push_back(x);
                        xy.push_back(y);
                    }
                    TestStroke& stroke = strokes_.emplace_back(std::move(xy));
                    // The front end hands in each stroke's box.
                    stroke.datum.minX = stroke.datum.maxX = stroke.points[0];
                    stroke.datum.minY = stroke.datum.maxY = stroke.points[1];
                    for (size_t i = 0; i < stroke.points.size(); i += 2) {
                        stroke.datum.minX = std::min(stroke.datum.minX, stroke.points[i]);
                        stroke.datum.maxX = std::max(stroke.datum.maxX, stroke.points[i]);
                        stroke.datum.minY = std::min(stroke.datum.minY, stroke.points[i + 1]);
                        stroke.datum.maxY = std::max(stroke.datum.maxY, stroke.points[i + 1]);
                    }
                }
            }
        }
        for (TestStroke& stroke : strokes_) {
            // A failed assertion leaves only writePage(); the calling test still goes on.
            ASSERT_EQ(add(stroke), REC_SUCCESS);
        }
    }

    // A deque keeps each stroke at its address while more are added, and as a member it outlasts
    // writePage(), so the strokes still exist when the page is completed.
    std::deque<TestStroke> strokes_;
};

TEST_F(ControllerWithVeldra, ATwoLinePageGivesItsWordsWithOneLineFeed) {
    start();
    writePage();
    ASSERT_EQ(completeAll(), REC_SUCCESS);
    // 2 lines of 2 words with 3 letters each make 12 strokes. The line feed is an answer of its
    // own between the lines, with none after the last.
    EXPECT_EQ(search_->datums, 12);
    EXPECT_EQ(finishedTexts(instance_), (std::vector<std::string>{"w", "w", "\n", "w", "w"}));
}

TEST_F(ControllerWithVeldra, TrainingDataReachesTheClusteringComponent) {
    start();
    std::vector<RecSymbol> symbols = {{SYM_KIND_CHAR, 'o'},
                                      {SYM_KIND_CHAR, 'k'},
                                      {SYM_KIND_CONTROL, SYM_CODE_SPACE},
                                      {SYM_KIND_CHAR, 'n'}};
    RETrainDataRequest request{sizeof(RETrainDataRequest), static_cast<uint32_t>(symbols.size()),
                               symbols.data(), 0};
    // Only the status is checked here; BatchTest.cpp compares the reference text made from such
    // symbols.
    EXPECT_EQ(RETrainDataSet(instance_, &request), REC_SUCCESS);
}

}  // namespace
}  // namespace zoq::rec::test
