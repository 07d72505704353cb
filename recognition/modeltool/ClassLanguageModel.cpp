#include "recognition/modeltool/ClassLanguageModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "platform/fs/AtomicFile.h"
#include "recognition/engine/lm/LanguageModel.h"

namespace zoq::modeltool {

namespace {

constexpr std::size_t TIERS = 3;
constexpr std::size_t MOST_PER_CLASS = 65535;
constexpr std::size_t MOST_PER_LENGTH = 65535;
// Buckets per word length: a prime below 256, so that every hash fits the
// directory's byte.
constexpr uint32_t HASH_MODULUS = 251;
constexpr std::size_t CLASS_HEADER = 24;
// Decoder score units: 256 x log10.
constexpr double SCORE_SCALE = 256.0;
// The interpolation row of a unigram model: any key finds it, the n-gram
// parts weigh nothing and the unigram all.
constexpr int16_t ANY_KEY = 32767;
constexpr int16_t NO_WEIGHT = -32000;

void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void putAt(std::string& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

}  // namespace

ClassModel classModel(const std::vector<TieredWord>& words, double tierRatio) {
    std::vector<std::vector<const TieredWord*>> byTier(TIERS);
    for (const TieredWord& w : words) {
        byTier[static_cast<std::size_t>(w.tier)].push_back(&w);
    }
    // Each tier's mass is its size times its words' weight.
    std::vector<double> mass(TIERS, 0.0);
    double total = 0.0;
    double weight = 1.0;
    for (std::size_t t = 0; t < TIERS; ++t) {
        mass[t] = weight * double(byTier[t].size());
        total += mass[t];
        weight *= tierRatio;
    }
    ClassModel model;
    model.classLog10.push_back(0.0);
    model.classCounts.push_back(0);
    std::map<std::string, uint16_t> classOf;
    for (std::size_t t = 0; t < TIERS; ++t) {
        const std::size_t n = byTier[t].size();
        if (n == 0) {
            continue;
        }
        const std::size_t parts = 1 + (n - 1) / MOST_PER_CLASS;  // n > 0
        const auto first = static_cast<uint16_t>(model.classCounts.size());
        // The tier's words in order, cut into classes that differ in size by
        // one at most.
        std::vector<std::size_t> counts(parts, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t part = i * parts / n;
            classOf[byTier[t][i]->word] = static_cast<uint16_t>(first + part);
            ++counts[part];
        }
        for (const std::size_t count : counts) {
            model.classCounts.push_back(static_cast<uint16_t>(count));
            model.classLog10.push_back(std::log10(mass[t] / total * double(count) / double(n)));
        }
    }
    for (const auto& [word, c] : classOf) {
        model.words.push_back({word, c});
    }
    return model;
}

bool encodeClassModel(const ClassModel& model, ClassModelFiles* out, std::string* error) {
    std::map<uint32_t, std::vector<const ClassModel::Entry*>> byLength;
    for (const ClassModel::Entry& e : model.words) {
        if (!e.word.empty()) {
            byLength[static_cast<uint32_t>(e.word.size())].push_back(&e);
        }
    }
    const uint32_t longest = byLength.empty() ? 0 : byLength.rbegin()->first;
    std::string file("CLASS");
    file.resize(CLASS_HEADER, '\0');
    putAt(file, 12, static_cast<uint32_t>(CLASS_HEADER));
    putAt(file, 20, longest);
    const std::size_t tableAt = file.size();
    file.resize(tableAt + 12 * std::size_t{longest}, '\0');
    for (uint32_t L = 1; L <= longest; ++L) {
        const auto found = byLength.find(L);
        std::vector<std::pair<uint8_t, const ClassModel::Entry*>> records;
        if (found != byLength.end()) {
            for (const ClassModel::Entry* e : found->second) {
                records.emplace_back(
                    static_cast<uint8_t>(LMWordHash(e->word.data(), L) % HASH_MODULUS), e);
            }
        }
        if (records.size() > MOST_PER_LENGTH) {
            if (error) {
                *error = "the class file takes at most 65535 words of a length; " +
                         std::to_string(records.size()) + " have " + std::to_string(L) +
                         " characters";
            }
            return false;
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto start = static_cast<uint32_t>(file.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i + 1 == records.size() || records[i + 1].first != records[i].first) {
                putLe(file, i + 1, 2);
                file += static_cast<char>(records[i].first);
            }
        }
        const auto end = static_cast<uint32_t>(file.size());
        for (const auto& [hash, e] : records) {
            file += e->word;
            putLe(file, e->wordClass, 2);
        }
        const std::size_t row = tableAt + 12 * std::size_t{L - 1};
        putAt(file, row, start);
        putAt(file, row + 4, end);
        putAt(file, row + 8, HASH_MODULUS);
    }
    out->classFile = std::move(file);

    out->interpolation.clear();
    for (const int16_t v : {ANY_KEY, ANY_KEY, NO_WEIGHT, int16_t{0}, NO_WEIGHT, int16_t{0}}) {
        putLe(out->interpolation, static_cast<uint16_t>(v), 2);
    }
    out->ngrams.clear();
    out->categories.clear();
    for (std::size_t c = 0; c < model.classCounts.size(); ++c) {
        const double units = c == 0 ? -32768.0 : std::round(SCORE_SCALE * model.classLog10[c]);
        putLe(out->ngrams, static_cast<uint16_t>(static_cast<int16_t>(std::max(units, -32768.0))),
              2);
        putLe(out->categories, model.classCounts[c], 2);
    }
    // Form 3: no bigram blocks, the unigram table at the n-gram file's start.
    out->control.clear();
    putLe(out->control, static_cast<uint32_t>(-3), 4);
    putLe(out->control, out->ngrams.size(), 4);
    putLe(out->control, 0, 4);
    putLe(out->control, out->ngrams.size(), 4);
    return true;
}

bool writeClassModel(const ClassModelFiles& files, const std::filesystem::path& folder,
                     std::string* error) {
    try {
        platform::writeFileAtomically(folder / "ss593c.s2p", files.classFile);
        platform::writeFileAtomically(folder / "ss593c.lam", files.interpolation);
        platform::writeFileAtomically(folder / "ss593c.lmc", files.control);
        platform::writeFileAtomically(folder / "ss593c.lmg", files.ngrams);
        platform::writeFileAtomically(folder / "ss593c.tmc", files.categories);
    } catch (const std::exception& e) {
        if (error) {
            *error = std::string("the language model was not written: ") + e.what();
        }
        return false;
    }
    return true;
}

}  // namespace zoq::modeltool
