/*
 * Answers on the UI context's thread, whichever thread asks, by a blocking queued call.
 */
#include "calendar/wendle/WendlePrompter.h"

#include <QMetaObject>
#include <QThread>

zoq::platform::PromptAnswer WendlePrompter::ask(const zoq::platform::PromptRequest& request) {
    // A blocking queued call to the current thread would deadlock.
    if (QThread::currentThread() == uiContext_->thread()) {
        return inner_.ask(request);
    }
    auto answer = zoq::platform::defaultAnswer(request.buttons);
    QMetaObject::invokeMethod(
        uiContext_, [&] { answer = inner_.ask(request); }, Qt::BlockingQueuedConnection);
    return answer;
}
