#pragma once
// A test fixture over a FakeObjectLedger: after the test (and every member
// of a derived fixture) is gone, every fake runtime object made during the
// test must have been released exactly once.
#include "tests/winrtsim/FakeObjectLedger.hpp"

#include <gtest/gtest.h>

namespace ffbtest::winrt {

class FakeWinRTTest : public ::testing::Test {
protected:
    ~FakeWinRTTest() override {
        for (const std::string& fault : ledger_.faults()) {
            ADD_FAILURE() << fault;
        }
        for (const std::string& held : ledger_.referenced()) {
            ADD_FAILURE() << "still referenced after the test: " << held;
        }
    }

    FakeObjectLedger& ledger() { return ledger_; }

private:
    FakeObjectLedger ledger_;
};

} // namespace ffbtest::winrt
