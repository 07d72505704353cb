#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace Lumora {

class PageSet;

// Root of the library's failures: thrown by value, caught by reference, and
// carrying only a message text. Each class has an out-of-line destructor so its
// type information lives in the library and is shared by every program and
// plug-in that catches it.
class Exception : public std::exception {
public:
    explicit Exception(const char* message);
    explicit Exception(const std::string& message);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    const char* what() const noexcept override { return message_.c_str(); }
    virtual const std::string& getMessage() const { return message_; }

private:
    std::string message_;
};

// The arguments are class names, which cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LUMORA_EXCEPTION_CLASS(Name, Base)      \
    class Name : public Base {                  \
    public:                                     \
        using Base::Base;                       \
        Name(const Name&) = default;            \
        Name& operator=(const Name&) = default; \
        ~Name() override;                       \
    }
// NOLINTEND(bugprone-macro-parentheses)

class AttributeCreationException : public Exception {
public:
    AttributeCreationException();
    using Exception::Exception;
    AttributeCreationException(const AttributeCreationException&) = default;
    AttributeCreationException& operator=(const AttributeCreationException&) = default;
    ~AttributeCreationException() override;
};

LUMORA_EXCEPTION_CLASS(FieldException, Exception);
LUMORA_EXCEPTION_CLASS(HashTableException, Exception);
LUMORA_EXCEPTION_CLASS(KeyNotFoundException, HashTableException);
LUMORA_EXCEPTION_CLASS(InkException, Exception);
LUMORA_EXCEPTION_CLASS(ScribbleAttributeIndexException, InkException);
LUMORA_EXCEPTION_CLASS(IOException, Exception);
LUMORA_EXCEPTION_CLASS(BitReaderException, IOException);
LUMORA_EXCEPTION_CLASS(UnsupportedAccessException, IOException);
// Text longer than a stored string can hold: nothing of it is written.
LUMORA_EXCEPTION_CLASS(TextTooLongException, IOException);
LUMORA_EXCEPTION_CLASS(RecognitionException, Exception);
LUMORA_EXCEPTION_CLASS(InternalRecognitionException, RecognitionException);

#undef LUMORA_EXCEPTION_CLASS

// A failed database call, with the call's return code.
class SQLException : public Exception {
public:
    SQLException(std::int16_t returnCode, const char* message);
    SQLException(std::int16_t returnCode, const std::string& message);
    SQLException(const SQLException&) = default;
    SQLException& operator=(const SQLException&) = default;
    ~SQLException() override;

    virtual std::int16_t getReturnCode() const { return returnCode_; }

private:
    std::int16_t returnCode_;
};

// A damaged or unreadable file, with the pages read before the damage so a
// caller can keep them.
class FileFormatException : public Exception {
public:
    explicit FileFormatException(const char* message);
    explicit FileFormatException(const std::string& message);
    FileFormatException(const char* message, const PageSet& pageSet);
    FileFormatException(const std::string& message, const PageSet& pageSet);
    FileFormatException(const FileFormatException&);
    FileFormatException& operator=(const FileFormatException&);
    ~FileFormatException() override;

    // An empty page set when none was given.
    virtual PageSet pageSet() const;

private:
    // Shared by copies; a page set is itself a handle on shared pages.
    std::shared_ptr<const PageSet> pageSet_;
};

// Stroke point data that ends before its point count is reached.
class PointDataException : public FileFormatException {
public:
    explicit PointDataException(const char* message);
    explicit PointDataException(const std::string& message);
    PointDataException(const PointDataException&);
    PointDataException& operator=(const PointDataException&);
    ~PointDataException() override;
};

}  // namespace Lumora
