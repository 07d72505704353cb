#pragma once

// Log channels and small input/output services of the recognition libraries.
// Diagnostic lines go to one of two reserved channels that format and then
// discard them; any other stream handle is an open C stream.

#include <cstdint>
#include <cstdio>

#include "recognition/runtime/RecTypes.h"

// The two channels are fixed handle values that are compared, never dereferenced.
// Warnings, complaints and failed file opens.
// NOLINTNEXTLINE(performance-no-int-to-ptr): a handle value
inline FILE* const LOG_WARNINGS = reinterpret_cast<FILE*>(std::uintptr_t{4321});
// Information lines of the parameter reader and the recognition stages.
// NOLINTNEXTLINE(performance-no-int-to-ptr): a handle value
inline FILE* const LOG_INFO = reinterpret_cast<FILE*>(std::uintptr_t{5432});

// The longest text LogPrint formats, terminator included; longer output is cut.
constexpr int32_t LOG_LINE_SIZE = 512;

// True for LOG_WARNINGS and LOG_INFO.
bool LogIsReserved(const FILE* stream);

// Receives every line formatted for a reserved channel, with its channel.
using LogTestSink = void (*)(const FILE* channel, const char* text);
// For tests that check messages: null (the default) discards the lines again.
void LogSetTestSink(LogTestSink sink);

// fopen(path, mode) into *stream (null on failure); 2 after a warning line
// when the file cannot be opened.
REC_API int32_t OpenFile(FILE** stream, const char* path, const char* mode);

// For a reserved channel: the length of the formatted text, nothing written.
// Otherwise the result of writing the text to the stream (negative on error).
REC_API int32_t LogPrint(FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
REC_API int32_t LogFlush(FILE* stream);

// Reports a failing step; callers then return their own status. Always 1.
REC_API int32_t LogWarning(const char* message);
REC_API void LogComplaint(const char* message);

// Debug traces are compiled in but print nothing. Always 0.
REC_API int32_t DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// No environment variable overrides a parameter or switches a debug mode:
// every name reads as not set (null).
REC_API const char* GetEnvParam(const char* name);
