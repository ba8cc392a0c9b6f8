// The response cache and its file.

#include "tests/portix/device/DeviceHarness.hpp"

#include "device/ResponseCacheFile.hpp"

#include <filesystem>
#include <fstream>

namespace ffbtest::device {
namespace {

using ffbtest::SimulatedTransport;

// Each test gets its own directory in the temp area, named after the test; SetUp removes any
// leftovers from an earlier run.
class DeviceCache : public DeviceHarness {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("portix_device_cache_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The harness's teardown runs before the directory is removed.
        DeviceHarness::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // The persist path is passed with a trailing slash, as a directory prefix.
    std::string persist() const { return dir_.string() + "/"; }
    // Path of the cache file for the default simulated wheel, built from its product id and id.
    std::string long_file() const {
        return portix::ResponseCacheFile::long_name(
            persist(), SimulatedTransport::Options{}.product_id, SimulatedTransport::Options{}.id);
    }

    // A second device object over a new transport of the same wheel, as after a
    // reconnection or in another run of the program.
    void reconnect() {
        device->close();
        device.reset();
        // Syncing after closing lets the host finish queued work before a new device starts; the
        // first test then expects the file to exist.
        host->sync();
        start();
    }

    std::filesystem::path dir_;
};

TEST_F(DeviceCache, SecondConnectionDiscoversEntirelyFromTheFile) {
    peer->add_feature(0x8123);
    start();
    device->set_persist(persist());
    const auto first = get_in_time(device->features_async());
    ASSERT_EQ(first.size(), 4u);
    reconnect();
    ASSERT_TRUE(std::filesystem::exists(long_file()));
    device->set_persist(persist());
    // The frame count is taken before the second discovery, so any frame sent to the wheel would
    // show up as a difference.
    const auto frames_before = peer->received_frames().size();
    const auto second = get_in_time(device->features_async());
    ASSERT_EQ(second.size(), 4u);
    for (std::size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(second[i]->feature_id(), first[i]->feature_id());
    }
    EXPECT_EQ(peer->received_frames().size(), frames_before) << "the wheel saw no frames";
    EXPECT_FALSE(device->firmware_string().empty()) << "adopted from the file";
}

TEST_F(DeviceCache, DamagedFilesAreTreatedAsAbsent) {
    start();
    // One file is cut off in mid-tag and one is 10 bytes over max_file_size; both must be ignored
    // without throwing.
    const std::string damaged[] = {"<cache fw=\"x\"><command",
                                   std::string(portix::ResponseCacheFile::max_file_size + 10, ' ')};
    for (const auto& text : damaged) {
        {
            std::ofstream out(long_file(), std::ios::binary | std::ios::trunc);
            out << text;
        }
        EXPECT_NO_THROW(device->set_persist(persist()));
        EXPECT_TRUE(device->firmware_string().empty());
    }
    // Even with a damaged file, the device still discovers from the wheel.
    EXPECT_TRUE(get_in_time(device->feature_by_id_async(0x0001, 3)));
}

TEST_F(DeviceCache, EntryForAnotherFeatureOrFunctionIsNotUsed) {
    start();
    const auto request = root_request(0x42);
    portix::ResponseCacheFile::Entries entries;
    Bytes key = request;
    // The key is the root request with byte 3 set to the stored reply's byte 3, so the reply's
    // feature index of 5 is the only thing that cannot match.
    key[3] = 0x1A;
    // The stored reply claims feature index 5: it cannot answer a root request.
    entries[key] = {0x11, 0xFF, 0x05, 0x1A, 9, 9, 9};
    ASSERT_TRUE(portix::ResponseCacheFile::write_text(
        long_file(), portix::ResponseCacheFile::print("fw", "p", entries)));
    device->set_persist(persist());
    const auto reply = get_in_time(submit(request, 1));
    // Index 0 and one frame received show that the reply came from the wheel, not the file.
    EXPECT_EQ(reply.at(2), 0x00);
    EXPECT_EQ(peer->received_frames().size(), 1u) << "asked the device instead";
}

TEST_F(DeviceCache, FailedWriteKeepsTheEntriesForTheNextWrite) {
    start();
    device->set_persist(persist());
    ASSERT_TRUE(get_in_time(device->feature_by_id_async(0x0001, 3)));
    ASSERT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
    auto write_back = host->timer(portix::Device::kCacheWriteTimer);
    ASSERT_TRUE(write_back->armed());
    // Removing the directory makes the write-back fail.
    std::filesystem::remove_all(dir_);
    write_back->fire();
    host->sync();
    EXPECT_FALSE(std::filesystem::exists(long_file()));
    std::filesystem::create_directories(dir_);
    // Firing the timer again after the directory exists writes the file, so the entries were kept
    // after the failed write.
    write_back->fire();
    host->sync();
    EXPECT_TRUE(std::filesystem::exists(long_file()));
}

TEST_F(DeviceCache, ForgettingTheCacheSendsTheNextRequestAgain) {
    start();
    get_in_time(submit(root_request(1), 1));
    get_in_time(submit(root_request(1), 1));
    // The repeated request is answered from the cache, so the wheel sees only one frame.
    EXPECT_EQ(peer->received_frames().size(), 1u);
    EXPECT_TRUE(device->forget("responses"));
    get_in_time(submit(root_request(1), 1));
    EXPECT_EQ(peer->received_frames().size(), 2u);
    // A protocol other than -1 shows that the feature table survived forgetting the responses.
    EXPECT_NE(device->feature_table().protocol(), -1) << "only the cache was emptied";
}

} // namespace
} // namespace ffbtest::device
