/*
 * Answers each asynchronous receiver query of the stub with a future that is already ready,
 * holding a default-built value or nothing, so a caller waiting on it returns at once.
 */
#include "transports/ReceiverStub.hpp"

#include "core/make_ready_future.hpp"

namespace portix {

ReceiverStub::~ReceiverStub() = default;

future<IIReceiver::DfuControlInfo> ReceiverStub::read_dfu_control() {
    return make_ready_future(DfuControlInfo{});
}

// The arguments are ignored, and the returned future completes without an error.
future<void> ReceiverStub::set_dfu_control(std::int32_t, std::vector<Byte>) {
    return make_ready_future();
}

future<std::vector<Byte>> ReceiverStub::read_register_fb_async() {
    return make_ready_future(std::vector<Byte>());
}

future<IIReceiver::SoftwareExtraInformation>
ReceiverStub::read_software_extra_information_async(std::int32_t) {
    return make_ready_future(SoftwareExtraInformation{});
}

future<IIReceiver::FirmwareInfo> ReceiverStub::read_receiver_firmware_info(std::int32_t) {
    return make_ready_future(FirmwareInfo{});
}

} // namespace portix
