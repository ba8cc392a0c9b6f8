/*
 * Declares the RF test feature on the Feature base, its FeatureCreator mixin and its interface.
 * Each of the eight calls maps to one device function of the same number, and every request goes
 * through the private run helper.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1890RfTest.hpp"

namespace portix {

class Feature1890RfTest : public Feature,
                          public FeatureCreator<Feature1890RfTest>,
                          public IFeature1890RfTest {
public:
    Feature1890RfTest(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                      int protocol_kind);

    // The only call that returns data: result receives a big-endian word from the reply.
    bool RfTestFunction0(int value32, int byte4, int channel, int selector, int byte7, int byte8,
                         int value16, int byte11, int byte12, int* result) override;
    // Functions 1, 2 and 7 share the same 6-byte layout.
    bool RfTestFunction1(int channel, int selector, int value16, int byte4, int byte5) override;
    bool RfTestFunction2(int channel, int selector, int value16, int byte4, int byte5) override;
    // Functions 3 and 4 share an 8-byte layout with two checked channels.
    bool RfTestFunction3(int channel, int channel2, int selector, int byte3, int byte4, int byte5,
                         int value16) override;
    bool RfTestFunction4(int channel, int channel2, int selector, int byte3, int byte4, int byte5,
                         int value16) override;
    bool RfTestFunction5(int value32, int byte4, int channel, int selector, int byte7, int byte8,
                         int value16, int byte11, int byte12) override;
    // Uses the 8-byte head of functions 0 and 5 but a shorter 11-byte tail.
    bool RfTestFunction6(int value32, int byte4, int channel, int selector, int byte7, int value16,
                         int byte10) override;
    bool RfTestFunction7(int channel, int selector, int value16, int byte4, int byte5) override;

private:
    // Configures the device, then sends; the payload, or nothing with the
    // thread's last error set.
    std::optional<std::vector<Byte>> run(int function, std::vector<Byte> params,
                                         std::size_t min_length = 0);
};

} // namespace portix
