#include "recognition/modeltool/ReferenceEvaluation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/fs/AtomicFile.h"
#include "recognition/modeltool/ZinniaReference.h"

extern char** environ;

namespace zoq::modeltool {

namespace {

constexpr std::size_t CANDIDATES = 10;
constexpr std::size_t ANSWERS = 5;
// A synthetic token for every this many training words, as the models have.
constexpr std::size_t WORDS_PER_TOKEN = 8;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ratio(double ours, double theirs) {
    if (theirs == 0.0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ours / theirs);
    return text;
}

double meanSeconds(const SetFigures& f) {
    double total = 0.0;
    for (const double s : f.seconds) {
        total += s;
    }
    return f.seconds.empty() ? 0.0 : total / double(f.seconds.size());
}

}  // namespace

bool evaluateZinnia(const Recipe& recipe, const DataPaths& paths, std::size_t perSet,
                    const std::filesystem::path& work, ReferenceFigures* out, std::string* error,
                    const std::function<void(std::string_view)>& progress) {
    BuildInputs inputs;
    if (!loadTestInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    const std::size_t trained = std::min(recipe.fonts.size(), inputs.fonts.size());
    if (progress) {
        progress("training zinnia");
    }
    const auto started = std::chrono::steady_clock::now();
    ZinniaReference zinnia;
    Random random = Random::forTask(recipe.seed, recipe.name, "zinnia-training");
    const StyleRanges ranges;
    const auto train = [&](const std::string& text) {
        const auto font = static_cast<std::size_t>(random.below(trained));
        WriterStyle style = ranges.draw(random);
        style.joinLetters = isScriptFont(inputs.fontNames[font]);
        if (const auto ink = renderText(text, inputs.fonts[font], style, random, 1000, 3000)) {
            zinnia.addTrainingWord(*ink, ZINNIA_SAMPLES_PER_CHARACTER);
        }
    };
    for (std::size_t i = 0; i < inputs.split.train.size(); ++i) {
        train(inputs.split.train[i].word);
        if (i % WORDS_PER_TOKEN == 0) {
            train(syntheticToken(random));
        }
    }
    if (!zinnia.train(work, error)) {
        return false;
    }
    out->trainingSamples = zinnia.trainingSamples();
    out->trainingSeconds = since(started);

    std::vector<std::string> words;
    for (const TieredWord& w : inputs.dictionary) {
        words.push_back(w.word);
    }
    for (std::string& p : digitPatterns()) {
        words.push_back(std::move(p));
    }
    const Lexicon lexicon(words);
    out->plain.clear();
    out->lexicon.clear();
    for (const TestSet& set : testSets(recipe, inputs, perSet)) {
        if (progress) {
            progress("zinnia on " + set.name);
        }
        SetFigures plain;
        plain.name = set.name;
        plain.settings = "zinnia, true character boundaries, no lexicon";
        SetFigures decoded;
        decoded.name = set.name;
        decoded.settings = "zinnia, true character boundaries, dictionary lookup";
        const std::vector<std::optional<Ink>> inks = testInks(recipe, inputs, set);
        for (std::size_t i = 0; i < set.items.size(); ++i) {
            if (!inks[i]) {
                continue;
            }
            const auto begin = std::chrono::steady_clock::now();
            const std::vector<CharacterGuesses> guesses = zinnia.classify(*inks[i], CANDIDATES);
            const std::string best = bestCharacters(guesses);
            const double read = since(begin);
            const std::vector<std::string> looked = lexicon.decode(guesses, ANSWERS);
            const double both = since(begin);
            scoreAnswers(set.items[i].text, {best}, read, std::nullopt, &plain);
            scoreAnswers(set.items[i].text, looked, both, std::nullopt, &decoded);
        }
        out->plain.push_back(std::move(plain));
        out->lexicon.push_back(std::move(decoded));
    }
    return true;
}

std::string rasterise(const Ink& ink, double penWidth) {
    constexpr double DOTS_PER_UNIT = 300.0 / INK_RESOLUTION;
    constexpr int MARGIN = 20;
    constexpr int MOST_DOTS = 4000;
    int32_t left = INT32_MAX;
    int32_t top = INT32_MAX;
    int32_t right = INT32_MIN;
    int32_t bottom = INT32_MIN;
    for (const InkStroke& s : ink.strokes) {
        for (const InkPoint& p : s.points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    if (left > right) {
        return {};
    }
    const double spanX = (double(right) - double(left)) * DOTS_PER_UNIT;
    const double spanY = (double(bottom) - double(top)) * DOTS_PER_UNIT;
    if (spanX > MOST_DOTS || spanY > MOST_DOTS) {
        return {};
    }
    const int width = static_cast<int>(spanX) + 2 * MARGIN + 1;
    const int height = static_cast<int>(spanY) + 2 * MARGIN + 1;
    std::vector<unsigned char> dots(static_cast<std::size_t>(width) * std::size_t(height), 255);
    const double radius = std::max(0.5, penWidth * DOTS_PER_UNIT / 2.0);
    const auto stamp = [&](double cx, double cy) {
        const int r = static_cast<int>(std::ceil(radius));
        for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y) {
            for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
                if (x >= 0 && y >= 0 && x < width && y < height &&
                    (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                    dots[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 0;
                }
            }
        }
    };
    const auto place = [&](const InkPoint& p) {
        return std::pair<double, double>{MARGIN + (p.x - left) * DOTS_PER_UNIT,
                                         MARGIN + (p.y - top) * DOTS_PER_UNIT};
    };
    for (const InkStroke& s : ink.strokes) {
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            const auto [x1, y1] = place(s.points[i]);
            const auto [x0, y0] = i > 0 ? place(s.points[i - 1]) : std::pair{x1, y1};
            const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) * 2.0));
            for (int k = 0; k <= steps; ++k) {
                const double t = double(k) / double(steps);
                stamp(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
            }
        }
    }
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(dots.data()), dots.size());
    return out;
}

namespace {

// Runs `argv` and hands back what it wrote on its standard output; its
// errors go nowhere. False when it cannot be started or fails.
bool runProgram(const std::vector<std::string>& argv, std::string* out) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        out->append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The pen the words are rasterised with: a 0.5 mm felt tip.
constexpr double RASTER_PEN_WIDTH = 0.5 / 25.4 * 1000.0;

}  // namespace

bool evaluateTesseract(const Recipe& recipe, const DataPaths& paths, std::size_t perSet,
                       const std::string& program, const std::filesystem::path& work,
                       std::vector<SetFigures>* out, std::string* error,
                       const std::function<void(std::string_view)>& progress) {
    BuildInputs inputs;
    if (!loadTestInputs(recipe, paths, &inputs, error)) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(work, ec);
    // One word is far too small for tesseract's threads to pay; on a busy
    // machine they cost seconds a word.
    setenv("OMP_THREAD_LIMIT", "1", 0);
    out->clear();
    for (const TestSet& set : testSets(recipe, inputs, perSet)) {
        if (progress) {
            progress("tesseract on " + set.name);
        }
        SetFigures f;
        f.name = set.name;
        f.settings = "tesseract, 300 dpi, single word, English";
        const std::vector<std::optional<Ink>> inks = testInks(recipe, inputs, set);
        for (std::size_t i = 0; i < set.items.size(); ++i) {
            if (!inks[i]) {
                continue;
            }
            const std::filesystem::path image = work / "word.pgm";
            try {
                zoq::platform::writeFileAtomically(image, rasterise(*inks[i], RASTER_PEN_WIDTH));
            } catch (const std::exception& e) {
                if (error) {
                    *error = "cannot write " + image.string() + ": " + e.what();
                }
                return false;
            }
            std::string text;
            const auto begin = std::chrono::steady_clock::now();
            const bool ran =
                runProgram({program, image.string(), "stdout", "--psm", "8", "-l", "eng"}, &text);
            const double seconds = since(begin);
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
                text.pop_back();
            }
            scoreAnswers(set.items[i].text,
                         ran && !text.empty() ? std::vector{text} : std::vector<std::string>{},
                         seconds, std::nullopt, &f);
        }
        out->push_back(std::move(f));
    }
    return true;
}

std::string ratioTable(const std::vector<SetFigures>& ours, const std::vector<SetFigures>& theirs,
                       std::string_view reference) {
    std::string text = "| set | top-1 ours / " + std::string(reference) + " | CER ours / " +
                       std::string(reference) + " | time per word ours / " +
                       std::string(reference) + " |\n| --- | ---: | ---: | ---: |\n";
    for (const SetFigures& o : ours) {
        const auto t = std::find_if(theirs.begin(), theirs.end(),
                                    [&o](const SetFigures& x) { return x.name == o.name; });
        if (t == theirs.end()) {
            continue;
        }
        text += "| " + o.name + " | " + ratio(o.top1Rate(), t->top1Rate()) + " | " +
                ratio(o.characterErrorRate(), t->characterErrorRate()) + " | " +
                ratio(meanSeconds(o), meanSeconds(*t)) + " |\n";
    }
    return text;
}

}  // namespace zoq::modeltool
