/*
 * Declares the gesture feature that decodes chained gesture records, with its private decoders and
 * the fields that carry gesture state from one report to the next.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature6500Gestures.hpp"

namespace portix {

// Keeps the current swipe's direction and the running zoom and rotation
// between reports; reports of one object must not be decoded concurrently.
class Feature6500Gestures : public Feature,
                            public FeatureCreator<Feature6500Gestures>,
                            public IFeature6500Gestures {
public:
    Feature6500Gestures(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    bool GetCount(int* count) override;
    bool GetGestureAt(int index, int* first, int* second, int* third) override;
    bool GetGestureState(int id, std::uint16_t* state) override;
    bool SetGestureState(int id, int value) override;
    bool GetGestureData(int id, int key, Byte* buffer, std::size_t size) override;
    bool Reserved5() override;
    bool Reserved6() override;
    // Decodes like onFeatureReport; the int argument is unused.
    bool ProcessReport(int unused, const std::vector<Byte>& payload) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    void decode(const std::vector<Byte>& payload);
    void decode_record(std::uint16_t id, std::uint8_t phase, const std::vector<Byte>& data);

    // Set at each swipe start and reused by that swipe's later records; None until the first
    // swipe.
    Report::Direction swipeDirection_ = Report::None;
    // Value at the last zoom start and the running sum of deltas since then; the rotation fields
    // below keep the same pair.
    std::int32_t zoomStart_ = 0;
    std::int32_t zoomValue_ = 0;
    std::int32_t rotateStart_ = 0;
    std::int32_t rotateValue_ = 0;
};

} // namespace portix
