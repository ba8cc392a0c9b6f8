/*
 * Checks PairedDeviceStore, which keeps entries of path, product id, name, radio and interface as
 * an XML file. print fixes the exact text, and save and load round-trip it through a scratch
 * folder. Damaged text goes through parse and through a file holding the same bytes, and both must
 * give the same entries. Broken, deeply nested or oversized text yields no entries, while a single
 * bad device entry is skipped.
 */
#include "tests/portix/transports/ScratchFolder.hpp"

#include "transports/PairedDeviceStore.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Entry = portix::PairedDeviceStore::Entry;
using ffbtest::transports::ScratchFolder;
using portix::PairedDeviceStore;

// These paths and names hold backslashes, braces, a double quote and an ampersand, which print
// must escape and load must restore.
const Entry classic{"\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&00022e4b_pid&1a01#a",
                    0x1A01, "Wheel \"Pro\" & Co", "\\\\?\\usb#vid_2e4b&pid_1c01#radio",
                    "bluetooth"};
const Entry le{"\\\\?\\bthledevice#{vxp}_dev_vid&022e4b_pid&1b20#b", 0x1B20, "Pedals", "unknown",
               "blevx"};

// Binary mode writes the text byte for byte, byte-order mark included.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

TEST(PairedDeviceStore, PrintsTheFileFormat) {
    const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<devices>\n"
                                 "\t<device path=\"p1\" pid=\"1A01\" "
                                 // rapidxml quotes a value holding " with '
                                 "name='Wheel \"Pro\" &amp; Co' radio=\"r\" "
                                 "interface=\"bluetooth\"/>\n"
                                 "\t<device path=\"p2\" pid=\"B\" name=\"\" radio=\"unknown\" "
                                 "interface=\"blevx\"/>\n"
                                 "</devices>\n\n";
    // The pid prints as upper-case hex with no leading zeros, so 0x000B gives B. The & becomes
    // &amp;, an empty name still prints, and an empty list gives a self-closed root.
    EXPECT_EQ(PairedDeviceStore::print({{"p1", 0x1A01, "Wheel \"Pro\" & Co", "r", "bluetooth"},
                                        {"p2", 0x000B, "", "unknown", "blevx"}}),
              expected);
    EXPECT_EQ(PairedDeviceStore::print({}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<devices/>\n\n");
}

TEST(PairedDeviceStore, SurvivesARestart) {
    ScratchFolder folder;
    const std::string file = folder.dir() + "paired.xml";
    ASSERT_TRUE(PairedDeviceStore::save(file, {classic, le}));
    EXPECT_EQ(PairedDeviceStore::load(file), (std::vector<Entry>{classic, le}));
    // Interface blevx maps to code 4 and bluetooth to code 0.
    EXPECT_EQ(le.interface_code(), 4);
    EXPECT_EQ(classic.interface_code(), 0);

    // Saving again replaces the old store whole and leaves no temporary file.
    ASSERT_TRUE(PairedDeviceStore::save(file, {le}));
    EXPECT_EQ(PairedDeviceStore::load(file), std::vector<Entry>{le});
    // One entry shows the second save left only the store file behind.
    EXPECT_EQ(folder.entries(), 1u);
}

TEST(PairedDeviceStore, AFolderThatCannotBeWrittenFailsTheSaveQuietly) {
    ScratchFolder folder;
    // A missing folder fails the save without creating anything, and loading a folder path yields
    // no entries.
    EXPECT_FALSE(PairedDeviceStore::save(folder.dir() + "missing/paired.xml", {classic}));
    EXPECT_TRUE(PairedDeviceStore::load(folder.dir()).empty()) << "a folder is not a store";
    EXPECT_EQ(folder.entries(), 0u);
}

TEST(PairedDeviceStore, ADamagedFileGivesWhatCanBeRead) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<devices>\n";
    const std::string good = "\t<device path=\"p\" pid=\"1A01\" name=\"n\" radio=\"r\" "
                             "interface=\"bluetooth\"/>\n";
    const std::string tail = "</devices>\n";
    const Entry good_entry{"p", 0x1A01, "n", "r", "bluetooth"};
    const auto device = [](const std::string& attributes) {
        return "\t<device " + attributes + "/>\n";
    };
    std::string nested;
    // 300000 nested elements with no device in them; load and parse must both return empty.
    for (int i = 0; i < 300000; ++i) {
        nested += "<a>";
    }
    // An unknown <! node ends at its first '>', and a quote belongs to the
    // element name it stands in: the levels after either are real.
    std::string after_unknown_node = "<!x[>";
    std::string after_quoted_name = "<a\">";
    for (std::string* text : {&after_unknown_node, &after_quoted_name}) {
        // Appends only while the text stays within max_file_size, so the size limit alone cannot
        // turn it away.
        while (text->size() + 3 <= PairedDeviceStore::max_file_size) {
            *text += "<a>";
        }
    }
    std::string hidden_nesting = head;
    for (int i = 0; i < 200; ++i) {
        // Each pass opens two levels, and every </a> sits in CDATA, a comment or an attribute
        // value, so it closes nothing.
        hidden_nesting += "<a><![CDATA[</a>]]><!-- </a> --><b c='</a>'>";
    }

    // An entry needs all five attributes with exact lower-case names and a non-empty path. Its pid
    // is read as hex that may have leading space, a 0x prefix and a tail, but must be no larger
    // than 0xFFFF. No value may hold a zero character. A failing entry is skipped and the rest are
    // kept. After the first device, siblings of any name are read as entries, but one before it is
    // not.
    const struct {
        const char* name;
        std::string text;
        std::vector<Entry> expected;
    } cases[] = {
        {"empty", "", {}},
        {"not XML", "paired devices: none", {}},
        {"truncated", (head + good + tail).substr(0, head.size() + good.size() / 2), {}},
        {"no closing root", head + good, {}},
        {"another root", "<pairings>" + good + "</pairings>", {}},
        {"no devices", head + tail, {}},
        {"byte-order mark", "\xEF\xBB\xBF" + head + good + tail, {good_entry}},
        {"missing path",
         head + device("pid=\"1\" name=\"n\" radio=\"r\" interface=\"x\"") + good + tail,
         {good_entry}},
        {"missing pid",
         head + device("path=\"q\" name=\"n\" radio=\"r\" interface=\"x\"") + good + tail,
         {good_entry}},
        {"missing name",
         head + device("path=\"q\" pid=\"1\" radio=\"r\" interface=\"x\"") + good + tail,
         {good_entry}},
        {"missing radio",
         head + device("path=\"q\" pid=\"1\" name=\"n\" interface=\"x\"") + good + tail,
         {good_entry}},
        {"missing interface",
         head + device("path=\"q\" pid=\"1\" name=\"n\" radio=\"r\"") + good + tail,
         {good_entry}},
        {"attribute names are case-sensitive",
         head + device("PATH=\"q\" pid=\"1\" name=\"n\" radio=\"r\" interface=\"x\"") + tail,
         {}},
        {"empty path",
         head + device("path=\"\" pid=\"1\" name=\"n\" radio=\"r\" interface=\"x\"") + tail,
         {}},
        {"pid not hexadecimal",
         head + device("path=\"q\" pid=\"zz\" name=\"n\" radio=\"r\" interface=\"x\"") + tail,
         {}},
        {"pid beyond 32 bits",
         head + device("path=\"q\" pid=\"123456789\" name=\"n\" radio=\"r\" interface=\"x\"") +
             tail,
         {}},
        {"pid the largest product id",
         head + device("path=\"q\" pid=\"FFFF\" name=\"n\" radio=\"r\" interface=\"x\"") + tail,
         {{"q", 0xFFFF, "n", "r", "x"}}},
        {"pid beyond a product id",
         head + device("path=\"q\" pid=\"10000\" name=\"n\" radio=\"r\" interface=\"x\"") + tail,
         {}},
        {"pid with white space, prefix, lower case and a tail",
         head + device("path=\"q\" pid=\" 0x1a01;\" name=\"n\" radio=\"r\" interface=\"x\"") + tail,
         {{"q", 0x1A01, "n", "r", "x"}}},
        {"a zero character in a value, as rapidxml decodes it from a reference",
         head + device("path=\"q\" pid=\"1\" name=\"a&#0;b\" radio=\"r\" interface=\"x\"") +
             device("path=\"&#;\" pid=\"1\" name=\"n\" radio=\"r\" interface=\"x\"") + good + tail,
         {good_entry}},
        {"other character references",
         head + device("path=\"q\" pid=\"1\" name=\"&#65;&#x42;\" radio=\"r\" interface=\"x\"") +
             tail,
         {{"q", 1, "AB", "r", "x"}}},
        {"siblings of any name after the first device",
         head + "<other path=\"o\" pid=\"1\" name=\"n\" radio=\"r\" interface=\"x\"/>" + good +
             "<other path=\"o\" pid=\"1\" name=\"n\" radio=\"r\" interface=\"x\"/>" + tail,
         {good_entry, {"o", 1, "n", "r", "x"}}},
        {"deeply nested", nested, {}},
        {"nesting hidden from a naive count", hidden_nesting, {}},
        {"nesting after an unknown <! node", after_unknown_node, {}},
        {"nesting after a quote in an element name", after_quoted_name, {}},
        {"over 1 MiB", head + good + std::string(PairedDeviceStore::max_file_size, ' ') + tail, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PairedDeviceStore::parse(c.text), c.expected);
        ScratchFolder folder;
        write_file(folder.file("paired.xml"), c.text);
        EXPECT_EQ(PairedDeviceStore::load(folder.file("paired.xml")), c.expected);
    }

    ScratchFolder folder;
    // A missing file loads as no entries.
    EXPECT_TRUE(PairedDeviceStore::load(folder.file("missing.xml")).empty());
}

} // namespace
