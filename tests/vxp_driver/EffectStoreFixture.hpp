// An effect store of device 10000 whose messages are kept for inspection.
#pragma once

#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/RecordingEffectMessages.hpp"
#include "vxp_driver/directinput/EffectStore.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ffbtest::vxp {

class EffectStoreFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t kSerial = 10000;

    EffectStoreFixture() { store.set_serial_number(kSerial); }

    // A new effect; fails the test when it is refused.
    DWORD create(DWORD effect_id, EffectDescription& description, DWORD flags = kAllParameters) {
        DWORD handle = 0;
        bool changed = false;
        EXPECT_TRUE(store.download(effect_id, &handle, description.get(), flags, &changed));
        return handle;
    }

    Norv::DirectInput::EffectParameters parameters(DWORD handle) {
        const auto effect = store.find(handle);
        EXPECT_TRUE(effect.has_value());
        return effect ? effect->parameters() : Norv::DirectInput::EffectParameters{};
    }

    std::shared_ptr<RecordingEffectMessages> messages = std::make_shared<RecordingEffectMessages>();
    Norv::DirectInput::EffectStore store{messages};
};

} // namespace ffbtest::vxp
