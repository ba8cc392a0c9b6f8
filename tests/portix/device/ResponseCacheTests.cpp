// The response cache on its own: which replies it keeps and answers, and the
// binding of its file to the firmware.

#include "device/ResponseCache.hpp"

#include "device/FirmwareRecord.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace ffbtest::device {
namespace {

using portix::Byte;
using portix::FirmwareRecord;
using portix::ResponseCache;
using Bytes = std::vector<Byte>;

// Feature 2, function 1, with the software id in the low nibble of byte 3.
Bytes frame(Byte report_id, int software_id, Byte payload) {
    // Byte 3 keeps 0x10 in its high nibble, so with a fixed report id, two frames differ only in
    // software id or payload.
    return {report_id, 0xFF, 0x02, Byte(0x10 | software_id), payload, 0x00, 0x00};
}

TEST(ResponseCache, RepliesAnswerTheSameRequestUnderAnySoftwareId) {
    ResponseCache cache(0x1A01, "id", false);
    // store takes the request, the reply and the program's own software id. A reply carrying id 3
    // while the program uses 12 is refused, and the cache stays clean.
    EXPECT_FALSE(cache.store(frame(0x10, 12, 1), frame(0x11, 3, 9), 12))
        << "a reply to another program is not kept";
    EXPECT_FALSE(cache.dirty());
    ASSERT_TRUE(cache.store(frame(0x10, 12, 1), frame(0x11, 12, 9), 12));
    EXPECT_TRUE(cache.dirty());
    // lookup answers with the stored reply carrying the asker's software id: stored under 12 and
    // asked under 5, the reply comes back with 5.
    EXPECT_EQ(cache.lookup(frame(0x10, 5, 1), 5), frame(0x11, 5, 9));
    EXPECT_FALSE(cache.lookup(frame(0x10, 5, 2), 5)) << "other parameters";
    // A three-byte frame cannot form a key, so lookup returns empty instead of matching on part of
    // one.
    EXPECT_FALSE(cache.lookup({0x10, 0xFF, 0x02}, 5)) << "too short to be a request";
    // After clear the earlier reply is no longer answered.
    cache.clear();
    EXPECT_FALSE(cache.lookup(frame(0x10, 5, 1), 5));
}

class ResponseCacheFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("portix_response_cache_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string directory() const { return dir_.string() + "/"; }

    std::filesystem::path dir_;
};

TEST_F(ResponseCacheFiles, FileIsReadOnlyForTheFirmwareItWasWrittenFor) {
    {
        ResponseCache written(0x1A01, "id", false);
        written.set_directory(directory());
        ASSERT_TRUE(written.store(frame(0x10, 12, 1), frame(0x11, 12, 9), 12));
        written.write_file("firmware A");
        // write_file clears the dirty flag once the file is written.
        EXPECT_FALSE(written.dirty());
    }
    FirmwareRecord unknown;
    ResponseCache adopted(0x1A01, "id", false);
    adopted.set_directory(directory());
    // A record with no firmware text takes the firmware named in the file, and the file's entries
    // are loaded.
    adopted.read_file(unknown);
    EXPECT_EQ(unknown.text(), "firmware A") << "bound to the file's firmware";
    EXPECT_EQ(adopted.lookup(frame(0x10, 12, 1), 12), frame(0x11, 12, 9));

    FirmwareRecord other;
    // The record is bound to a different firmware, so read_file ignores the file's entries. It
    // marks the cache dirty so that the next write overwrites that file.
    ASSERT_TRUE(other.bind("firmware B"));
    ResponseCache refused(0x1A01, "id", false);
    refused.set_directory(directory());
    refused.read_file(other);
    EXPECT_FALSE(refused.lookup(frame(0x10, 12, 1), 12));
    EXPECT_TRUE(refused.dirty()) << "the next write replaces the other firmware's file";
}

} // namespace
} // namespace ffbtest::device
