// Every operation of every feature interface of the registration table, as a
// call that takes its arguments from fuzz bytes: the requests whose replies a
// feature decodes.
#pragma once

#include "features/framework/IFeature.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fuzzing {

// Argument bytes of one call; reads past the end give zeros.
class ArgSource {
public:
    ArgSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::vector<std::uint8_t> bytes(std::size_t most) {
        const std::size_t count = byte() % (most + 1);
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(byte());
        }
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

using FeatureCall = std::function<void(portix::IFeature&, ArgSource&)>;

struct FeatureRow {
    unsigned id;
    int kind;
    std::vector<FeatureCall> calls;
};

// The rows of the registration table, in its order.
const std::vector<FeatureRow>& feature_rows();

} // namespace fuzzing
