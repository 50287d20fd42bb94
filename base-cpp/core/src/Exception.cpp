/*
 * Defines the constructors, destructors and clone methods of the exception hierarchy. An exception
 * holds its message and an owned copy of its cause. That copy is made through the virtual clone,
 * so it keeps its dynamic type after the original goes out of scope. Each subclass's clone
 * copy-constructs its own type on the heap, which is what lets the copy keep the type.
 */
#include "base/core/Exception.h"

#include "base/core/EOSException.h"
#include "base/core/IOException.h"
#include "base/core/InvalidUUIDException.h"
#include "base/core/NumberFormatException.h"
#include "base/core/ProcessException.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncodingException.h"

namespace base::core {

Exception::Exception(String const& message, Exception const* cause)
    : message(message), cause(cause ? cause->clone() : nullptr) {}

Exception::~Exception() = default;

String const& Exception::getMessage() const { return message; }

IOException::IOException(String const& message, Exception const* cause) : Exception(message, cause) {}
IOException::~IOException() = default;
Exception* IOException::clone() const { return new IOException(*this); }

// End of stream carries a fixed message and no cause.
EOSException::EOSException() : IOException("End of stream") {}
EOSException::~EOSException() = default;
Exception* EOSException::clone() const { return new EOSException(*this); }

TextDecodingException::TextDecodingException(String const& message, Exception const* cause)
    : IOException(message, cause) {}
TextDecodingException::~TextDecodingException() = default;
Exception* TextDecodingException::clone() const { return new TextDecodingException(*this); }

TextEncodingException::TextEncodingException(String const& message, Exception const* cause)
    : IOException(message, cause) {}
TextEncodingException::~TextEncodingException() = default;
Exception* TextEncodingException::clone() const { return new TextEncodingException(*this); }

NumberFormatException::NumberFormatException(String const& text)
    : Exception(StringBuilder() + "Invalid number: " + text), text(text) {}
NumberFormatException::NumberFormatException(String const& message, String const& text)
    : Exception(message), text(text) {}
NumberFormatException::~NumberFormatException() = default;
Exception* NumberFormatException::clone() const { return new NumberFormatException(*this); }

ProcessException::ProcessException(String const& message) : Exception(message) {}
ProcessException::~ProcessException() = default;
Exception* ProcessException::clone() const { return new ProcessException(*this); }

// As with the number exception, the text appears in the message and is also kept separately in
// uuid.
InvalidUUIDException::InvalidUUIDException(String const& text)
    : Exception(StringBuilder() + "Invalid UUID: " + text), uuid(text) {}
InvalidUUIDException::~InvalidUUIDException() = default;
Exception* InvalidUUIDException::clone() const { return new InvalidUUIDException(*this); }

}  // namespace base::core
