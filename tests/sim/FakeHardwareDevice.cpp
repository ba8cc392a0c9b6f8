/*
 * Acts on the caller's thread with no real hardware. Plain getters answer from the Options fixed
 * at construction, and the settings change atomics that the matching calls read. write_async
 * appends each frame to a record, and a frame whose number was marked by fail_write fails. The
 * raise_* calls pass each event to one of four producers, Connect, FastDisconnect, Read and Write.
 * Each producer has its own subscriber count.
 */
#include "tests/sim/FakeHardwareDevice.hpp"

#include "core/LastError.hpp"
#include "core/make_ready_future.hpp"

#include <utility>

namespace ffbtest {

std::shared_ptr<FakeHardwareDevice> FakeHardwareDevice::create() {
    return create(Options{});
}

std::shared_ptr<FakeHardwareDevice> FakeHardwareDevice::create(Options options) {
    return std::make_shared<FakeHardwareDevice>(std::move(options));
}

bool FakeHardwareDevice::open() {
    // Every attempt is counted, failed ones too; a failure leaves FailedToOpenDevice as the last
    // error.
    ++open_count_;
    if (!open_ok_.load()) {
        portix::set_last_error(portix::ErrorCode::FailedToOpenDevice, "fake open failure", 5);
        return false;
    }
    return true;
}

portix::future<void> FakeHardwareDevice::write_async(std::vector<portix::Byte> report,
                                                     bool blocking,
                                                     portix::DeviceInterface channel) {
    std::optional<portix::ErrorCode> failure;
    {
        std::lock_guard lock(record_mutex_);
        // The record's size before the push is this write's number, so the first write is 0. After
        // fail_write(1, code), the second write fails, and both are recorded.
        const std::size_t number = written_.size();
        written_.push_back({std::move(report), blocking, channel});
        if (auto it = failures_.find(number); it != failures_.end()) {
            failure = it->second;
        }
    }
    if (failure) {
        // The error is set outside the lock and then carried in the future. The failure entry
        // stays in the map, but no later write gets the same number.
        portix::set_last_error(*failure, "fake write failure", 0);
        return portix::make_exceptional_future<void>(portix::last_error_exception_ptr());
    }
    return portix::make_ready_future();
}

portix::future<std::string> FakeHardwareDevice::name_async() {
    return portix::make_ready_future(options_.name);
}

bool FakeHardwareDevice::hardware_reset() {
    ++reset_count_;
    // Counts every call; the answer is false until set_hardware_reset_result changes it.
    return reset_result_.load();
}

std::string FakeHardwareDevice::cache_id() {
    // With the default empty cache_id, this answers the id, "fake-device".
    return options_.cache_id.empty() ? options_.id : options_.cache_id;
}

void FakeHardwareDevice::fail_write(std::size_t number, portix::ErrorCode code) {
    std::lock_guard lock(record_mutex_);
    // Marking the same number again replaces its code.
    failures_[number] = code;
}

void FakeHardwareDevice::raise_connect() {
    // shared_from_this needs the device to be owned by a shared_ptr, as create() makes it.
    // Handlers get that same object.
    std::shared_ptr<portix::IHardwareDevice> self = shared_from_this();
    Producer<Connect>::notify([self](Connect* s) { s->onConnect(self); },
                              "FakeHardwareDevice::Connect::onConnect");
}

void FakeHardwareDevice::raise_disconnect() {
    std::shared_ptr<portix::IHardwareDevice> self = shared_from_this();
    Producer<Connect>::notify([self](Connect* s) { s->onDisconnect(self); },
                              "FakeHardwareDevice::Connect::onDisconnect");
}

void FakeHardwareDevice::raise_access_denied() {
    // Carries no device, unlike connect and disconnect.
    Producer<Connect>::notify([](Connect* s) { s->onAccessDenied(); },
                              "FakeHardwareDevice::Connect::onAccessDenied");
}

void FakeHardwareDevice::raise_fast_disconnect() {
    Producer<FastDisconnect>::notify([](FastDisconnect* s) { s->onFastDisconnect(); },
                                     "FakeHardwareDevice::FastDisconnect::onFastDisconnect");
}

void FakeHardwareDevice::raise_read(Bytes report, unsigned os_error, unsigned length,
                                    portix::DeviceInterface channel) {
    Producer<Read>::notify([report = std::move(report), os_error, length,
                            channel](Read* s) { s->onRead(report, os_error, length, channel); },
                           "FakeHardwareDevice::Read::onRead");
}

void FakeHardwareDevice::raise_write(Bytes report, portix::ErrorCode code, unsigned os_error) {
    Producer<Write>::notify([report = std::move(report), code,
                             os_error](Write* s) { s->onWrite(report, code, os_error); },
                            "FakeHardwareDevice::Write::onWrite");
}

void FakeHardwareDevice::raise_traffic_read(Bytes report, portix::ErrorCode code,
                                            unsigned os_error) {
    // Traffic reads go through the Write producer, not Read, so only write subscribers see them.
    Producer<Write>::notify([report = std::move(report), code,
                             os_error](Write* s) { s->onTrafficRead(report, code, os_error); },
                            "FakeHardwareDevice::Write::onTrafficRead");
}

std::vector<FakeHardwareDevice::Written> FakeHardwareDevice::written() const {
    std::lock_guard lock(record_mutex_);
    return written_;
}

std::vector<Bytes> FakeHardwareDevice::written_reports() const {
    std::lock_guard lock(record_mutex_);
    std::vector<Bytes> reports;
    for (const auto& w : written_) {
        // Keeps just the bytes, in write order, dropping the blocking flag and channel.
        reports.push_back(w.report);
    }
    return reports;
}

} // namespace ffbtest
