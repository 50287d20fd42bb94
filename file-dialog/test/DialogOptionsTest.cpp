/*
 * Tests of parseDialogOptions, run through parse, which builds an argument vector as main would
 * receive it and records the result, the filled options and the error text. Each test checks one
 * parsing rule: the defaults, that values are taken whatever they look like, that the last value
 * wins, that unknown words are ignored, how a parent window id is read, and which message a
 * missing value gives.
 */
#include "DialogOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using file_dialog::DialogOptions;
using file_dialog::parseDialogOptions;

namespace {

struct Parsed {
    bool ok;
    DialogOptions options;
    std::string error;
};

// Taking the vector by value lets the program name be put in front as argv[0] without touching the
// caller's list, so each case lists only the real arguments.
Parsed parse(std::vector<char const*> arguments) {
    arguments.insert(arguments.begin(), "file-dialog");
    Parsed parsed;
    parsed.ok = parseDialogOptions(static_cast<int>(arguments.size()), arguments.data(), parsed.options, parsed.error);
    return parsed;
}

}  // namespace

TEST(DialogOptions, DefaultsWithoutArguments) {
    Parsed parsed = parse({});
    ASSERT_TRUE(parsed.ok);
    DialogOptions const& o = parsed.options;
    EXPECT_FALSE(o.title);
    EXPECT_EQ(o.parentWindow, 0);
    EXPECT_FALSE(o.folderMode || o.saveMode || o.multiple || o.confirmOverwrite);
    EXPECT_FALSE(o.acceptLabel);
    EXPECT_EQ(o.cancelLabel, "Cancel");
    EXPECT_FALSE(o.fileName || o.initialFolder || o.outputFile);
    EXPECT_TRUE(o.filters.empty());
    EXPECT_TRUE(o.places.empty());
}

// Each option takes the next argument as its value even when it starts with "--": "--multiple"
// becomes the title and does not set multiple, and an empty string is kept as the output file.
TEST(DialogOptions, ValuesAreTakenWhateverTheyLookLike) {
    Parsed parsed = parse({"--title", "--multiple", "--accept", "--gtk-module=/tmp/x.so", "--output", ""});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.options.title, "--multiple");
    EXPECT_FALSE(parsed.options.multiple);
    EXPECT_EQ(parsed.options.acceptLabel, "--gtk-module=/tmp/x.so");
    EXPECT_EQ(parsed.options.outputFile, "");
}

TEST(DialogOptions, LastValueWinsAndListsKeepTheirOrder) {
    Parsed parsed = parse({"--title", "first", "--place", "/b", "--file-filter", "Images", "*.png|*.jpg", "--title",
                           "second", "--place", "/a", "--file-filter", "All", "*"});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.options.title, "second");
    EXPECT_EQ(parsed.options.places, (std::vector<std::string>{"/b", "/a"}));
    ASSERT_EQ(parsed.options.filters.size(), 2u);
    EXPECT_EQ(parsed.options.filters[0].name, "Images");
    EXPECT_EQ(parsed.options.filters[0].patterns, "*.png|*.jpg");
    EXPECT_EQ(parsed.options.filters[1].name, "All");
    EXPECT_EQ(parsed.options.filters[1].patterns, "*");
}

// Only exact spellings count, so "--Save", "--save=yes" and "-save" leave saveMode false, while
// "--directory" sets folderMode.
TEST(DialogOptions, UnknownArgumentsAndNearMissesAreIgnored) {
    Parsed parsed = parse({"stray", "--Save", "--save=yes", "-save", "--gtk-module=/tmp/x.so", "--directory"});
    ASSERT_TRUE(parsed.ok);
    EXPECT_FALSE(parsed.options.saveMode);
    EXPECT_TRUE(parsed.options.folderMode);
}

TEST(DialogOptions, ParentWindowIdIsDecimal) {
    struct Case {
        char const* text;
        std::int64_t id;
    };
    // Only leading decimal digits are read and a bad id never fails the parse: "12abc" gives 12,
    // "0x400007" stops at the x and gives 0, and text without digits or an empty value gives 0.
    const Case cases[] = {
        {"4194311", 4194311}, {"0", 0},   {"abc", 0}, {"0x400007", 0}, {"12abc", 12},
        {"9223372036854775807", INT64_MAX}, {"", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed parsed = parse({"--attach", c.text});
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.options.parentWindow, c.id);
    }
}

TEST(DialogOptions, OptionWithoutItsValueFails) {
    struct Case {
        std::vector<char const*> arguments;
        char const* error;
    };
    // "--file-filter" needs both a name and patterns, so a name alone fails like the bare option.
    // Every message names the option and ends with a line feed.
    const std::vector<Case> cases = {
        {{"--title"}, "Missing value for option --title\n"},
        {{"--save", "--output"}, "Missing value for option --output\n"},
        {{"--file-filter", "Images"}, "Missing value for option --file-filter\n"},
        {{"--file-filter"}, "Missing value for option --file-filter\n"},
        {{"--attach"}, "Missing value for option --attach\n"},
        {{"--place", "/a", "--place"}, "Missing value for option --place\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error);
        Parsed parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}
