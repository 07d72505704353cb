#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zoq::platform {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptIcon { None, Information, Question, Warning, Error };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
    std::string text;
    std::string caption;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
};

// How model code asks the user something. Programs install one that shows a
// message box; tests install a ScriptedPrompter.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer ask(const PromptRequest& request) = 0;
};

// Installs `prompter` for the whole process (null: none) and returns the one it
// replaces. The prompter is not owned and must outlive its installation.
Prompter* setPrompter(Prompter* prompter);
Prompter* currentPrompter();

// Asks through the installed prompter. With none, answers as a session nobody
// watches must — OK to OK, Cancel to OK/Cancel and Yes/No/Cancel, No to Yes/No —
// after writing the caption and text to stderr.
PromptAnswer prompt(const PromptRequest& request);
PromptAnswer prompt(std::string_view text, PromptButtons buttons = PromptButtons::Ok,
                    PromptIcon icon = PromptIcon::None, std::string_view caption = {});

// The answer a non-interactive session gives for `buttons`.
PromptAnswer defaultAnswer(PromptButtons buttons);

// Installs a prompter for its lifetime and restores the previous one.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& prompter) : previous_(setPrompter(&prompter)) {}
    ~ScopedPrompter() { setPrompter(previous_); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* previous_;
};

// Answers from a queue and records every request, for tests. With the queue
// empty it gives defaultAnswer() (and still records the request).
class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter() = default;
    ScriptedPrompter(std::initializer_list<PromptAnswer> answers) : answers_(answers) {}

    void enqueue(PromptAnswer answer);
    PromptAnswer ask(const PromptRequest& request) override;

    std::vector<PromptRequest> requests() const;
    std::size_t pendingAnswers() const;

private:
    mutable std::mutex mutex_;
    std::deque<PromptAnswer> answers_;
    std::vector<PromptRequest> requests_;
};

}  // namespace zoq::platform
