// Crash reports fetched from the simulated Arbalest device through the 0x0103
// feature: whole, announced, refused by the device, and with the device's
// chunks cut short part-way by the reports that carry them.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "features/arbalest/MemfaultReportCollector.hpp"
#include "features/arbalest/interfaces/IFeature0103Memfault.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"
#include "tests/sim/SimArbalestMemfault.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Makes a report whose bytes follow seed + 7 * i modulo 256, e.g. seed 3 gives 3, 10, 17, and so
// on; different seeds keep the reports of two submodules apart.
Bytes report_of(std::size_t size, std::uint8_t seed) {
    Bytes report(size);
    for (std::size_t i = 0; i < size; ++i) {
        report[i] = static_cast<std::uint8_t>(seed + 7 * i);
    }
    return report;
}

struct SimFixture {
    // The simulation is installed before the fake device forwards to it. The feature is made at
    // the index the simulation reports, so its requests reach the simulated feature.
    explicit SimFixture(SimArbalestMemfault::Options options) {
        sim = install_arbalest_memfault(*simulated, std::move(options));
        device->forward_to(simulated);
        memfault = make_arbalest<IFeature0103Memfault>(device, 0x0103, sim->feature_index());
    }
    // Counts the requests for function 1 of feature 0x0103, the chunk request, as the simulated
    // device saw them.
    std::size_t chunk_requests() const {
        return simulated->request_count(RequestFilter::for_function(0x0103, 1));
    }

    std::shared_ptr<SimulatedVxpDevice> simulated =
        std::make_shared<SimulatedVxpDevice>(SimulatedVxpDevice::Protocol::Arbalest);
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<SimArbalestMemfault> sim;
    std::shared_ptr<IFeature0103Memfault> memfault;
};

class Announcements : public Subscriber<IIFeature0103Memfault::Event> {
public:
    void onMemfaultDebugChunksAvailable(const IIFeature0103Memfault::SubmoduleInfo& info) override {
        lists.push_back(info.submodules);
    }
    std::vector<std::vector<bool>> lists;
};

TEST(ArbalestMemfaultSim, ReportsAreFetchedWhole) {
    const Bytes first = report_of(100, 3);
    const Bytes second = report_of(14, 9);
    // Submodule 0 has an empty report, submodule 1 has a 100-byte report and submodule 2 has a
    // 14-byte one.
    SimFixture f({.reports = {{}, first, second}});
    ASSERT_TRUE(f.memfault);

    Announcements announcements;
    announcements.subscribe(f.memfault, immediate_executor());
    f.sim->announce();
    // An announcement marks true each submodule whose report is not empty.
    EXPECT_EQ(announcements.lists, (std::vector<std::vector<bool>>{{false, true, true}}));
    EXPECT_EQ(get_in_time(f.memfault->getSubmoduleInfo()).submodules,
              (std::vector<bool>{false, true, true}));

    EXPECT_EQ(get_in_time(MemfaultReportCollector::collect(f.memfault, 1)), first);
    EXPECT_EQ(f.sim->chunks_sent(), 8u) << "seven chunks of 14 bytes and one of 2";
    EXPECT_EQ(f.chunk_requests(), 9u) << "and the empty chunk that ends the report";
    EXPECT_EQ(get_in_time(MemfaultReportCollector::collect(f.memfault, 2)), second);
    // An empty report still ends with its empty chunk and yields no bytes.
    EXPECT_EQ(get_in_time(MemfaultReportCollector::collect(f.memfault, 0)), Bytes{});
    // Once each report has been collected, no submodule has chunks left.
    EXPECT_EQ(get_in_time(f.memfault->getSubmoduleInfo()).submodules,
              (std::vector<bool>{false, false, false}));
}

TEST(ArbalestMemfaultSim, ChunksCutShortPartWayFailTheReport) {
    // From the fourth chunk on, the simulation sends chunks longer than the report that carries
    // them.
    SimFixture f({.reports = {report_of(200, 1)}, .oversized_from = 3});
    auto report = MemfaultReportCollector::collect(f.memfault, 0);
    // The decode error of the cut chunk fails the collected future with std::out_of_range, not a
    // PortixException.
    EXPECT_THROW(get_in_time(report), std::out_of_range);
    EXPECT_EQ(f.chunk_requests(), 4u) << "three whole chunks, then the one cut short";
}

TEST(ArbalestMemfaultSim, ALargerReportThanTheHostTakesIsRefused) {
    SimFixture f({.reports = {report_of(100, 1)}});
    // The third argument caps the report size in bytes; the fourth chunk is still requested before
    // the cap refuses it.
    auto report = MemfaultReportCollector::collect(f.memfault, 0, 50);
    EXPECT_EQ(failure_of(std::move(report)).code, ErrorCode::WrongSize);
    EXPECT_EQ(f.chunk_requests(), 4u) << "three chunks make 42 bytes, the fourth would pass 50";
}

TEST(ArbalestMemfaultSim, ASubmoduleTheDeviceLacksIsItsError) {
    // Only submodule 0 exists, so the device refuses submodule 4. Its error arrives as
    // ArbppInvalidParam after a single request, with no retry.
    SimFixture f({.reports = {report_of(10, 1)}});
    EXPECT_EQ(failure_of(MemfaultReportCollector::collect(f.memfault, 4)).code,
              ErrorCode::ArbppInvalidParam);
    EXPECT_EQ(f.chunk_requests(), 1u);
}

} // namespace
} // namespace ffbtest::features
