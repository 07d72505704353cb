#include "lumcore/base/Exception.h"

namespace Lumora {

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
RecognitionException::~RecognitionException() = default;
InternalRecognitionException::~InternalRecognitionException() = default;

SQLException::SQLException(std::int16_t returnCode, const char* message)
    : Exception(message), returnCode_(returnCode) {}
SQLException::SQLException(std::int16_t returnCode, const std::string& message)
    : Exception(message), returnCode_(returnCode) {}
SQLException::~SQLException() = default;

}  // namespace Lumora
