// What a device sends a feature object: replies to the feature's requests and
// unsolicited reports (events, other programs' replies), arriving as input
// reports through the device's routing.
//
// Input: byte 0 picks a feature class of the registration table; then records
// [op, length, bytes...]:
//   op % 5 == 0  event report of the feature, event number op >> 4
//   op % 5 == 1  a reply to another program's request (foreign software id)
//   op % 5 == 2  queue the answer to the next request (op >> 3 picks the kind)
//   op % 5 == 3  call an operation of the feature (bytes: selector, arguments)
//   op % 5 == 4  an input report exactly as given
#include "fuzz/support/FeatureCalls.hpp"
#include "fuzz/support/FuzzerDefaults.hpp"

#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include "device/Device.hpp"
#include "features/framework/Feature.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

using ffbtest::Bytes;
using ffbtest::InputReport;
using ffbtest::SimulatedVxpDevice;

constexpr std::size_t kReportLength = 20;
constexpr std::uint8_t kLongReport = 0x11;

// A wheel that answers from its tables (discovery, pings, firmware checks),
// except the VXP requests for the feature under test. Each of those gets the
// next scripted answer: a payload under the request's header, a device error,
// or an arbitrary report followed by an error (so that no request waits for a
// time-out). With no answer left it answers with an error. VLP requests are
// always answered from the tables.
class ScriptedPeer : public SimulatedVxpDevice {
public:
    using SimulatedVxpDevice::SimulatedVxpDevice;

    void script(std::uint8_t kind, Bytes bytes) {
        std::lock_guard lock(script_mutex_);
        answers_.push_back({kind, std::move(bytes)});
    }
    // Scripts the answers to requests for the feature at `index`; none: the
    // tables answer everything.
    void set_scripted(std::optional<std::uint8_t> index) {
        std::lock_guard lock(script_mutex_);
        scripted_ = index;
        answers_.clear();
    }

    std::vector<InputReport> receive(const Bytes& frame) override {
        std::unique_lock lock(script_mutex_);
        if (!scripted_ || frame.size() < 4 || (frame[0] != 0x10 && frame[0] != 0x11) ||
            frame[2] != *scripted_) {
            lock.unlock();
            return SimulatedVxpDevice::receive(frame);
        }
        Answer answer{1, {0x02}};
        if (!answers_.empty()) {
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
        lock.unlock();
        std::vector<InputReport> out;
        switch (answer.kind % 4) {
        case 0:
        case 3: {
            Bytes reply{kLongReport, frame[1], frame[2], frame[3]};
            reply.insert(reply.end(), answer.bytes.begin(), answer.bytes.end());
            // Kind 3: as long as the device sent it, not padded to the HID length.
            if (answer.kind % 4 == 0 && reply.size() < kReportLength) {
                reply.resize(kReportLength, 0);
            }
            out.push_back({reply});
            break;
        }
        case 2:
            out.push_back({answer.bytes});
            [[fallthrough]];
        case 1: {
            Bytes error{kLongReport, frame[1], 0xFF, frame[2], frame[3]};
            error.insert(error.end(), answer.bytes.begin(), answer.bytes.end());
            if (error.size() < 6) {
                error.push_back(0x02);
            }
            error.resize(kReportLength, 0);
            out.push_back({error});
            break;
        }
        }
        return out;
    }

private:
    struct Answer {
        std::uint8_t kind;
        Bytes bytes;
    };
    std::mutex script_mutex_; // guards scripted_ and answers_
    std::optional<std::uint8_t> scripted_;
    std::deque<Answer> answers_;
};

// One device speaking one protocol family, with every feature class of its
// kinds in its feature table.
struct Rig {
    std::shared_ptr<ScriptedPeer> peer;
    std::shared_ptr<ffbtest::SimulatedTransport> transport;
    std::shared_ptr<portix::Device> device;
};

std::shared_ptr<ffbtest::FakeDeviceManager> host() {
    static const auto manager = [] {
        auto m = std::make_shared<ffbtest::FakeDeviceManager>();
        m->set_software_id(5);
        return m;
    }();
    return manager;
}

Rig make_rig(SimulatedVxpDevice::Protocol protocol, int kind) {
    Rig rig;
    rig.peer = std::make_shared<ScriptedPeer>(protocol);
    // Root, FeatureSet and 0x0003 are built in at indexes 0 to 2.
    std::set<unsigned> filed{0x0000, 0x0001, 0x0003};
    for (const auto& row : fuzzing::feature_rows()) {
        if (row.kind == kind && filed.insert(row.id).second) {
            rig.peer->add_feature(static_cast<std::uint16_t>(row.id));
        }
    }
    ffbtest::SimulatedTransport::Options options;
    if (kind == portix::Feature::kProtocolVxp20) {
        // VLP beside VXP 2.0, on report kinds 2 and 3, for the kind-5 classes.
        rig.peer->enable_vlp(19, 63);
        options.report_lengths = {{1, 19}, {2, 19}, {3, 63}};
    } else {
        options.protocol_family = 2;
    }
    rig.transport = ffbtest::SimulatedTransport::create(rig.peer, options);
    rig.device = portix::Device::create(host(), rig.transport, false);
    rig.device->init(nullptr);
    // No retries and short waits: every request here is answered at once.
    rig.device->set_retry_policy(0, 1000, 1);
    rig.device->set_response_timeout(50);
    return rig;
}

Rig& rig_for(int kind) {
    if (kind == portix::Feature::kProtocolArbalest) {
        static Rig arbalest = make_rig(SimulatedVxpDevice::Protocol::Arbalest, kind);
        return arbalest;
    }
    static Rig vxp = make_rig(SimulatedVxpDevice::Protocol::Vxp20, portix::Feature::kProtocolVxp20);
    return vxp;
}

void deliver(Rig& rig, Bytes report) {
    rig.transport->send_report(std::move(report));
    rig.transport->wait_idle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& rows = fuzzing::feature_rows();
    if (size < 1) {
        return 0;
    }
    const auto& row = rows[data[0] % rows.size()];
    Rig& rig = rig_for(row.kind);

    // The answers of the previous input are dropped from the response cache.
    // The feature objects stay, as on a device that is kept plugged in: making
    // them anew would repeat the discovery on every input.
    rig.peer->set_scripted(std::nullopt);
    rig.device->forget("responses");
    std::shared_ptr<portix::IFeature> feature;
    try {
        feature = rig.device->feature_by_id(row.id, row.kind);
    } catch (...) {
    }
    if (!feature) {
        return 0;
    }
    const std::uint8_t index = static_cast<std::uint8_t>(feature->feature_index());
    const std::uint8_t foreign_software_id = rig.device->software_id() == 1 ? 2 : 1;
    rig.peer->set_scripted(index);

    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const Bytes bytes(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        switch (op % 5) {
        case 0: {
            Bytes report{kLongReport, 0xFF, index, static_cast<std::uint8_t>(op & 0xF0)};
            report.insert(report.end(), bytes.begin(), bytes.end());
            deliver(rig, std::move(report));
            break;
        }
        case 1: {
            Bytes report{kLongReport, 0xFF, index,
                         static_cast<std::uint8_t>((op & 0xF0) | foreign_software_id)};
            report.insert(report.end(), bytes.begin(), bytes.end());
            deliver(rig, std::move(report));
            break;
        }
        case 2:
            rig.peer->script(static_cast<std::uint8_t>(op >> 3), bytes);
            break;
        case 3:
            if (!row.calls.empty() && !bytes.empty()) {
                fuzzing::ArgSource args(bytes.data() + 1, bytes.size() - 1);
                row.calls[bytes[0] % row.calls.size()](*feature, args);
                rig.transport->wait_idle();
            }
            break;
        default:
            deliver(rig, bytes);
            break;
        }
    }
    rig.peer->set_scripted(std::nullopt);
    // The records of the peers would grow with every input.
    rig.peer->clear_record();
    rig.transport->clear_written();
    return 0;
}
