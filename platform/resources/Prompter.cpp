#include "platform/resources/Prompter.h"

#include <atomic>
#include <iostream>

namespace zoq::platform {
namespace {

std::atomic<Prompter*> installed{nullptr};

}  // namespace

Prompter* setPrompter(Prompter* prompter) {
    return installed.exchange(prompter);
}

Prompter* currentPrompter() {
    return installed.load();
}

PromptAnswer defaultAnswer(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
            return PromptAnswer::Ok;
        case PromptButtons::YesNo:
            return PromptAnswer::No;
        case PromptButtons::OkCancel:
        case PromptButtons::YesNoCancel:
            break;
    }
    return PromptAnswer::Cancel;
}

PromptAnswer prompt(const PromptRequest& request) {
    if (Prompter* prompter = currentPrompter()) {
        return prompter->ask(request);
    }
    // Nobody to ask: leave the message where a person may read it and take the
    // answer that changes nothing.
    std::cerr << (request.caption.empty() ? std::string() : request.caption + ": ") << request.text
              << std::endl;
    return defaultAnswer(request.buttons);
}

PromptAnswer prompt(std::string_view text, PromptButtons buttons, PromptIcon icon,
                    std::string_view caption) {
    return prompt(PromptRequest{std::string(text), std::string(caption), buttons, icon});
}

void ScriptedPrompter::enqueue(PromptAnswer answer) {
    const std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

PromptAnswer ScriptedPrompter::ask(const PromptRequest& request) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (answers_.empty()) {
        return defaultAnswer(request.buttons);
    }
    const PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::vector<PromptRequest> ScriptedPrompter::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t ScriptedPrompter::pendingAnswers() const {
    const std::lock_guard lock(mutex_);
    return answers_.size();
}

}  // namespace zoq::platform
