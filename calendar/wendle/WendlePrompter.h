#pragma once

#include <QObject>

#include "platform/ui/framework/QtPrompter.h"

// Message boxes for the calendar work: asked on the worker thread, shown on
// the UI thread, with the worker blocked until the user answers, as a
// message box owned by that thread would block it.
class WendlePrompter : public zoq::platform::Prompter {
public:
    // `uiContext` lives on the UI thread and outlives the prompter's use.
    explicit WendlePrompter(QObject* uiContext) : uiContext_(uiContext) {}
    zoq::platform::PromptAnswer ask(const zoq::platform::PromptRequest& request) override;

private:
    QObject* uiContext_;
    zoq::platform::ui::QtPrompter inner_;
};
