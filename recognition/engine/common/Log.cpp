/*
 * Formats diagnostic lines and opens files for the recognition code. LogPrint is the centre:
 * warnings, complaints and failed opens pass through it, and it decides whether the text goes to
 * the test hook or to a real stream. The reserved handles are not real streams, so they have to be
 * filtered out before any C library call.
 */
#include "recognition/engine/common/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>

namespace {

std::atomic<LogTestSink> testSink{nullptr};

}  // namespace

void LogSetTestSink(LogTestSink sink) {
    testSink.store(sink, std::memory_order_relaxed);
}

bool LogIsReserved(const FILE* stream) {
    return stream == LOG_WARNINGS || stream == LOG_INFO;
}

int32_t OpenFile(FILE** stream, const char* path, const char* mode) {
    FILE* opened = nullptr;
    if (path != nullptr && mode != nullptr) {
        // A null path or mode skips fopen and is reported as a failed open.
        opened = std::fopen(path, mode);
    }
    if (stream != nullptr) {
        *stream = opened;
    }
    if (opened == nullptr) {
        LogPrint(LOG_WARNINGS, "Cannot open in OpenFile : %s\n", path != nullptr ? path : "");
        LogFlush(LOG_WARNINGS);
        return REC_FILE_ERROR;
    }
    if (stream == nullptr) {
        std::fclose(opened);  // nowhere to hand the stream to
        return REC_INVALID_ARGUMENT;
    }
    return REC_SUCCESS;
}

int32_t LogPrint(FILE* stream, const char* format, ...) {
    if (format == nullptr) {
        return 0;
    }
    char text[LOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (formatted < 0) {
        return formatted;
    }
    // vsnprintf returns the untruncated length: for 600 characters the buffer holds 511, and 511
    // is used.
    const int kept = std::min(formatted, LOG_LINE_SIZE - 1);
    if (LogIsReserved(stream)) {
        if (const LogTestSink sink = testSink.load(std::memory_order_relaxed)) {
            sink(stream, text);
        }
        return kept;
    }
    if (stream == nullptr) {
        return -1;
    }
    // Printing through "%s" keeps percent signs in the finished text from being read as a format.
    return std::fprintf(stream, "%s", text);
}

int32_t LogFlush(FILE* stream) {
    if (LogIsReserved(stream)) {
        return 0;
    }
    // fflush(nullptr) would flush all open output streams, so null is answered here with EOF.
    return stream == nullptr ? EOF : std::fflush(stream);
}

int32_t LogWarning(const char* message) {
    LogPrint(LOG_WARNINGS, "Warning: %s ... Returning ...\n", message != nullptr ? message : "");
    LogFlush(LOG_WARNINGS);
    return 1;
}

void LogComplaint(const char* message) {
    LogPrint(LOG_WARNINGS, "Complaint: %s\n", message != nullptr ? message : "");
    LogFlush(LOG_WARNINGS);
}

int32_t DebugPrint(const char* /*format*/, ...) {
    return 0;
}

const char* GetEnvParam(const char* /*name*/) {
    return nullptr;
}
