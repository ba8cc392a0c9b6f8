/*
 * Checks ResponseCacheFile's static helpers: naming cache files, printing and parsing the XML
 * cache document, and reading and writing it on disk. Print and parse are tested as a round trip.
 * Parse must turn damaged, foreign or very deeply nested input into an empty optional rather than
 * fail hard. write_text must replace the target file, not rewrite it, and leave nothing else
 * behind. read_text reads missing files, and files over max_file_size, as absent. The on-disk
 * fixture gives each test its own temporary directory and removes it afterwards.
 */
#include "device/ResponseCacheFile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ffbtest::device {
namespace {

using portix::ResponseCacheFile;

TEST(ResponseCacheFile, NamesCarryProductIdAndDigestOfHardwareId) {
    // short_name adds the product id in upper-case hex and ".xml" to the prefix exactly as given,
    // so 0x12 gives "12" and 0xAB11 gives "AB11".
    EXPECT_EQ(ResponseCacheFile::short_name("d/", 0x12), "d/12.xml");
    // SHA-256 of "abc" is a standard vector.
    EXPECT_EQ(ResponseCacheFile::long_name("d/", 0x12, "abc"),
              "d/12_ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.xml");
    // No separator is added or normalised: the Windows-style prefix passes through untouched.
    EXPECT_EQ(ResponseCacheFile::short_name("c:\\x\\", 0xAB11), "c:\\x\\AB11.xml");
}

TEST(ResponseCacheFile, PrintsDeclarationCacheAndOneCommandPerEntryInKeyOrder) {
    ResponseCacheFile::Entries entries;
    // Keys are byte vectors ordered lexicographically. The entry inserted second sorts first,
    // because its third byte 0x00 is below 0x01, even though it is longer.
    entries[{0x10, 0xFF, 0x01, 0x0A}] = {0x10, 0xFF, 0x01, 0x0A, 0x05};
    entries[{0x10, 0xFF, 0x00, 0x0A, 0x00, 0x03}] = {0x10, 0xFF, 0x00, 0x0A, 0x02};
    // The path attribute shows the escaping: '&' becomes "&amp;", while backslashes, '?' and '#'
    // pass through unchanged.
    const std::string text = ResponseCacheFile::print("FW 1.2", "\\\\?\\hid#a&b", entries);
    // Bytes print as upper-case hex pairs with no separators, and the document ends with an extra
    // blank line.
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<cache fw=\"FW 1.2\" path=\"\\\\?\\hid#a&amp;b\">\n"
                    "\t<command cmd=\"10FF000A0003\" rsp=\"10FF000A02\"/>\n"
                    "\t<command cmd=\"10FF010A\" rsp=\"10FF010A05\"/>\n"
                    "</cache>\n\n");
}

TEST(ResponseCacheFile, EmptyCacheIsASelfClosingElement) {
    // With no entries the root closes itself instead of having an empty body. The trailing "\n\n"
    // is the same as in the non-empty form.
    const std::string text = ResponseCacheFile::print("fw", "p", {});
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cache fw=\"fw\" path=\"p\"/>\n\n");
}

TEST(ResponseCacheFile, ParsesWhatItPrints) {
    ResponseCacheFile::Entries entries;
    entries[{0x10, 0xFF, 0x01, 0x0A}] = {0x10, 0xFF, 0x01, 0x0A, 0x05};
    entries[{0x11, 0xFF, 0x02, 0x1A}] = {};
    // "fw<1>" only round-trips if print escapes the angle brackets and parse decodes them again.
    const auto contents = ResponseCacheFile::parse(ResponseCacheFile::print("fw<1>", "p", entries));
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->firmware, "fw<1>");
    EXPECT_EQ(contents->entries, entries);
}

TEST(ResponseCacheFile, ReaderAcceptsBomLowerCaseAndSkipsIncompleteCommands) {
    // The input has a UTF-8 byte order mark, CRLF line ends, a declaration without an encoding,
    // lower-case hex and no path attribute. All of these must be accepted.
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"
                             "<cache fw=\"x\">\r\n"
                             "  <command cmd=\"10ff000a\" rsp=\"10ff000a07\"/>\r\n"
                             "  <command cmd=\"10FF010A\"/>\r\n"
                             "  <command cmd=\"10FF000A\" rsp=\"99\"/>\r\n"
                             "  <other cmd=\"01\" rsp=\"02\"/>\r\n"
                             "</cache>";
    const auto contents = ResponseCacheFile::parse(text);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->firmware, "x");
    // Only one entry remains. The second command has no rsp, the fourth element is not a command,
    // and the third has the same key as the first once hex case is ignored.
    ASSERT_EQ(contents->entries.size(), 1u);
    // The first entry of a key wins.
    EXPECT_EQ(contents->entries.begin()->second,
              (std::vector<portix::Byte>{0x10, 0xFF, 0x00, 0x0A, 0x07}));
}

TEST(ResponseCacheFile, DamagedOrForeignDocumentsAreAbsent) {
    // Each text fails for its own reason: empty input, an unclosed root, no markup at all, a root
    // of another name, a root without fw, and a byte order mark alone.
    const char* texts[] = {
        "",
        "<cache fw=\"x\"><command cmd=\"01\" rsp=\"02\">",
        "not xml at all",
        "<other fw=\"x\"/>",
        "<cache/>",
        "\xEF\xBB\xBF",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(ResponseCacheFile::parse(text).has_value()) << text;
    }
}

TEST(ResponseCacheFile, FirmwareWithAZeroCharacterIsDamaged) {
    // rapidxml decodes these references to a zero character, which the
    // printer would drop: the device would adopt a firmware string that no
    // file it writes can hold.
    const char* texts[] = {
        "<cache fw=\"&#;\"/>",
        "<cache fw=\"1.2&#0;3\"/>",
        "<cache fw=\"&#x0;\"><command cmd=\"01\" rsp=\"02\"/></cache>",
    };
    // Each case must make the whole document absent, even the last one, which also carries a
    // well-formed command.
    for (const char* text : texts) {
        EXPECT_FALSE(ResponseCacheFile::parse(text).has_value()) << text;
    }
}

TEST(ResponseCacheFile, DeeplyNestedDocumentIsAbsentNotAStackOverflow) {
    // Under a megabyte, yet deep enough to exhaust a thread's stack in a
    // recursive parser.
    std::string text = "<cache fw=\"x\">";
    // 200000 tags of three bytes plus the 14-byte root make 600014 bytes.
    for (int i = 0; i < 200000; ++i) {
        text += "<a>";
    }
    ASSERT_LT(text.size(), ResponseCacheFile::max_file_size);
    EXPECT_FALSE(ResponseCacheFile::parse(text).has_value());
}

TEST(ResponseCacheFile, NestingAfterNodesThatEndEarlyIsAbsentNotAStackOverflow) {
    // An unknown <! node ends at its first '>', and a quote belongs to the
    // element name it stands in: the levels after either are real.
    for (const std::string prefix : {"<!x[>", "<a\">"}) {
        // Each prefix is padded with "<a>" up to the largest length that still fits max_file_size,
        // so the nesting is as deep as a readable file allows.
        std::string text = prefix;
        while (text.size() + 3 <= ResponseCacheFile::max_file_size) {
            text += "<a>";
        }
        EXPECT_FALSE(ResponseCacheFile::parse(text).has_value()) << prefix;
    }
}

class ResponseCacheFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The seed and test name make the directory unique per run and test. remove_all first
        // clears leftovers from a run that never reached TearDown.
        dir_ = std::filesystem::temp_directory_path() /
               ("portix_cache_test_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Joins a name onto the test directory and returns the narrow string that write_text and
    // read_text take.
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(ResponseCacheFileOnDisk, WriteReplacesTheFileAndLeavesNoTemporary) {
    const auto target = path("12.xml");
    // The first write makes the file exist, so the second one exercises replacement.
    ASSERT_TRUE(ResponseCacheFile::write_text(target, "old"));
    ASSERT_TRUE(ResponseCacheFile::write_text(target, "<cache fw=\"a\"/>\n"));
    const auto text = ResponseCacheFile::read_text(target);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("<cache fw=\"a\"/>"), std::string::npos);
    // Counting directory entries catches any temporary left beside the target: only the target
    // itself may remain.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ResponseCacheFileOnDisk, WriteReplacesTheFileInsteadOfRewritingIt) {
    const auto target = path("12.xml");
    ASSERT_TRUE(ResponseCacheFile::write_text(target, "old"));
    // A hard link shares the old file's contents for as long as it is rewritten in place.
    const auto link = dir_ / "link.xml";
    std::filesystem::create_hard_link(target, link);
    ASSERT_TRUE(ResponseCacheFile::write_text(target, "new"));
    EXPECT_EQ(ResponseCacheFile::read_text(target), std::optional<std::string>("new"));
    // The link still shows "old", so the target name now points at a new file rather than at
    // rewritten contents.
    EXPECT_EQ(ResponseCacheFile::read_text(link.string()), std::optional<std::string>("old"));
}

TEST_F(ResponseCacheFileOnDisk, NamesAreUtf8) {
    // The folder is made through a u8 path, then named to write_text and read_text as a narrow
    // string of UTF-8 bytes. The test passes only if narrow names are read as UTF-8.
    std::filesystem::create_directories(dir_ / std::filesystem::path(u8"Z\u00FCrich"));
    const std::string file = dir_.string() + "/Z\xC3\xBCrich/12.xml";
    ASSERT_TRUE(ResponseCacheFile::write_text(file, "x"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / std::filesystem::path(u8"Z\u00FCrich/12.xml")));
    EXPECT_EQ(ResponseCacheFile::read_text(file), std::optional<std::string>("x"));
}

TEST_F(ResponseCacheFileOnDisk, WriteIntoMissingFolderFails) {
    // write_text does not create parent folders: a missing folder makes it return false.
    EXPECT_FALSE(ResponseCacheFile::write_text(path("missing/12.xml"), "x"));
}

TEST_F(ResponseCacheFileOnDisk, MissingOrOversizedFilesReadAsAbsent) {
    // A missing file reads as absent rather than failing in any other way.
    EXPECT_FALSE(ResponseCacheFile::read_text(path("none.xml")).has_value());
    {
        // The file is written directly, one byte over the limit, and the inner scope closes the
        // stream before read_text opens it.
        std::ofstream big(path("big.xml"), std::ios::binary);
        big << std::string(ResponseCacheFile::max_file_size + 1, ' ');
    }
    EXPECT_FALSE(ResponseCacheFile::read_text(path("big.xml")).has_value());
}

} // namespace
} // namespace ffbtest::device
