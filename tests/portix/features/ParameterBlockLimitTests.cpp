// Caller-supplied parameter blocks of the raw-access features: a block that
// fills one request goes out whole; one byte more is refused before anything
// is sent, rather than framed into a report longer than the device takes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/device_info/Feature00d0DFU.hpp"
#include "features/power_lighting/Feature1500ForcePairing.hpp"
#include "features/power_lighting/Feature1800GenericTest.hpp"
#include "features/power_lighting/Feature1801ManufacturingMode.hpp"
#include "features/power_lighting/Feature1807ConfigurableProperties.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

constexpr std::uint8_t kIndex = 0x0C;
// A long request: 4 header bytes and 16 parameter bytes.
constexpr std::size_t kLongFrame = 20;

// Runs the operation with `block`; Success or the code it failed with.
using Operation = std::function<ErrorCode(FakeDevice&, const Bytes& block)>;

template <class F>
std::shared_ptr<F> make_on(FakeDevice& device, int id) {
    return device.make<F>(id, kIndex);
}

ErrorCode sync_result(bool ok) {
    return ok ? ErrorCode::Success : last_error_status().code;
}

template <class T>
ErrorCode async_result(future<T> pending) {
    try {
        get_in_time(pending);
        return ErrorCode::Success;
    } catch (const PortixException& e) {
        return e.status().code;
    }
}

TEST(ParameterBlockLimit, BlocksLongerThanOneRequestAreRefusedUnsent) {
    struct Case {
        const char* operation;
        // Caller bytes that exactly fill the request's parameters.
        std::size_t limit;
        Operation call;
    } cases[] = {
        {"0x1800 RunTest: the test id takes one byte", 15,
         [](FakeDevice& d, const Bytes& block) {
             // Test id 0 is what the zero-filled reply repeats.
             return sync_result(
                 make_on<Feature1800GenericTest>(d, 0x1800)->RunTest(0, block, nullptr));
         }},
        {"0x1801 RunCommand", 16,
         [](FakeDevice& d, const Bytes& block) {
             return sync_result(
                 make_on<Feature1801ManufacturingMode>(d, 0x1801)->RunCommand(2, block, nullptr));
         }},
        {"0x1807 WritePropertyChunk", 16,
         [](FakeDevice& d, const Bytes& block) {
             return sync_result(
                 make_on<Feature1807ConfigurableProperties>(d, 0x1807)->WritePropertyChunk(block));
         }},
        {"0x1500 setForcePairing", 16,
         [](FakeDevice& d, const Bytes& block) {
             return async_result(
                 make_on<Feature1500ForcePairing>(d, 0x1500)->setForcePairing(block));
         }},
        {"0x00D0 SendDfuFunction4_async", 16,
         [](FakeDevice& d, const Bytes& block) {
             return async_result(make_on<Feature00d0DFU>(d, 0x00D0)->SendDfuFunction4_async(block));
         }},
        {"0x00D0 SendDfuFunction4", 16,
         [](FakeDevice& d, const Bytes& block) {
             int status = -1;
             return sync_result(
                 make_on<Feature00d0DFU>(d, 0x00D0)->SendDfuFunction4(block, status, nullptr));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        {
            auto device = make_device();
            device->script(FakeOutcome::payload({}));
            set_last_error_code(ErrorCode::Success);
            EXPECT_EQ(c.call(*device, Bytes(c.limit, 0x5A)), ErrorCode::Success);
            const auto frames = device->frames();
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].size(), kLongFrame);
            EXPECT_EQ(frames[0].back(), 0x5A) << "the block's last byte goes out";
        }
        {
            auto device = make_device();
            device->script(FakeOutcome::payload({}));
            set_last_error_code(ErrorCode::Success);
            EXPECT_EQ(c.call(*device, Bytes(c.limit + 1, 0x5A)), ErrorCode::Vxp20InvalidArgument);
            EXPECT_TRUE(device->frames().empty());
        }
    }
}

} // namespace
} // namespace ffbtest::features
