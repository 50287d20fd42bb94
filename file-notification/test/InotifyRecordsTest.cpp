/*
 * Tests the steps between a raw inotify read and a watcher's callbacks. decodeInotifyRecords
 * splits a buffer into events, textOfNativeName turns name bytes into UTF-8, eventMaskOfFlags maps
 * flag bits to inotify bits, and handleRecords dispatches records to watchers. Buffers are built
 * by hand in the kernel's layout with appendRecord, so truncated records, overflow notices and
 * unknown descriptors can be fed without the kernel making them.
 */
#include "NotificationTest.h"

#include "file_notification/FileNames.h"
#include "file_notification/FileSystemWatcher.h"
#include "file_notification/InotifyRecords.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace file_notification::testing {
namespace {

using Bytes = std::vector<unsigned char>;

// One record as the kernel lays it out, the name padded with zeros to nameField bytes.
void appendRecord(Bytes& bytes, int32_t wd, uint32_t mask, std::string const& name, uint32_t nameField) {
    // The fields follow struct inotify_event: wd, mask, a zero cookie, then len. len is set to
    // nameField, which counts the padding.
    uint32_t const header[4] = {static_cast<uint32_t>(wd), mask, 0, nameField};
    unsigned char raw[sizeof header];
    std::memcpy(raw, header, sizeof header);
    bytes.insert(bytes.end(), raw, raw + sizeof raw);
    std::string field = name;
    // Pads with zeros up to nameField bytes, or cuts a longer name to that length.
    field.resize(nameField, '\0');
    bytes.insert(bytes.end(), field.begin(), field.end());
}

// What the decoder made of a buffer: "wd mask name" per event, "overflow" per overflow notice.
std::vector<std::string> decode(Bytes const& bytes) {
    std::vector<std::string> seen;
    // The first callback runs once per event and the second once per overflow notice, so seen
    // keeps the buffer's order.
    decodeInotifyRecords(
        bytes.data(), bytes.size(),
        [&](InotifyEvent const& e) {
            seen.push_back(std::to_string(e.wd) + " " + std::to_string(e.mask) + " " +
                           std::string(e.name, e.nameLength));
        },
        [&] { seen.push_back("overflow"); });
    return seen;
}

TEST(InotifyRecords, DecodesEveryRecordOfARead) {
    struct Case {
        char const* name;
        Bytes bytes;
        std::vector<std::string> events;
    };
    auto records = [](auto&&... parts) {
        Bytes bytes;
        (appendRecord(bytes, parts.wd, parts.mask, parts.name, parts.field), ...);
        return bytes;
    };
    struct R {
        int32_t wd;
        uint32_t mask;
        std::string name;
        uint32_t field;
    };
    Bytes truncated = records(R{1, IN_CREATE, "a", 16}, R{1, IN_CREATE, "b", 16});
    // Losing the last byte leaves the second record's name short of its 16 bytes, so only the
    // first record is decoded.
    truncated.resize(truncated.size() - 1);
    Case const cases[] = {
        {"several records, names padded", records(R{1, IN_CREATE, "a", 16}, R{2, IN_DELETE, "long-name", 32}),
         {"1 256 a", "2 512 long-name"}},
        {"a name that fills its field", records(R{3, IN_MODIFY, "abcd", 4}), {"3 2 abcd"}},
        {"records without a name are dropped",
         records(R{1, IN_DELETE_SELF, "", 0}, R{1, IN_IGNORED, "", 0}, R{1, IN_CREATE, "f", 16}), {"1 256 f"}},
        {"the queue overflow notice", records(R{-1, IN_Q_OVERFLOW, "", 0}, R{1, IN_CREATE, "g", 16}),
         {"overflow", "1 256 g"}},
        {"a record cut short ends the read", truncated, {"1 256 a"}},
        {"less than a header", Bytes(15, 0), {}},
        {"nothing", Bytes{}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.bytes), c.events);
    }
}

TEST(FileNames, ReplacesEachBrokenByteWithTheReplacementCharacter) {
    struct Case {
        char const* name;
        std::string bytes;
        std::string text;  // as UTF-8
    };
    // U+FFFD encoded in UTF-8.
    std::string const fffd = "\xEF\xBF\xBD";
    // Each byte that is not part of a valid sequence becomes one replacement character. A
    // cut-short two-byte tail gives two, and a four-byte sequence above U+10FFFF gives four.
    Case const cases[] = {
        {"ASCII", "take.wav", "take.wav"},
        {"outside the BMP", "\xF0\x9F\x8E\xB5.wav", "\xF0\x9F\x8E\xB5.wav"},
        {"a lone byte", "a\xFF" "b", "a" + fffd + "b"},
        {"a sequence cut short", "a\xE2\x82", "a" + fffd + fffd},
        {"an overlong slash", "a\xC0\xAF" "b", "a" + fffd + fffd + "b"},
        // Modified UTF-8's form of U+0000, which would end the name there.
        {"an overlong zero", "take\xC0\x80.wav", "take" + fffd + fffd + ".wav"},
        {"an overlong zero alone", "\xC0\x80", fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"valid after broken", "\xFE\xC3\xA9", fffd + "\xC3\xA9"},
        {"empty", "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOfNativeName(c.bytes).getStdString(), c.text);
    }
}

TEST(EventFlags, SelectTheirInotifyBits) {
    struct Case {
        int flags;
        uint32_t mask;
    };
    // Flag bits 1 to 16 each select inotify bits, with 8 selecting both move halves. Bits above 16
    // are ignored, so ~31 gives nothing and -1 gives all six.
    Case const cases[] = {
        {0, 0},
        {1, IN_CREATE},
        {2, IN_DELETE},
        {4, IN_MODIFY},
        {8, IN_MOVED_FROM | IN_MOVED_TO},
        {16, IN_CLOSE_WRITE},
        {31, IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE},
        {~31, 0},
        {-1, IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(eventMaskOfFlags(c.flags), c.mask);
    }
}

class Dispatch : public NotificationTest {};

// Records made here for the root's watch go through the same delivery as the kernel's.
TEST_F(Dispatch, SortsEventsIntoCreatedDeletedAndModified) {
    struct Case {
        uint32_t mask;
        char const* change;  // nullptr: ignored
    };
    // When a record carries several bits, one change is reported: IN_CREATE beats IN_DELETE,
    // IN_DELETE beats IN_MODIFY, and IN_MODIFY beats IN_MOVED_TO.
    Case const cases[] = {
        {IN_CREATE, "created f"},
        {IN_DELETE, "deleted f"},
        {IN_MODIFY, "modified f"},
        {IN_CLOSE_WRITE, "modified f"},
        {IN_MOVED_FROM, "deleted f"},
        {IN_MOVED_TO, "created f"},
        {IN_CREATE | IN_DELETE, "created f"},
        {IN_DELETE | IN_MODIFY, "deleted f"},
        {IN_MODIFY | IN_MOVED_TO, "modified f"},
        {IN_ATTRIB, nullptr},
        {IN_OPEN, nullptr},
        {IN_ACCESS, nullptr},
        {IN_CLOSE_NOWRITE, nullptr},
    };
    makeFolders({"root"});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mask);
        // IN_ALL_EVENTS is added so the ignored cases are not ruled out by the watch mask alone.
        RecordingWatcher watcher(system, path("root"), EVERY_CHANGE | IN_ALL_EVENTS, false);
        ASSERT_NE(watcher.getRoot(), nullptr);
        Bytes bytes;
        appendRecord(bytes, watcher.getRoot()->getWd(), c.mask, "f", 16);
        // The bytes go straight to dispatch; the kernel queue is not read.
        system.handleRecords(bytes.data(), bytes.size());
        EXPECT_EQ(watcher.changes(), c.change ? std::vector<std::string>{c.change} : std::vector<std::string>{});
    }
}

TEST_F(Dispatch, DeliversNamesThatAreNoUtf8AndIgnoresUnknownWatches) {
    makeFolders({"root"});
    RecordingWatcher watcher(system, path("root"), EVERY_CHANGE, false);
    Bytes bytes;
    // No watcher holds this wd, so the record is skipped and the later records are still
    // delivered. The next record's three invalid bytes arrive as three replacement characters.
    appendRecord(bytes, watcher.getRoot()->getWd() + 1000, IN_CREATE, "elsewhere", 16);
    appendRecord(bytes, watcher.getRoot()->getWd(), IN_CREATE, "\xC0\xAF\xFF", 16);
    appendRecord(bytes, watcher.getRoot()->getWd(), IN_DELETE, "next", 16);
    system.handleRecords(bytes.data(), bytes.size());
    EXPECT_EQ(watcher.changes(),
              (std::vector<std::string>{"created \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "deleted next"}));
}

// Writes which tree heard each creation into one journal shared by several trees.
class JournalWatcher : public RecordingWatcher {
public:
    JournalWatcher(NotificationSystem& system, std::string const& root, std::string label,
                   std::vector<std::string>& journal)
        : RecordingWatcher(system, root, EVERY_CHANGE, true), mLabel(std::move(label)), mJournal(journal) {}
    // Only creations are recorded, tagged with this tree's label.
    void notifyCreated(base::core::String const& relativePath) override {
        mJournal.push_back(mLabel + " " + relativePath.getStdString());
    }

private:
    std::string const mLabel;
    // A reference, so the journal must outlive the watcher.
    std::vector<std::string>& mJournal;
};

// Trees hear an event in the order they were made, whichever of them watched the folder first.
TEST_F(Dispatch, DeliversToTreesInTheOrderTheyWereMade) {
    makeFolders({"root", "root/s"});
    std::vector<std::string> journal;
    JournalWatcher outer(system, path("root"), "outer", journal);
    JournalWatcher inner(system, path("root/s"), "inner", journal);
    // Only outer walks. Its node for s shares the wd of inner's root, which was watched first.
    outer.addSubHierarchyWatchers();
    Bytes bytes;
    appendRecord(bytes, inner.getRoot()->getWd(), IN_CREATE, "f", 16);
    system.handleRecords(bytes.data(), bytes.size());
    // outer was made first and hears first, naming the file relative to its own root.
    EXPECT_EQ(journal, (std::vector<std::string>{"outer s/f", "inner f"}));
}

}  // namespace
}  // namespace file_notification::testing
