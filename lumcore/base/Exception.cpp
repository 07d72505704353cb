/*
 * Defines the constructors and destructors of the exception classes, and the page set that a
 * FileFormatException carries. The message goes up to Exception, which stores it, while
 * SQLException and FileFormatException keep their extra data beside it.
 */
#include "lumcore/base/Exception.h"

#include "lumcore/model/PageSet.h"

namespace Lumora {

// Building a std::string from null is undefined, so null becomes an empty message. Derived classes
// that pass a const char* up get the same treatment.
Exception::Exception(const char* message) : message_(message ? message : "") {}
Exception::Exception(const std::string& message) : message_(message) {}
Exception::~Exception() = default;

AttributeCreationException::AttributeCreationException() : Exception("unknown") {}
AttributeCreationException::~AttributeCreationException() = default;

FieldException::~FieldException() = default;
HashTableException::~HashTableException() = default;
KeyNotFoundException::~KeyNotFoundException() = default;
InkException::~InkException() = default;
ScribbleAttributeIndexException::~ScribbleAttributeIndexException() = default;
IOException::~IOException() = default;
BitReaderException::~BitReaderException() = default;
UnsupportedAccessException::~UnsupportedAccessException() = default;
TextTooLongException::~TextTooLongException() = default;
RecognitionException::~RecognitionException() = default;
InternalRecognitionException::~InternalRecognitionException() = default;

// The return code is kept apart and not added to the message, so a handler has to ask for it with
// getReturnCode().
SQLException::SQLException(std::int16_t returnCode, const char* message)
    : Exception(message), returnCode_(returnCode) {}
SQLException::SQLException(std::int16_t returnCode, const std::string& message)
    : Exception(message), returnCode_(returnCode) {}
SQLException::~SQLException() = default;

FileFormatException::FileFormatException(const char* message) : Exception(message) {}
FileFormatException::FileFormatException(const std::string& message) : Exception(message) {}
// Copies the page set once into shared storage; copies of the exception, such as those made while
// throwing, then share that one object.
FileFormatException::FileFormatException(const char* message, const PageSet& pageSet)
    : Exception(message), pageSet_(std::make_shared<const PageSet>(pageSet)) {}
FileFormatException::FileFormatException(const std::string& message, const PageSet& pageSet)
    : Exception(message), pageSet_(std::make_shared<const PageSet>(pageSet)) {}
FileFormatException::FileFormatException(const FileFormatException&) = default;
FileFormatException& FileFormatException::operator=(const FileFormatException&) = default;
FileFormatException::~FileFormatException() = default;

PageSet FileFormatException::pageSet() const {
    // The pointer is null when a constructor without a page set was used, so callers need no check
    // before asking.
    return pageSet_ ? *pageSet_ : PageSet();
}

// Neither constructor takes a page set, so pageSet() on an exception made this way gives an empty
// one.
PointDataException::PointDataException(const char* message) : FileFormatException(message) {}
PointDataException::PointDataException(const std::string& message) : FileFormatException(message) {}
PointDataException::PointDataException(const PointDataException&) = default;
PointDataException& PointDataException::operator=(const PointDataException&) = default;
PointDataException::~PointDataException() = default;

}  // namespace Lumora
