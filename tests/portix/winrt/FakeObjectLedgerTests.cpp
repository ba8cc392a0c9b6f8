// The ledger the runtime fakes report to is what every "released exactly
// once" check in these tests stands on: it must catch both faults.
#include "tests/winrtsim/FakeBuffer.hpp"
#include "tests/winrtsim/FakeObjectLedger.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ffbtest::winrt {
namespace {

TEST(FakeObjectLedgerTest, CatchesAReleaseTooManyAndAReferenceNeverReleased) {
    FakeObjectLedger ledger;
    auto released_twice = make_fake<FakeBuffer>(std::vector<std::uint8_t>{1});
    auto kept = make_fake<FakeBuffer>(std::vector<std::uint8_t>{2});
    kept->AddRef();

    platform::winrt::IBuffer* raw = released_twice.Detach();
    raw->Release();
    // Safe here: the released fake stays until the ledger ends.
    raw->Release();
    kept.Reset();

    ASSERT_EQ(ledger.faults().size(), 1u);
    EXPECT_NE(ledger.faults()[0].find("Release after the last reference"), std::string::npos);
    ASSERT_EQ(ledger.referenced().size(), 1u);
    EXPECT_NE(ledger.referenced()[0].find("FakeBuffer (1 references)"), std::string::npos);
}

} // namespace
} // namespace ffbtest::winrt
