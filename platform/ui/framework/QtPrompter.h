#pragma once

#include "platform/resources/Prompter.h"

// The prompter Qt programs install, so that library code asking the user
// (OK, OK/Cancel, Yes/No) gets a message box; under a UiScript the script
// answers, as for every other message box.
namespace zoq::platform::ui {

class QtPrompter : public zoq::platform::Prompter {
public:
    PromptAnswer ask(const PromptRequest& request) override;
};

// Installs one QtPrompter for the process's lifetime (idempotent).
void installQtPrompter();

}  // namespace zoq::platform::ui
