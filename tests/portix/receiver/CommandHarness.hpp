// A fake device that answers register commands, for the tests of
// portix::VXP10Command: every request gets the scripted outcome, else a long
// frame echoing bytes 1 to 3 with zero data. A receiver of kind 0 can be asked
// for.
#pragma once

#include "tests/common/FutureCode.hpp"
#include "tests/sim/FakeDevice.hpp"

#include "core/ErrorStatus.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/future.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ffbtest::receiver {

using portix::Byte;
using portix::ErrorCode;

class CommandDevice : public FakeDevice {
public:
    static std::shared_ptr<CommandDevice> create(bool kind0 = false,
                                                 ExecutorKind executor = ExecutorKind::Immediate) {
        Options options;
        options.executor = executor;
        auto device = std::shared_ptr<CommandDevice>(new CommandDevice(options, kind0));
        device->set_responder(
            [](const RecordedRequest&) { return FakeOutcome::payload(Bytes(16, 0)); });
        return device;
    }

    bool is_receiver_kind0() override { return kind0_; }

private:
    CommandDevice(Options options, bool kind0) : FakeDevice(options), kind0_(kind0) {}

    const bool kind0_;
};

using ffbtest::code_of;

inline ErrorCode last_code() {
    return portix::last_error_status().code;
}

inline std::string last_detail() {
    const char* detail = portix::last_error_status().detail;
    return detail != nullptr ? detail : "";
}

// A frame of `length` bytes starting with `head`, zero-filled.
inline Bytes padded(Bytes head, std::size_t length) {
    head.resize(length, 0);
    return head;
}

} // namespace ffbtest::receiver
