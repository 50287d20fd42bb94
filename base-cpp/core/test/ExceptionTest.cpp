/*
 * Tests an exception hierarchy. It checks which classes are caught as IOException and Exception,
 * and that a cause is kept as its own reference-counted copy. It also checks that clone keeps the
 * concrete type and shares both the cause and the message buffer, and that the parsing exceptions
 * keep their input text. Finally, AssertionFailedException is shown to lie outside Exception.
 */
#include "base/core/Exception.h"

#include "base/core/AssertionFailedException.h"
#include "base/core/EOSException.h"
#include "base/core/IOException.h"
#include "base/core/InvalidUUIDException.h"
#include "base/core/NumberFormatException.h"
#include "base/core/ProcessException.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncodingException.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace base::core {
namespace {

TEST(Exception, EndOfStreamIsAnIOException) {
    try {
        throw EOSException();
    } catch (IOException const& e) {
        EXPECT_EQ(e.getMessage(), "End of stream");
        EXPECT_EQ(e.getCause(), nullptr);
    }
    EXPECT_THROW(throw EOSException(), Exception);
    EXPECT_THROW(throw TextDecodingException("x"), IOException);
    EXPECT_THROW(throw TextEncodingException("x"), IOException);
}

TEST(Exception, CauseIsAClonedCopy) {
    // The original cause is freed before outer's cause is read, so outer must hold its own copy.
    auto cause = std::make_unique<TextDecodingException>(String("inner"));
    IOException outer(String("outer"), cause.get());
    cause.reset();
    ASSERT_NE(outer.getCause(), nullptr);
    EXPECT_EQ(outer.getCause()->getMessage(), "inner");
    Exception const& held = *outer.getCause();
    // The copy keeps its dynamic type TextDecodingException instead of being cut down to a base
    // class.
    EXPECT_EQ(typeid(held), typeid(TextDecodingException));
    EXPECT_EQ(outer.getCause()->getRefCount(), 1);
    EXPECT_EQ(outer.getMessage(), "outer");  // the cause is not folded into the message
}

TEST(Exception, CloneSharesTheCauseAndTheMessage) {
    IOException cause(String("inner"));
    IOException outer(String("outer"), &cause);
    SmartPtr<Exception> clone(outer.clone());
    Exception const& cloned = *clone;
    EXPECT_EQ(typeid(cloned), typeid(IOException));
    EXPECT_EQ(clone->getCause(), outer.getCause());
    // The clone points at the same cause object, so its count rises to 2 and drops back to 1 once
    // the clone is released.
    EXPECT_EQ(outer.getCause()->getRefCount(), 2);
    // Equal buffer pointers show the clone shares the message storage instead of copying the
    // characters.
    EXPECT_EQ(clone->getMessage().getStringBuffer().get(), outer.getMessage().getStringBuffer().get());
    EXPECT_EQ(clone->getRefCount(), 1);
    clone.reset();
    EXPECT_EQ(outer.getCause()->getRefCount(), 1);
}

TEST(Exception, EveryConcreteClassClonesItsOwnType) {
    // One object of each concrete type; the loop checks that each clone has the same dynamic type
    // and message.
    std::vector<std::unique_ptr<Exception>> const originals = [] {
        std::vector<std::unique_ptr<Exception>> all;
        all.emplace_back(new IOException("a"));
        all.emplace_back(new EOSException());
        all.emplace_back(new TextDecodingException("b"));
        all.emplace_back(new TextEncodingException("c"));
        all.emplace_back(new NumberFormatException(String("12x")));
        all.emplace_back(new ProcessException("d"));
        all.emplace_back(new InvalidUUIDException(String("e")));
        return all;
    }();
    for (auto const& original : originals) {
        SmartPtr<Exception> clone(original->clone());
        Exception const& cloned = *clone;
        Exception const& source = *original;
        EXPECT_EQ(typeid(cloned), typeid(source));
        EXPECT_EQ(clone->getMessage(), original->getMessage());
    }
}

TEST(Exception, ParsingExceptionsKeepTheirText) {
    NumberFormatException const number(String("12x"));
    // The one-argument constructor prefixes "Invalid number: ", while the two-argument one takes
    // the message and the text separately.
    EXPECT_EQ(number.getMessage(), "Invalid number: 12x");
    EXPECT_EQ(number.getText(), "12x");
    SmartPtr<Exception> numberClone(number.clone());
    // The clone keeps the text field as well as the message.
    EXPECT_EQ(static_cast<NumberFormatException&>(*numberClone).getText(), "12x");
    NumberFormatException const custom(String("Bad"), String("t"));
    EXPECT_EQ(custom.getMessage(), "Bad");
    EXPECT_EQ(custom.getText(), "t");

    InvalidUUIDException const uuid(String("xyz"));
    EXPECT_EQ(uuid.getMessage(), "Invalid UUID: xyz");
    SmartPtr<Exception> uuidClone(uuid.clone());
    EXPECT_EQ(static_cast<InvalidUUIDException&>(*uuidClone).getUUID(), "xyz");
}

TEST(Exception, FailedAssertionIsNoException) {
    bool caughtAsException = false;
    try {
        try {
            throw AssertionFailedException(String("report"));
        } catch (Exception const&) {
            caughtAsException = true;
        }
    } catch (AssertionFailedException const& e) {
        EXPECT_EQ(e.getMessage(), "report");
    }
    EXPECT_FALSE(caughtAsException);
}

}  // namespace
}  // namespace base::core
