/*
 * Declares the multi-platform class over Feature, FeatureCreator and its interface; every getter
 * takes pointer outputs written through kit::output and returns false on a failed request.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4531MultiPlatform.hpp"

namespace portix {

class Feature4531MultiPlatform : public Feature,
                                 public FeatureCreator<Feature4531MultiPlatform>,
                                 public IFeature4531MultiPlatform {
public:
    Feature4531MultiPlatform(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    // first comes from a signed 16-bit field.
    bool GetFeatureInfo(int* first, short* second, short* third, short* fourth, short* fifth,
                        short* sixth) override;
    // index is sent as the only parameter; the reply must be at least 16 bytes.
    bool GetPlatformDescriptor(unsigned char index, std::vector<Byte>* descriptor) override;
    bool GetPlatformSetting(unsigned char index, short* v0, short* v1, short* v2, short* v3,
                            short* v4, short* v5) override;
    // Sends index then value, with no minimum reply length.
    bool SetPlatformSetting(unsigned char index, unsigned char value) override;

    // Every event index is a platform change.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
