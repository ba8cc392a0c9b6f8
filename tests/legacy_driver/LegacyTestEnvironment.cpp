// The test program has no DllMain of the driver: attach the module state once.
#include "legacy_driver/com/LegacyModule.hpp"

#include <gtest/gtest.h>

namespace ffbtest::legacy {
namespace {

class LegacyModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { LegacyModuleProcessAttach(GetModuleHandleW(nullptr)); }
    void TearDown() override { LegacyModuleProcessDetach(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LegacyModuleEnvironment);

} // namespace
} // namespace ffbtest::legacy
