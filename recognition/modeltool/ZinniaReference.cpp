#include "recognition/modeltool/ZinniaReference.h"

#include <fcntl.h>
#include <unistd.h>
#include <zinnia.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace zoq::modeltool {

namespace {

// The candidates zinnia keeps per character when the lexicon reads them.
constexpr double MISSING_PENALTY = 1.0;
// The characters' coordinates are brought to a square of this side.
constexpr int CANVAS = 1000;
constexpr std::size_t CHARACTER_CODES = 256;

zinnia_trainer_t* asTrainer(void* p) {
    return static_cast<zinnia_trainer_t*>(p);
}
zinnia_recognizer_t* asRecognizer(void* p) {
    return static_cast<zinnia_recognizer_t*>(p);
}

// A character as zinnia reads it: its strokes within a square of the
// word's ink height, centred on the character.
struct ZinniaCharacter {
    zinnia_character_t* c = zinnia_character_new();
    ~ZinniaCharacter() { zinnia_character_destroy(c); }
    ZinniaCharacter(const ZinniaCharacter&) = delete;
    ZinniaCharacter& operator=(const ZinniaCharacter&) = delete;

    ZinniaCharacter(const CutCharacter& cut, int32_t top, int32_t height) {
        zinnia_character_set_width(c, CANVAS);
        zinnia_character_set_height(c, CANVAS);
        int32_t left = INT32_MAX;
        int32_t right = INT32_MIN;
        for (const auto& stroke : cut.strokes) {
            for (const InkPoint& p : stroke) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
            }
        }
        const double side = std::max(1, height);
        const double origin = (double(left) + double(right)) / 2.0 - side / 2.0;
        for (std::size_t s = 0; s < cut.strokes.size(); ++s) {
            for (const InkPoint& p : cut.strokes[s]) {
                const auto x = static_cast<int>(std::lround((p.x - origin) / side * CANVAS));
                const auto y = static_cast<int>(std::lround((p.y - top) / side * CANVAS));
                zinnia_character_add(c, s, x, y);
            }
        }
    }
};

// A character's class name: its code in hex after "c". zinnia's text model
// cannot take some characters (':' parts its fields) as names.
std::string label(char c) {
    char text[8];
    std::snprintf(text, sizeof text, "c%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    return text;
}

std::optional<char> labelCharacter(const char* label) {
    if (label == nullptr || label[0] != 'c') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long code = std::strtoul(label + 1, &end, 16);
    if (end == label + 1 || *end != '\0' || code > 0xFF) {
        return std::nullopt;
    }
    return static_cast<char>(code);
}

void inkHeight(const Ink& ink, int32_t* top, int32_t* height) {
    int32_t lo = INT32_MAX;
    int32_t hi = INT32_MIN;
    for (const InkStroke& s : ink.strokes) {
        for (const InkPoint& p : s.points) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    }
    *top = lo == INT32_MAX ? 0 : lo;
    *height = lo == INT32_MAX ? 1 : std::max(1, hi - lo);
}

}  // namespace

std::vector<CutCharacter> cutCharacters(const Ink& ink) {
    std::vector<CutCharacter> out;
    std::vector<int> slot(ink.text.size(), -1);
    for (std::size_t c = 0; c < ink.text.size(); ++c) {
        if (ink.text[c] != ' ' && ink.text[c] != '\n') {
            slot[c] = static_cast<int>(out.size());
            out.push_back({ink.text[c], {}});
        }
    }
    for (const InkStroke& stroke : ink.strokes) {
        uint32_t current = UINT32_MAX;
        for (const InkPoint& p : stroke.points) {
            if (p.charIndex >= slot.size() || slot[p.charIndex] < 0) {
                continue;
            }
            auto& strokes = out[static_cast<std::size_t>(slot[p.charIndex])].strokes;
            if (p.charIndex != current) {
                strokes.emplace_back();
                current = p.charIndex;
            }
            strokes.back().push_back(p);
        }
    }
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const CutCharacter& c) { return c.strokes.empty(); }),
              out.end());
    return out;
}

ZinniaReference::ZinniaReference()
    : trainer_(zinnia_trainer_new()),
      recognizer_(zinnia_recognizer_new()),
      perCharacter_(CHARACTER_CODES, 0) {}

ZinniaReference::~ZinniaReference() {
    zinnia_recognizer_destroy(asRecognizer(recognizer_));
    zinnia_trainer_destroy(asTrainer(trainer_));
}

void ZinniaReference::addTrainingWord(const Ink& ink, std::size_t perCharacter) {
    int32_t top = 0;
    int32_t height = 1;
    inkHeight(ink, &top, &height);
    for (const CutCharacter& cut : cutCharacters(ink)) {
        std::size_t& count = perCharacter_[static_cast<unsigned char>(cut.text)];
        if (count >= perCharacter) {
            continue;
        }
        ZinniaCharacter character(cut, top, height);
        const std::string value = label(cut.text);
        zinnia_character_set_value(character.c, value.c_str());
        if (zinnia_trainer_add(asTrainer(trainer_), character.c) != 0) {
            ++count;
            ++samples_;
        }
    }
}

bool ZinniaReference::train(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path model = folder / "zinnia.model";
    // zinnia reports its progress on standard output, which carries the
    // tool's tables: silence it while training.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
    }
    const int trained = zinnia_trainer_train(asTrainer(trainer_), model.c_str());
    std::fflush(stdout);
    if (saved >= 0 && quiet >= 0) {
        dup2(saved, STDOUT_FILENO);
    }
    if (quiet >= 0) {
        close(quiet);
    }
    if (saved >= 0) {
        close(saved);
    }
    if (trained == 0) {
        if (error) {
            *error = std::string("zinnia did not train: ") +
                     zinnia_trainer_strerror(asTrainer(trainer_));
        }
        return false;
    }
    if (zinnia_recognizer_open(asRecognizer(recognizer_), model.c_str()) == 0) {
        if (error) {
            *error = std::string("zinnia did not open its model: ") +
                     zinnia_recognizer_strerror(asRecognizer(recognizer_));
        }
        return false;
    }
    return true;
}

std::vector<CharacterGuesses> ZinniaReference::classify(const Ink& ink, std::size_t nbest) const {
    int32_t top = 0;
    int32_t height = 1;
    inkHeight(ink, &top, &height);
    std::vector<CharacterGuesses> out;
    for (const CutCharacter& cut : cutCharacters(ink)) {
        ZinniaCharacter character(cut, top, height);
        CharacterGuesses guesses;
        if (zinnia_result_t* result =
                zinnia_recognizer_classify(asRecognizer(recognizer_), character.c, nbest)) {
            for (std::size_t i = 0; i < zinnia_result_size(result); ++i) {
                if (const auto c = labelCharacter(zinnia_result_value(result, i))) {
                    guesses.push_back({*c, zinnia_result_score(result, i)});
                }
            }
            zinnia_result_destroy(result);
        }
        out.push_back(std::move(guesses));
    }
    return out;
}

std::string bestCharacters(const std::vector<CharacterGuesses>& guesses) {
    std::string out;
    for (const CharacterGuesses& g : guesses) {
        if (!g.empty()) {
            out += g.front().text;
        }
    }
    return out;
}

Lexicon::Lexicon(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (w.size() >= byLength_.size()) {
            byLength_.resize(w.size() + 1);
        }
        byLength_[w.size()].push_back(w);
    }
}

std::vector<std::string> Lexicon::decode(const std::vector<CharacterGuesses>& guesses,
                                         std::size_t top) const {
    const std::size_t n = guesses.size();
    if (n == 0 || n >= byLength_.size() || top == 0) {
        return {};
    }
    // Per position: every character's score, the floor for the rest, and
    // the best digit.
    std::vector<std::vector<double>> score(n, std::vector<double>(CHARACTER_CODES));
    std::vector<char> bestDigit(n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        double floor = 0.0;
        for (const CharacterGuess& g : guesses[i]) {
            floor = std::min(floor, g.score);
        }
        floor -= MISSING_PENALTY;
        std::fill(score[i].begin(), score[i].end(), floor);
        double digit = floor;
        for (const CharacterGuess& g : guesses[i]) {
            auto& s = score[i][static_cast<unsigned char>(g.text)];
            s = std::max(s, g.score);
            if (g.text >= '0' && g.text <= '9' && g.score > digit) {
                digit = g.score;
                bestDigit[i] = g.text;
            }
        }
        score[i]['_'] = digit;
    }
    std::vector<std::pair<double, const std::string*>> ranked;
    for (const std::string& w : byLength_[n]) {
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            total += score[i][static_cast<unsigned char>(w[i])];
        }
        ranked.emplace_back(total, &w);
    }
    const std::size_t keep = std::min(top, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep),
                      ranked.end(), [](const auto& a, const auto& b) {
                          return a.first > b.first || (a.first == b.first && *a.second < *b.second);
                      });
    std::vector<std::string> out;
    for (std::size_t k = 0; k < keep; ++k) {
        std::string w = *ranked[k].second;
        for (std::size_t i = 0; i < n; ++i) {
            if (w[i] == '_') {
                w[i] = bestDigit[i];
            }
        }
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace zoq::modeltool
