// Arbalest crash-report chunks (0x0103): submodule lists and chunks whose
// count or length is checked against the reply that carried it, the
// availability event, and the report joined from a scripted device's chunks
// within the host's size limit.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/arbalest/MemfaultReportCollector.hpp"
#include "features/arbalest/interfaces/IFeature0103Memfault.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Memfault = IIFeature0103Memfault;

// Feature index for this file's fixture, echoed as the third byte of each frame.
constexpr std::uint8_t kIndex = 0x06;

struct Fixture {
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0103Memfault> memfault =
        make_arbalest<IFeature0103Memfault>(device, 0x0103, kIndex);
};

// Builds a chunk reply: a two-byte big-endian length, then the data. Three bytes give {0x00, 0x03,
// ...} and 256 bytes give {0x01, 0x00, ...}.
Bytes chunk_reply(const Bytes& chunk) {
    Bytes reply{static_cast<std::uint8_t>(chunk.size() >> 8),
                static_cast<std::uint8_t>(chunk.size())};
    reply.insert(reply.end(), chunk.begin(), chunk.end());
    return reply;
}

// getSubmoduleInfo is function 0 (0x01) with no argument; getMemfaultChunks is function 1 (0x11)
// followed by the submodule byte.
TEST(ArbalestMemfault, RequestFrames) {
    Fixture f;
    ASSERT_TRUE(f.memfault);
    expect_frames(f.device, {
                                {"getSubmoduleInfo",
                                 [&] { f.memfault->getSubmoduleInfo().ignore(); },
                                 {0x10, 0xFF, kIndex, 0x01}},
                                {"getMemfaultChunks(7)",
                                 [&] { f.memfault->getMemfaultChunks(7).ignore(); },
                                 {0x10, 0xFF, kIndex, 0x11, 0x07}},
                            });
}

// Byte 0 is the entry count and each following byte is one entry, true when non-zero, so 0x05
// reads true; bytes past the counted entries are ignored. A reply of only the count, or of
// nothing, gives an empty list. A count reaching past the reply throws std::out_of_range. The
// count-15 case shows a long-report payload is read as 16 bytes, the given ones then zeros; count
// 255 overruns it.
TEST(ArbalestMemfault, DecodesSubmoduleListsWithinTheirReply) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        std::vector<bool> submodules;
        bool out_of_range = false;
    } cases[] = {
        {"three entries", exact_reply({0x03, 0x01, 0x00, 0x05}), {true, false, true}},
        {"count 0", exact_reply({0x00, 0x01}), {}},
        {"one byte", exact_reply({0x03}), {}},
        {"empty", exact_reply({}), {}},
        {"bytes behind the entries", exact_reply({0x02, 0x01, 0x00, 0xAA}), {true, false}},
        {"count beyond the reply", exact_reply({0x04, 0x01, 0x01}), {}, true},
        {"count 255 in a long report", FakeOutcome::payload({0xFF, 0x01}), {}, true},
        {"count 15 fills a long report", FakeOutcome::payload({0x0F, 0x01}),
         std::vector<bool>{true, false, false, false, false, false, false, false, false, false,
                           false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        auto result = f.memfault->getSubmoduleInfo();
        if (c.out_of_range) {
            EXPECT_THROW(get_in_time(result), std::out_of_range);
        } else {
            EXPECT_EQ(get_in_time(result).submodules, c.submodules);
        }
    }
}

TEST(ArbalestMemfault, DecodesChunksWithinTheirReply) {
    // A 256-byte chunk needs the high length byte 0x01; i ^ 0x5A makes each byte differ from its
    // index, so a shifted copy shows.
    Bytes long_chunk(256);
    for (std::size_t i = 0; i < long_chunk.size(); ++i) {
        long_chunk[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    }
    // Bytes past the length are ignored. A length with no data behind it, a single byte, or an
    // empty reply each give an empty chunk. A length reaching past data that is present throws
    // std::out_of_range. In a 16-byte long report, a length of 14 fits exactly after the two
    // length bytes, and 15 overruns by one.
    struct Case {
        const char* what;
        FakeOutcome reply;
        Bytes chunk;
        bool out_of_range = false;
    } cases[] = {
        {"three bytes and one behind",
         exact_reply({0x00, 0x03, 0xAA, 0xBB, 0xCC, 0xDD}),
         {0xAA, 0xBB, 0xCC}},
        {"length 0", exact_reply({0x00, 0x00, 0xAA}), {}},
        {"a length alone", exact_reply({0x00, 0x05}), {}},
        {"one byte", exact_reply({0x01}), {}},
        {"empty", exact_reply({}), {}},
        {"length beyond the reply", exact_reply({0x00, 0x05, 0xAA, 0xBB}), {}, true},
        {"256 bytes", exact_reply(chunk_reply(long_chunk)), long_chunk},
        {"length 0xFFFF in a long report", FakeOutcome::payload({0xFF, 0xFF, 0x01}), {}, true},
        {"length 15 in a long report", FakeOutcome::payload({0x00, 0x0F, 0x01}), {}, true},
        {"length 14 fills a long report", FakeOutcome::payload({0x00, 0x0E, 0x01}),
         Bytes{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        auto result = f.memfault->getMemfaultChunks(1);
        if (c.out_of_range) {
            EXPECT_THROW(get_in_time(result), std::out_of_range);
        } else {
            EXPECT_EQ(get_in_time(result).bytes, c.chunk);
        }
    }
}

class ChunkEvents : public Subscriber<Memfault::Event> {
public:
    void onMemfaultDebugChunksAvailable(const Memfault::SubmoduleInfo& info) override {
        lists.push_back(info.submodules);
    }
    std::vector<std::vector<bool>> lists;
};

// Only event 0 announces, and only when its list has entries: two false entries still announce,
// while count 0 or an empty payload do not, and event 1 is ignored. A count past the payload
// throws out of dispatch_report itself and delivers nothing.
TEST(ArbalestMemfault, AnnouncesChunksForNonEmptyLists) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::vector<bool>> lists;
        bool out_of_range = false;
    } cases[] = {
        {"two entries", 0, {0x02, 0x00, 0x00}, {{false, false}}},
        {"count 0", 0, {0x00}, {}},
        {"empty", 0, {}, {}},
        {"event 1", 1, {0x02, 0x01, 0x01}, {}},
        {"count beyond the payload", 0, {0x05, 0x01}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto labels = std::make_shared<LabelExecutor>();
        ChunkEvents events;
        events.subscribe(f.memfault, executor(labels));
        auto feature = std::dynamic_pointer_cast<Feature>(f.memfault);
        if (c.out_of_range) {
            EXPECT_THROW(feature->dispatch_report(c.event, c.payload), std::out_of_range);
        } else {
            EXPECT_NO_THROW(feature->dispatch_report(c.event, c.payload));
        }
        EXPECT_EQ(events.lists, c.lists);
        EXPECT_EQ(
            labels->labels(),
            std::vector<std::string>(c.lists.size(),
                                     "Feature0103Memfault::Event::onMemfaultDebugChunksAvailable"));
    }
}

// Both requests carry each scripted failure through to their futures with the mapped code.
TEST(ArbalestMemfault, RequestFailuresPassThrough) {
    Fixture f;
    expect_async_failures(f.device, {
                                        {"getSubmoduleInfo", failing<Memfault::SubmoduleInfo>([&] {
                                             return f.memfault->getSubmoduleInfo();
                                         })},
                                        {"getMemfaultChunks", failing<Memfault::ChunkData>([&] {
                                             return f.memfault->getMemfaultChunks(0);
                                         })},
                                    });
}

// ---- the report joined from its chunks ----

TEST(MemfaultReportCollector, JoinsChunksUntilTheEmptyOne) {
    // Chunks join in order until one of length 0 arrives. All three requests repeat the same frame
    // for submodule 2, so each chunk is told apart only by its reply.
    Fixture f;
    f.device->script_payloads({chunk_reply({'A', 'B', 'C'}), chunk_reply({'D', 'E'}), {0x00, 0x00}},
                              false);
    EXPECT_EQ(get_in_time(MemfaultReportCollector::collect(f.memfault, 2)),
              (Bytes{'A', 'B', 'C', 'D', 'E'}));
    EXPECT_EQ(f.device->frames(), std::vector<Bytes>(3, Bytes{0x10, 0xFF, kIndex, 0x11, 0x02}));
}

TEST(MemfaultReportCollector, AReportOfOnlyAnEmptyChunkIsEmpty) {
    Fixture f;
    // An exact empty reply decodes as an empty chunk and so ends the report after one request.
    f.device->script(exact_reply({}));
    EXPECT_TRUE(get_in_time(MemfaultReportCollector::collect(f.memfault, 0)).empty());
    EXPECT_EQ(f.device->frames().size(), 1u);
}

// The second request fails, so collect asks nothing more: two frames go out and the third scripted
// reply stays unused. A length of 9 over two data bytes fails decoding with std::out_of_range, and
// device error 5 arrives as ArbppInvalidParam.
TEST(MemfaultReportCollector, StopsAtTheFirstFailedChunk) {
    struct Case {
        const char* what;
        FakeOutcome failure;
        std::function<void(future<std::vector<Byte>>)> check;
    } cases[] = {
        {"a chunk cut short", exact_reply({0x00, 0x09, 'D', 'E'}),
         [](future<std::vector<Byte>> r) { EXPECT_THROW(get_in_time(r), std::out_of_range); }},
        {"a device error", FakeOutcome::device_error(5),
         [](future<std::vector<Byte>> r) {
             EXPECT_EQ(failure_of(std::move(r)).code, ErrorCode::ArbppInvalidParam);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(exact_reply(chunk_reply({'A', 'B', 'C'})));
        f.device->script(c.failure);
        f.device->script(exact_reply(chunk_reply({'F'})));
        c.check(MemfaultReportCollector::collect(f.memfault, 1));
        EXPECT_EQ(f.device->frames().size(), 2u) << "nothing asked after the failure";
        EXPECT_EQ(f.device->scripted_left(), 1u);
    }
}

// The limit is checked against the running total after each chunk, and a total equal to it passes.
// Chunks of 3 and 2 bytes make 5, so limit 5 succeeds after three requests. Limit 4 fails once the
// second chunk brings the total to 5, and limit 2 fails on the first chunk's 3.
TEST(MemfaultReportCollector, RefusesAReportPastItsLimit) {
    struct Case {
        const char* what;
        std::size_t limit;
        bool whole;
        std::size_t requests;
    } cases[] = {
        {"exactly at the limit", 5, true, 3},
        {"one byte past the limit", 4, false, 2},
        {"the first chunk past the limit", 2, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script_payloads(
            {chunk_reply({'A', 'B', 'C'}), chunk_reply({'D', 'E'}), {0x00, 0x00}}, false);
        auto report = MemfaultReportCollector::collect(f.memfault, 0, c.limit);
        if (c.whole) {
            EXPECT_EQ(get_in_time(report).size(), 5u);
        } else {
            EXPECT_EQ(failure_of(std::move(report)).code, ErrorCode::WrongSize);
        }
        EXPECT_EQ(f.device->frames().size(), c.requests);
    }
}

TEST(MemfaultReportCollector, ADeviceRepeatingItsChunkForeverIsStoppedAtTheLimit) {
    Fixture f;
    // The responder never sends the empty chunk, so only the 100-byte limit ends the collection.
    f.device->set_responder(
        [](const RecordedRequest&) { return exact_reply(chunk_reply(Bytes(10, 0xEE))); });
    auto report = MemfaultReportCollector::collect(f.memfault, 0, 100);
    EXPECT_EQ(failure_of(std::move(report)).code, ErrorCode::WrongSize);
    EXPECT_EQ(f.device->frames().size(), 11u)
        << "ten chunks fill the limit, the eleventh is refused";
}

TEST(MemfaultReportCollector, ALongReportOfImmediateRepliesIsFetchedInALoop) {
    // Every reply completes inside its request: joined by recursion, 20,000
    // chunks would overflow the stack.
    constexpr std::size_t kChunks = 20000;
    Fixture f;
    std::atomic<std::size_t> asked{0};
    // Request n gets a one-byte chunk holding n modulo 256; after 20,000 chunks the responder
    // sends the empty chunk.
    f.device->set_responder([&asked](const RecordedRequest&) {
        const auto n = asked.fetch_add(1);
        return exact_reply(n < kChunks ? chunk_reply({static_cast<std::uint8_t>(n)})
                                       : Bytes{0x00, 0x00});
    });
    const auto report = get_in_time(MemfaultReportCollector::collect(f.memfault, 0));
    ASSERT_EQ(report.size(), kChunks);
    // The last byte checks order and count together: chunk 19,999 holds 19,999 modulo 256, which
    // is 31.
    EXPECT_EQ(report[kChunks - 1], static_cast<std::uint8_t>(kChunks - 1));
}

// Here replies complete through a job-queue executor rather than inside the request call, so
// collect has to carry on from those completions.
TEST(MemfaultReportCollector, JoinsRepliesCompletedOnTheDevicesThread) {
    FakeDevice::Options options;
    options.software_id = 1;
    options.protocol = Feature::kProtocolArbalest;
    options.executor = FakeDevice::ExecutorKind::JobQueue;
    options.complete_on_executor = true;
    auto device = FakeDevice::create(options);
    auto memfault = make_arbalest<IFeature0103Memfault>(device, 0x0103, kIndex);
    Bytes expected;
    // Chunk k holds k + 1 bytes of value k, so the twenty chunks make 1 + 2 + ... + 20 = 210
    // bytes, followed by the empty chunk that ends the report.
    for (std::uint8_t k = 0; k < 20; ++k) {
        const Bytes chunk(k + 1, k);
        device->script(exact_reply(chunk_reply(chunk)));
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    device->script(exact_reply({0x00, 0x00}));
    EXPECT_EQ(get_in_time(MemfaultReportCollector::collect(memfault, 3)), expected);
}

} // namespace
} // namespace ffbtest::features
