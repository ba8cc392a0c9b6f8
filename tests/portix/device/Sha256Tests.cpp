#include "device/Sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ffbtest::device {
namespace {

struct Vector {
    std::string input;
    const char* digest;
};

// The FIPS 180-4 example messages, which between them cover an empty input,
// one block, a message that spills its length into a second block, and two
// full blocks of data.
TEST(Sha256, StandardVectors) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "m"
         "nopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(portix::sha256_hex(v.input), v.digest) << "input length " << v.input.size();
    }
}

} // namespace
} // namespace ffbtest::device
