/*
 * Checks ErrorValue, which carries an error flag, a message and an integer code. The tests cover
 * how its constructors format and mark the value, how categories turn into message prefixes, the
 * 2047-character cut on each formatted piece, and how addMessage puts newer context before older
 * text. Mutators return the value itself, so calls chain on one object, and a value caught by
 * reference keeps what a handler adds before rethrowing. formatString, which has no length limit,
 * and getLastErrorText, which reads errno, are covered too.
 */
#include "core/ErrorValue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct CategoryCase {
    ErrorCategory category;
    const char* expected;
};

TEST(ErrorValueTest, DefaultIsSuccess) {
    const ErrorValue value;
    EXPECT_FALSE(value.isError());
    EXPECT_EQ(value.getMsg(), "");
    EXPECT_EQ(value.getErrorCode(), 0);
}

TEST(ErrorValueTest, FormatConstructorsSetTheFlag) {
    const ErrorValue plain("value %d of %s", 3, "x");
    EXPECT_TRUE(plain.isError());
    EXPECT_EQ(plain.getMsg(), "value 3 of x");
    EXPECT_EQ(plain.getErrorCode(), 0);

    // A code of 0 still marks the value as an error; the flag does not come from the code.
    const ErrorValue coded(0, "code %ld", 12L);
    EXPECT_TRUE(coded.isError());
    EXPECT_EQ(coded.getErrorCode(), 0);

    const ErrorValue withCode(-17, "%s", "negative");
    EXPECT_EQ(withCode.getErrorCode(), -17);
    EXPECT_EQ(withCode.getMsg(), "negative");
}

TEST(ErrorValueTest, NullFormatGivesEmptyMessage) {
    const char* noFormat = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const ErrorValue value(noFormat);
    ErrorValue chained("old");
    chained.addMessage(noFormat);
#pragma GCC diagnostic pop
    // A null format still makes an error, only with an empty message, and addMessage with it
    // leaves the old text alone.
    EXPECT_TRUE(value.isError());
    EXPECT_EQ(value.getMsg(), "");
    EXPECT_EQ(chained.getMsg(), "old");
}

TEST(ErrorValueTest, CategoryTexts) {
    const CategoryCase cases[] = {
        {ErrorCategory::NoError, "Failed: <NoErr>  x"},
        {ErrorCategory::Data, "Failed: <DataErr>  x"},
        {ErrorCategory::Parameter, "Failed: <ParamErr>  x"},
        {ErrorCategory::Internal, "Failed: <InternErr>  x"},
        {ErrorCategory::Application, "Error: x"},
        {static_cast<ErrorCategory>(-3), "Failed: <UnknErr>  x"},
        {static_cast<ErrorCategory>(12), "Failed: error(12) x"},
    };
    // Application errors read Error: alone, the others Failed: with a tag and two spaces; a
    // negative category outside the list shows UnknErr, a positive one its number.
    for (const CategoryCase& c : cases) {
        const ErrorValue value(c.category, "%s", "x");
        EXPECT_TRUE(value.isError());
        EXPECT_EQ(value.getMsg(), c.expected);
        // The code is the category's integer, which is why a Data error later shows code 2.
        EXPECT_EQ(value.getErrorCode(), static_cast<int32_t>(c.category));
    }
}

TEST(ErrorValueTest, MessagesAreCutAt2047Characters) {
    const std::string longText(5000, 'a');
    // Each formatted piece is cut to 2047 characters, whichever constructor or setter makes it.
    EXPECT_EQ(ErrorValue("%s", longText.c_str()).getMsg().size(), 2047u);
    EXPECT_EQ(ErrorValue(ErrorCategory::Data, "%s", longText.c_str()).getMsg().size(), 2047u);
    ErrorValue value;
    EXPECT_EQ(value.setError(5, "%s", longText.c_str()).getMsg().size(), 2047u);
    EXPECT_EQ(value.getErrorCode(), 5);
}

TEST(ErrorValueTest, AddMessageChainsNewestFirst) {
    ErrorValue value("old");
    value.addMessage("a");
    const ErrorValue copy = value.addMessage("%s", "b");
    // Each addMessage goes in front, joined by a newline, two spaces and a dash: b, then a, then
    // old.
    EXPECT_EQ(value.getMsg(), "b\n  - a\n  - old");
    EXPECT_EQ(copy.getMsg(), value.getMsg());

    ErrorValue emptyOld("%s", "");
    // An empty old message gets no separator, and an empty new piece adds nothing.
    EXPECT_EQ(emptyOld.addMessage("new").getMsg(), "new");
    ErrorValue emptyNew("old");
    EXPECT_EQ(emptyNew.addMessage("%s", "").getMsg(), "old");

    // The chain as a whole is not cut again; only each new piece is.
    const std::string piece(2000, 'p');
    ErrorValue longChain("%s", piece.c_str());
    longChain.addMessage("%s", piece.c_str());
    // Two pieces of 2000 plus the five-character separator give 4005, above the 2047 cut.
    EXPECT_EQ(longChain.getMsg().size(), 2 * piece.size() + 5);
}

TEST(ErrorValueTest, AddMessageLeavesSuccessAlone) {
    ErrorValue success;
    // addMessage on a success changes nothing, not even the code.
    success.addMessage("context");
    success.addMessage(9, "context");
    EXPECT_FALSE(success.isError());
    EXPECT_EQ(success.getMsg(), "");
    EXPECT_EQ(success.getErrorCode(), 0);

    ErrorValue failure(1, "inner");
    failure.addMessage(9, "outer %d", 2);
    // On a failure, a code given to addMessage replaces the old one.
    EXPECT_EQ(failure.getErrorCode(), 9);
    EXPECT_EQ(failure.getMsg(), "outer 2\n  - inner");
}

TEST(ErrorValueTest, CopyAndSelfAssignment) {
    ErrorValue value(4, "text");
    const ErrorValue& alias = value;
    value = alias;
    EXPECT_EQ(value.getMsg(), "text");
    EXPECT_EQ(value.getErrorCode(), 4);
    EXPECT_TRUE(value.isError());

    ErrorValue target;
    target = value;
    EXPECT_EQ(target.getMsg(), "text");
    EXPECT_EQ(target.getErrorCode(), 4);
}

TEST(ErrorValueTest, ThrownAndCaughtByReference) {
    bool caught = false;
    try {
        try {
            throw ErrorValue(ErrorCategory::Data, "bad row %d", 7);
        } catch (ErrorValue& inner) {
            inner.addMessage("matcopy: called by %s:%d", "file.cpp", 10);
            // throw; rethrows the same object the handler changed, so the outer catch sees the
            // added line.
            throw;
        }
    } catch (const ErrorValue& outer) {
        caught = true;
        EXPECT_EQ(outer.getMsg(),
                  "matcopy: called by file.cpp:10\n  - Failed: <DataErr>  bad row 7");
        EXPECT_EQ(outer.getErrorCode(), 2);
    }
    EXPECT_TRUE(caught);
}

TEST(ErrorValueTest, MutatorsReturnTheChangedValueItself) {
    ErrorValue value;
    EXPECT_EQ(&value.setError(3, "first"), &value);
    EXPECT_EQ(&value.addMessage("outer").addMessage(7, "outermost"), &value);
    EXPECT_EQ(value.getMsg(), "outermost\n  - outer\n  - first");
    EXPECT_EQ(value.getErrorCode(), 7);
}

TEST(FormatStringTest, HasNoLengthLimit) {
    const std::string longText(10000, 'z');
    EXPECT_EQ(formatString("%s", longText.c_str()), longText);
    EXPECT_EQ(formatString("%zu %lld %.2f", size_t{3}, 4LL, 1.5), "3 4 1.50");
}

TEST(FormatStringTest, LastErrorTextNamesTheNumber) {
    // ENOENT is 2 here, and the text must name that number in its prefix and add some description
    // after it.
    errno = ENOENT;
    const std::string text = getLastErrorText();
    EXPECT_EQ(text.rfind("Failed with error 2: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Failed with error 2: ").size());
}

}  // namespace
