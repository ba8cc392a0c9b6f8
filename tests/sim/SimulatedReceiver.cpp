// The simulated wireless receiver (see SimulatedReceiver.hpp): register
// access, pairing slots, notifications and the routing of paired devices'
// frames.
#include "tests/sim/SimulatedReceiver.hpp"

#include <algorithm>
#include <utility>

namespace ffbtest {

namespace {

// Short reports are seven bytes and long reports twenty, each starting with one of these report
// ids. Byte 1 is the device index, where kReceiver means the receiver itself.
constexpr std::uint8_t kShortId = 0x10;
constexpr std::uint8_t kLongId = 0x11;
constexpr std::uint8_t kReceiver = 0xFF;
constexpr std::uint8_t kSetShort = 0x80;
constexpr std::uint8_t kGetShort = 0x81;
constexpr std::uint8_t kSetLong = 0x82;
constexpr std::uint8_t kGetLong = 0x83;
constexpr std::uint8_t kErrorReply = 0x8F;
constexpr std::size_t kShortLength = 7;
constexpr std::size_t kLongLength = 20;
// A name is split into 13 bytes in the first part (after a length byte) and 14 in each later part,
// so at most 41 bytes fit in three parts.
constexpr std::size_t kNamePart1 = 13;
constexpr std::size_t kNamePart = 14;
constexpr std::size_t kLongestName = kNamePart1 + 2 * kNamePart;

bool is_register_sub_id(std::uint8_t sub_id) {
    return sub_id >= kSetShort && sub_id <= kGetLong;
}

// Pads with zeros, or cuts, to the given report length.
Bytes sized(Bytes head, std::size_t length) {
    head.resize(length, 0);
    return head;
}

// The error reply copies the request's sub id and register (bytes 2 and 3) and puts the error code
// in byte 5, under the given device index.
Bytes error_reply(std::uint8_t index, const Bytes& frame, std::uint8_t error_byte) {
    return {kShortId, index, kErrorReply, byte_at(frame, 2), byte_at(frame, 3), error_byte, 0};
}

// The receiver writes addresses least significant byte first.
void put_address(Bytes& report, std::size_t at, const std::array<std::uint8_t, 6>& address) {
    // Address byte 5 lands at report[at] and byte 0 at report[at + 5].
    for (std::size_t i = 0; i < 6; ++i) {
        report[at + i] = address[5 - i];
    }
}

std::vector<InputReport> as_reports(std::vector<Bytes> frames) {
    std::vector<InputReport> reports;
    reports.reserve(frames.size());
    for (auto& f : frames) {
        reports.push_back({std::move(f), {}});
    }
    return reports;
}

} // namespace

// A negative slot count yields no slots. Every slot check compares against slot_count_, so no slot
// index passes.
SimulatedReceiver::SimulatedReceiver(int slot_count, bool kind0)
    : SimulatedVxpDevice(Protocol::Vxp10), slot_count_(slot_count), kind0_(kind0),
      slots_(static_cast<std::size_t>(std::max(slot_count, 0))) {}

SimulatedReceiver::~SimulatedReceiver() {
    // The paired devices may outlive the receiver; they must not call it.
    for (auto& slot : slots_) {
        // Each paired device's listener, set in pair_into, captures this receiver, so it is
        // cleared before the receiver goes away.
        if (slot.paired && slot.paired->device) {
            slot.paired->device->set_unsolicited_listener({});
        }
    }
}

// ---- slots ----

void SimulatedReceiver::add_paired_device(int slot, PairedDevice device) {
    // Out-of-range slots are ignored without a report; an occupied slot is overwritten by
    // pair_into.
    if (slot < 0 || slot >= slot_count_) {
        return;
    }
    pair_into(slot, std::move(device));
}

bool SimulatedReceiver::is_paired(int slot) const {
    std::lock_guard lock(receiver_mutex_);
    return slot >= 0 && slot < slot_count_ && slots_[std::size_t(slot)].paired.has_value();
}

bool SimulatedReceiver::is_linked(int slot) const {
    std::lock_guard lock(receiver_mutex_);
    return slot >= 0 && slot < slot_count_ && slots_[std::size_t(slot)].paired &&
           slots_[std::size_t(slot)].paired->linked;
}

// Marks the slot linked and, when notifications are on, queues an arrival report. The report is
// built under the lock but queued after the lock is released, because queue_all takes the same
// non-recursive mutex.
void SimulatedReceiver::connect(int slot) {
    std::vector<Bytes> out;
    {
        std::lock_guard lock(receiver_mutex_);
        if (slot < 0 || slot >= slot_count_ || !slots_[std::size_t(slot)].paired) {
            return;
        }
        slots_[std::size_t(slot)].paired->linked = true;
        if (notifying()) {
            out.push_back(arrival(slot));
        }
    }
    queue_all(std::move(out));
}

// Like connect, but the arrival report now has the 0x40 flag in its type byte because the device
// is no longer linked.
void SimulatedReceiver::disconnect(int slot) {
    std::vector<Bytes> out;
    {
        std::lock_guard lock(receiver_mutex_);
        if (slot < 0 || slot >= slot_count_ || !slots_[std::size_t(slot)].paired) {
            return;
        }
        slots_[std::size_t(slot)].paired->linked = false;
        if (notifying()) {
            out.push_back(arrival(slot));
        }
    }
    queue_all(std::move(out));
}

// Unlike disconnect, no report is queued. Afterwards, forwarded requests get kErrorConnectFail and
// the device's own reports are dropped by take_unsolicited.
void SimulatedReceiver::link_loss(int slot) {
    std::lock_guard lock(receiver_mutex_);
    if (slot >= 0 && slot < slot_count_ && slots_[std::size_t(slot)].paired) {
        slots_[std::size_t(slot)].paired->linked = false;
    }
}

void SimulatedReceiver::unpair(int slot) {
    std::vector<Bytes> out;
    {
        std::lock_guard lock(receiver_mutex_);
        if (slot < 0 || slot >= slot_count_) {
            return;
        }
        // unpair_slot clears the device's listener and the slot status, and adds a removal report
        // when notifying.
        unpair_slot(slot, out);
    }
    queue_all(std::move(out));
}

// Per-slot status byte, read back through long register 0xB3; unpairing resets it to 0.
void SimulatedReceiver::set_device_status(int slot, std::uint8_t status) {
    std::lock_guard lock(receiver_mutex_);
    if (slot >= 0 && slot < slot_count_) {
        slots_[std::size_t(slot)].status = status;
    }
}

// ---- pairing ----

bool SimulatedReceiver::lock_open() const {
    std::lock_guard lock(receiver_mutex_);
    return lock_open_;
}

// Pairs into the lowest free slot, only while the pairing lock is open, then closes the lock. The
// slot is picked under the lock but filled by pair_into after release, because pair_into locks by
// itself and calls into the device.
std::optional<int> SimulatedReceiver::press_connect(PairedDevice device) {
    std::optional<int> slot;
    {
        std::lock_guard lock(receiver_mutex_);
        if (!lock_open_) {
            return std::nullopt;
        }
        slot = first_free_slot();
        if (!slot) {
            return std::nullopt;
        }
    }
    device.linked = true;
    pair_into(*slot, std::move(device));
    std::vector<Bytes> out;
    {
        std::lock_guard lock(receiver_mutex_);
        lock_open_ = false;
        if (notifying()) {
            // The closed-lock report goes out first, with byte 3 at 0 as answer_set_short sends
            // for a closed lock, and the arrival follows.
            out.push_back({kShortId, kReceiver, 0x4A, 0x00, 0x00, 0, 0});
            out.push_back(arrival(*slot));
        }
    }
    queue_all(std::move(out));
    return slot;
}

void SimulatedReceiver::advertise(Advertisement advertisement) {
    std::vector<Bytes> out;
    {
        std::lock_guard lock(receiver_mutex_);
        // Each advertisement gets a key counting up from 0x0100 by its position in advertised_,
        // sent low byte first. The third one gets 0x0102, sent as bytes 02 01.
        const auto key = static_cast<std::uint16_t>(0x0100 + advertised_.size());
        const std::uint8_t key_lo = key & 0xFF;
        const std::uint8_t key_hi = key >> 8;
        // Part 0 carries the protocol, the low nibble of the device type, and the product id low
        // byte first. The address starts at byte 10, and value_a, value_b and the authentication
        // byte sit at bytes 16 to 18.
        Bytes part0 = sized({kLongId, kReceiver, 0x4F, key_lo, key_hi, 0, advertisement.protocol,
                             static_cast<std::uint8_t>(advertisement.device_type & 0x0F),
                             static_cast<std::uint8_t>(advertisement.product_id & 0xFF),
                             static_cast<std::uint8_t>(advertisement.product_id >> 8)},
                            kLongLength);
        put_address(part0, 10, advertisement.address);
        part0[16] = advertisement.value_a;
        part0[17] = advertisement.value_b;
        part0[18] = advertisement.authentication;
        out.push_back(std::move(part0));
        const std::string& name = advertisement.name;
        // Names longer than 41 bytes are cut. Part 1 holds the length and the first 13 bytes.
        const std::size_t length = std::min(name.size(), kLongestName);
        Bytes part1 =
            sized({kLongId, kReceiver, 0x4F, key_lo, key_hi, 1, static_cast<std::uint8_t>(length)},
                  kLongLength);
        for (std::size_t i = 0; i < kNamePart1 && i < length; ++i) {
            part1[7 + i] = static_cast<std::uint8_t>(name[i]);
        }
        out.push_back(std::move(part1));
        // Parts 2 and 3 are sent only as far as the name reaches. A 20-byte name gives parts 0, 1
        // and 2, with part 2 holding bytes 13 to 19.
        for (std::uint8_t part = 2; part <= 3; ++part) {
            const std::size_t first = kNamePart1 + (part - 2u) * kNamePart;
            if (length <= first) {
                break;
            }
            Bytes more = sized({kLongId, kReceiver, 0x4F, key_lo, key_hi, part}, kLongLength);
            for (std::size_t i = 0; i < kNamePart && first + i < length; ++i) {
                more[6 + i] = static_cast<std::uint8_t>(name[first + i]);
            }
            out.push_back(std::move(more));
        }
        // The advertisement is kept even when notifications are off, so a later pairing request by
        // address can still find it.
        advertised_.push_back(std::move(advertisement));
        if (!notifying()) {
            out.clear();
        }
    }
    queue_all(std::move(out));
}

// Returns false only when no pairing was started through long register 0xC1 function 1. Any other
// call consumes that pairing, whether or not the digits match.
bool SimulatedReceiver::enter_pass_key(const Bytes& digits) {
    std::optional<Advertisement> pairing;
    std::optional<int> slot;
    {
        std::lock_guard lock(receiver_mutex_);
        if (!pairing_) {
            return false;
        }
        // Moving out of an optional leaves it engaged, so it is reset explicitly to end the
        // pending pairing.
        pairing = std::move(pairing_);
        pairing_.reset();
        if (digits == pairing->pass_key) {
            slot = first_free_slot();
        }
    }
    Bytes status = sized({kLongId, kReceiver, 0x54}, kLongLength);
    put_address(status, 5, pairing->address);
    // A wrong pass key and a full receiver both end with status 3 and the wrong-pin error. This
    // status is queued even when notifications are off.
    if (!slot) {
        status[3] = 3;
        status[4] = kErrorWrongPinCode;
        queue_all({std::move(status)});
        return true;
    }
    // The advertised product id, protocol and device type replace those in the advertisement's
    // paired record.
    PairedDevice device = pairing->paired;
    device.product_id = pairing->product_id;
    device.protocol = pairing->protocol;
    device.device_type = pairing->device_type;
    device.linked = true;
    pair_into(*slot, std::move(device));
    status[3] = 2;
    status[4] = 0;
    // Byte 11 is the device index, one more than the slot, so slot 0 reports 1.
    status[11] = static_cast<std::uint8_t>(*slot + 1);
    std::vector<Bytes> out{std::move(status)};
    {
        std::lock_guard lock(receiver_mutex_);
        out.push_back(arrival(*slot));
        // With notifications off, the success status is dropped along with the arrival, unlike the
        // failure status.
        if (!notifying()) {
            out.clear();
        }
    }
    queue_all(std::move(out));
    return true;
}

void SimulatedReceiver::request_pass_key_entry(const std::array<std::uint8_t, 6>& address,
                                               std::uint8_t code) {
    // The address goes in at byte 4, after the code. Nothing is queued unless notifications are
    // on.
    Bytes report = sized({kLongId, kReceiver, 0x4E, code}, kLongLength);
    put_address(report, 4, address);
    {
        std::lock_guard lock(receiver_mutex_);
        if (!notifying()) {
            return;
        }
    }
    queue_all({std::move(report)});
}

void SimulatedReceiver::dfu_control_timeout() {
    {
        std::lock_guard lock(receiver_mutex_);
        if (!notifying()) {
            return;
        }
    }
    queue_all({sized({kLongId, kReceiver, 0x56}, kLongLength)});
}

// Unlike set_short_register, this also queues a register-write report with the new value and wakes
// the listener, whether or not notifications are on.
void SimulatedReceiver::overwrite_register_zero(std::array<std::uint8_t, 3> value) {
    {
        std::lock_guard lock(receiver_mutex_);
        short_registers_[0x00] = value;
    }
    queue_all({{kShortId, kReceiver, kSetShort, 0x00, value[0], value[1], value[2]}});
}

// ---- registers and faults ----

std::array<std::uint8_t, 3> SimulatedReceiver::short_register(std::uint8_t reg) const {
    std::lock_guard lock(receiver_mutex_);
    const auto at = short_registers_.find(reg);
    return at != short_registers_.end() ? at->second : std::array<std::uint8_t, 3>{};
}

void SimulatedReceiver::set_short_register(std::uint8_t reg, std::array<std::uint8_t, 3> value) {
    std::lock_guard lock(receiver_mutex_);
    short_registers_[reg] = value;
}

void SimulatedReceiver::set_long_register(std::uint8_t reg, Bytes data,
                                          std::optional<std::uint8_t> page) {
    // Data is padded or cut to 16 bytes. The key puts the register in the high byte and the page
    // (0 without one) in the low byte, so register 0xB5 page 0x30 is 0xB530.
    data.resize(16, 0);
    std::lock_guard lock(receiver_mutex_);
    long_registers_[static_cast<std::uint16_t>((reg << 8) | page.value_or(0))] = std::move(data);
}

// Each fault answers a request with a matching sub id and register with an error, up to times
// times. The reply carries index 0 instead of kReceiver if index_zero is set. Faults apply only to
// register requests for the receiver itself and are checked in list order.
void SimulatedReceiver::inject_register_error(std::uint8_t sub_id, std::uint8_t reg,
                                              std::uint8_t error_byte, int times, bool index_zero) {
    std::lock_guard lock(receiver_mutex_);
    register_faults_.push_back({sub_id, reg, error_byte, times, index_zero});
}

void SimulatedReceiver::clear_register_faults() {
    std::lock_guard lock(receiver_mutex_);
    register_faults_.clear();
}

// Prefixes are checked before any other handling, for any device index, and the first match in
// list order wins. A times of 1 or less still answers once.
void SimulatedReceiver::inject_answer(Bytes prefix, Bytes answer, int times) {
    std::lock_guard lock(receiver_mutex_);
    overrides_.push_back({std::move(prefix), std::move(answer), times});
}

// Counts arrival reports to drop from later announcements provoked through short register 0x02;
// the count carries over between calls.
void SimulatedReceiver::lose_announcements(int count) {
    std::lock_guard lock(receiver_mutex_);
    lost_announcements_ += count;
}

void SimulatedReceiver::send_report(Bytes report) {
    queue_all({std::move(report)});
}

// ---- record ----

std::vector<Bytes> SimulatedReceiver::frames() const {
    std::lock_guard lock(receiver_mutex_);
    return frames_;
}

// Keeps only register accesses addressed to the receiver itself, not those to paired devices.
std::vector<Bytes> SimulatedReceiver::register_frames() const {
    std::lock_guard lock(receiver_mutex_);
    std::vector<Bytes> out;
    for (const auto& f : frames_) {
        if (byte_at(f, 1) == kReceiver && is_register_sub_id(byte_at(f, 2))) {
            out.push_back(f);
        }
    }
    return out;
}

void SimulatedReceiver::clear_frames() {
    std::lock_guard lock(receiver_mutex_);
    frames_.clear();
}

// ---- traffic ----

std::vector<InputReport> SimulatedReceiver::receive(const Bytes& frame) {
    {
        // Every frame is recorded before any check, including ones later refused. Routing order is
        // injected answers first, then receiver register access, other receiver traffic to the
        // base device, register access for a paired index (answered here), and anything else
        // forwarded to the paired device.
        std::lock_guard lock(receiver_mutex_);
        frames_.push_back(frame);
    }
    // Frames shorter than four bytes are dropped too, since bytes up to 3 are read below.
    if (frame.size() < 4 || (frame[0] != kShortId && frame[0] != kLongId)) {
        // Receivers speak no other report ids.
        return {};
    }
    if (auto answer = take_override(frame)) {
        return std::move(*answer);
    }
    const std::uint8_t index = frame[1];
    const bool register_access = is_register_sub_id(frame[2]);
    if (index == kReceiver) {
        if (register_access) {
            return answer_register(frame);
        }
        return SimulatedVxpDevice::receive(frame);
    }
    if (register_access) {
        return answer_device_register(frame);
    }
    return forward_to_device(frame);
}

std::vector<InputReport> SimulatedReceiver::take_unsolicited() {
    // Collects the base device's reports, then the receiver's queued notifications, then each
    // paired device's reports with byte 1 rewritten to that device's index. The device list is
    // copied under the lock and drained after release, so a device's own locking never nests
    // inside receiver_mutex_.
    std::vector<InputReport> out = SimulatedVxpDevice::take_unsolicited();
    std::vector<std::pair<std::uint8_t, std::shared_ptr<SimulatedVxpDevice>>> devices;
    std::vector<bool> linked;
    {
        std::lock_guard lock(receiver_mutex_);
        for (auto& n : notifications_) {
            out.push_back({std::move(n), {}});
        }
        notifications_.clear();
        for (int s = 0; s < slot_count_; ++s) {
            const auto& paired = slots_[std::size_t(s)].paired;
            if (paired && paired->device) {
                devices.emplace_back(static_cast<std::uint8_t>(s + 1), paired->device);
                linked.push_back(paired->linked);
            }
        }
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        for (auto& report : devices[i].second->take_unsolicited()) {
            // A device out of range sends nothing that arrives.
            if (!linked[i] || report.bytes.size() < 2) {
                continue;
            }
            report.bytes[1] = devices[i].first;
            out.push_back(std::move(report));
        }
    }
    return out;
}

// The listener is kept here as well, so notify can call it for queued notifications and for paired
// devices' reports.
void SimulatedReceiver::set_unsolicited_listener(std::function<void()> listener) {
    {
        std::lock_guard lock(receiver_mutex_);
        listener_ = listener;
    }
    SimulatedVxpDevice::set_unsolicited_listener(std::move(listener));
}

// ---- answers ----

std::optional<SimulatedReceiver::Reports> SimulatedReceiver::take_override(const Bytes& frame) {
    std::lock_guard lock(receiver_mutex_);
    // Takes the first injected answer whose prefix starts the frame; an empty prefix matches every
    // frame.
    for (auto it = overrides_.begin(); it != overrides_.end(); ++it) {
        if (frame.size() >= it->prefix.size() &&
            std::equal(it->prefix.begin(), it->prefix.end(), frame.begin())) {
            Bytes answer = it->answer;
            if (--it->remaining <= 0) {
                overrides_.erase(it);
            }
            return as_reports({std::move(answer)});
        }
    }
    return std::nullopt;
}

std::optional<SimulatedReceiver::Reports>
SimulatedReceiver::take_register_fault(const Bytes& frame) {
    std::lock_guard lock(receiver_mutex_);
    for (auto it = register_faults_.begin(); it != register_faults_.end(); ++it) {
        // Faults match by sub id and register only, since the device index is already kReceiver on
        // this path.
        if (it->sub_id == frame[2] && it->reg == frame[3]) {
            const Bytes reply =
                error_reply(it->index_zero ? std::uint8_t{0} : kReceiver, frame, it->error_byte);
            if (--it->remaining <= 0) {
                register_faults_.erase(it);
            }
            return as_reports({reply});
        }
    }
    return std::nullopt;
}

SimulatedReceiver::Reports SimulatedReceiver::answer_register(const Bytes& frame) {
    if (auto fault = take_register_fault(frame)) {
        return std::move(*fault);
    }
    switch (frame[2]) {
    case kGetShort: {
        const std::uint8_t reg = frame[3];
        std::array<std::uint8_t, 3> value{};
        {
            std::lock_guard lock(receiver_mutex_);
            // Register 0x02 is computed: its middle byte is the number of paired slots, whatever
            // was written to it.
            if (reg == 0x02) {
                const auto paired = std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) {
                    return s.paired.has_value();
                });
                value = {0, static_cast<std::uint8_t>(paired), 0};
            } else if (const auto at = short_registers_.find(reg); at != short_registers_.end()) {
                value = at->second;
            }
        }
        return as_reports({{kShortId, kReceiver, kGetShort, reg, value[0], value[1], value[2]}});
    }
    case kSetShort:
        return answer_set_short(frame);
    case kGetLong:
        return answer_get_long(frame);
    // kSetLong is the only register sub id left here.
    default:
        return answer_set_long(frame);
    }
}

SimulatedReceiver::Reports SimulatedReceiver::answer_set_short(const Bytes& frame) {
    const std::uint8_t reg = frame[3];
    const std::array<std::uint8_t, 3> value{byte_at(frame, 4), byte_at(frame, 5),
                                            byte_at(frame, 6)};
    const Bytes echo{kShortId, kReceiver, kSetShort, reg, value[0], value[1], value[2]};
    std::vector<Bytes> before;
    std::vector<Bytes> after;
    {
        std::lock_guard lock(receiver_mutex_);
        // Neither register 0x02 nor 0xB2 is stored. Writing 0x02 to register 0x02 re-announces
        // every paired slot as arrival reports sent before the echo, minus any still owed to
        // lose_announcements.
        if (reg == 0x02) {
            // Every provoked arrival goes out before the answer.
            if (value[0] == 0x02 && notifying()) {
                for (int s = 0; s < slot_count_; ++s) {
                    if (!slots_[std::size_t(s)].paired) {
                        continue;
                    }
                    if (lost_announcements_ > 0) {
                        --lost_announcements_;
                        continue;
                    }
                    before.push_back(arrival(s));
                }
            }
        } else if (reg == 0xB2) {
            // 0x01 opens the pairing lock and 0x02 closes it, each followed by the lock report.
            // 0x03 unpairs the device whose index is in the second byte, so device 1 is slot 0.
            switch (value[0]) {
            case 0x01:
            case 0x02:
                lock_open_ = value[0] == 0x01;
                if (notifying()) {
                    after.push_back({kShortId, kReceiver, 0x4A,
                                     static_cast<std::uint8_t>(lock_open_ ? 1 : 0), 0, 0, 0});
                }
                break;
            case 0x03: {
                const int slot = value[1] - 1;
                if (slot < 0 || slot >= slot_count_ || !slots_[std::size_t(slot)].paired) {
                    // The error replaces the echo, and nothing is changed.
                    return as_reports({error_reply(kReceiver, frame, kErrorUnknownDevice)});
                }
                unpair_slot(slot, after);
                break;
            }
            default:
                break;
            }
        } else {
            // Any other register is stored as written, including register 0x00, where the low bit
            // of the second byte turns notifications on.
            short_registers_[reg] = value;
        }
    }
    // The answer is ordered as provoked arrivals, then the echo, then lock or removal reports.
    before.push_back(echo);
    before.insert(before.end(), after.begin(), after.end());
    return as_reports(std::move(before));
}

SimulatedReceiver::Reports SimulatedReceiver::answer_get_long(const Bytes& frame) {
    const std::uint8_t reg = frame[3];
    const std::uint8_t page = byte_at(frame, 4);
    // The reply has the register in byte 3 and 16 data bytes from byte 4, zero where nothing is
    // stored. The lock is held to the end because the helpers below read the slots.
    Bytes answer = sized({kLongId, kReceiver, kGetLong, reg}, kLongLength);
    std::lock_guard lock(receiver_mutex_);
    const auto fill = [&answer](const Bytes& data) {
        for (std::size_t i = 0; i < 16 && i < data.size(); ++i) {
            answer[4 + i] = data[i];
        }
    };
    const auto paired_at = [this](int slot) -> const PairedDevice* {
        if (slot < 0 || slot >= slot_count_ || !slots_[std::size_t(slot)].paired) {
            return nullptr;
        }
        return &*slots_[std::size_t(slot)].paired;
    };
    // Register 0xB3 lists each slot's status byte, for at most 16 slots.
    if (reg == 0xB3) {
        for (int s = 0; s < slot_count_ && s < 16; ++s) {
            answer[4 + std::size_t(s)] = slots_[std::size_t(s)].status;
        }
        return as_reports({answer});
    }
    // Register 0xB5 pages by range. Pages 0x20 to 0x2F hold pairing_info and 0x51 to 0x60 hold
    // ble_arc_info of slot page minus base. Names sit at 0x40 to 0x4F, or at 0x61 to 0x70 with
    // kind0 and a part byte. Any other page falls back to a stored page, else an error.
    if (reg == 0xB5) {
        const PairedDevice* paired = nullptr;
        if (page >= 0x20 && page < 0x30 && (paired = paired_at(page - 0x20))) {
            fill(paired->pairing_info);
        } else if (page >= 0x51 && page < 0x61 && (paired = paired_at(page - 0x51))) {
            fill(paired->ble_arc_info);
        } else if (!kind0_ && page >= 0x40 && page < 0x50 && paired_at(page - 0x40)) {
            return as_reports({name_page(page - 0x40, page, 0)});
        } else if (kind0_ && page >= 0x61 && page < 0x71 && paired_at(page - 0x61)) {
            return as_reports({name_page(page - 0x61, page, byte_at(frame, 5))});
        } else if (const auto at = long_registers_.find(static_cast<std::uint16_t>(0xB500 | page));
                   at != long_registers_.end()) {
            fill(at->second);
        } else {
            return as_reports({error_reply(kReceiver, frame, kErrorUnknownDevice)});
        }
        // The page echo at byte 4 overwrites the first of the 16 copied bytes.
        answer[4] = page;
        return as_reports({answer});
    }
    // Only register 0xF4 is paged, so register 0xF4 page 3 reads key 0xF403. Other registers
    // ignore byte 4 and read page 0.
    const bool paged = reg == 0xF4;
    const auto at =
        long_registers_.find(static_cast<std::uint16_t>((reg << 8) | (paged ? page : 0)));
    if (at != long_registers_.end()) {
        fill(at->second);
    }
    if (paged) {
        answer[4] = page;
    }
    return as_reports({answer});
}

SimulatedReceiver::Reports SimulatedReceiver::answer_set_long(const Bytes& frame) {
    const std::uint8_t reg = frame[3];
    const Bytes answer{kShortId, kReceiver, kSetLong, reg, 0, 0, 0};
    std::vector<Bytes> after;
    {
        std::lock_guard lock(receiver_mutex_);
        // Register 0xC1 drives pairing by its first data byte and is never stored. 0x01 starts
        // pairing with an advertised address, 0x02 queues a report, and 0x03 unpairs the slot
        // given in byte 5.
        if (reg == 0xC1) {
            switch (byte_at(frame, 4)) {
            case 0x01: {
                std::array<std::uint8_t, 6> address{};
                // The address arrives in bytes 6 to 11 least significant first, the same order
                // put_address writes.
                for (std::size_t i = 0; i < 6; ++i) {
                    address[5 - i] = byte_at(frame, 6 + i);
                }
                const auto found = std::find_if(
                    advertised_.begin(), advertised_.end(),
                    [&address](const Advertisement& a) { return a.address == address; });
                if (found == advertised_.end()) {
                    return as_reports({error_reply(kReceiver, frame, kErrorUnknownDevice)});
                }
                // The found advertisement becomes the pending pairing that enter_pass_key
                // consumes; a second 0x01 replaces it.
                pairing_ = *found;
                if (notifying()) {
                    const Bytes& key = found->pass_key;
                    // Up to six pass key bytes are shown from byte 4, with their count in byte 3
                    // and the address at byte 10.
                    const std::size_t n = std::min<std::size_t>(key.size(), 6);
                    Bytes display = sized({kLongId, kReceiver, 0x4D, static_cast<std::uint8_t>(n)},
                                          kLongLength);
                    std::copy_n(key.begin(), n, display.begin() + 4);
                    put_address(display, 10, found->address);
                    after.push_back(std::move(display));
                }
                break;
            }
            case 0x02:
                if (notifying()) {
                    after.push_back(sized({kLongId, kReceiver, 0x53, 1, 0}, kLongLength));
                }
                break;
            case 0x03: {
                // Here byte 5 is the slot itself, not the device index that short register 0xB2
                // takes.
                const int slot = byte_at(frame, 5);
                if (slot >= slot_count_ || !slots_[std::size_t(slot)].paired) {
                    return as_reports({error_reply(kReceiver, frame, kErrorUnknownDevice)});
                }
                unpair_slot(slot, after);
                break;
            }
            default:
                break;
            }
        } else {
            // The data is bytes 4 onward, padded or cut to 16. Written data always goes to page 0
            // of the register.
            Bytes data(frame.begin() + std::min<std::size_t>(4, frame.size()), frame.end());
            data.resize(16, 0);
            long_registers_[static_cast<std::uint16_t>(reg << 8)] = std::move(data);
        }
    }
    // The plain acknowledgement is sent first, then any pairing or removal reports.
    std::vector<Bytes> out{answer};
    out.insert(out.end(), after.begin(), after.end());
    return as_reports(std::move(out));
}

// Register access to a paired device is answered here and never reaches the device. Unknown slots
// get an error, unlinked ones a connect failure, and the rest an echo sized to the reply length.
SimulatedReceiver::Reports SimulatedReceiver::answer_device_register(const Bytes& frame) {
    const std::uint8_t index = frame[1];
    const int slot = index - 1;
    std::lock_guard lock(receiver_mutex_);
    if (slot < 0 || slot >= slot_count_ || !slots_[std::size_t(slot)].paired) {
        return as_reports({error_reply(index, frame, kErrorUnknownDevice)});
    }
    if (!slots_[std::size_t(slot)].paired->linked) {
        return as_reports({error_reply(index, frame, kErrorConnectFail)});
    }
    Bytes echo = sized({frame[0], index, frame[2], frame[3]},
                       frame[2] == kGetLong ? kLongLength : kShortLength);
    // A long read echoes only the header, so its data is zeros; short requests echo the bytes
    // sent.
    if (frame[2] != kGetLong) {
        for (std::size_t i = 4; i < echo.size() && i < frame.size(); ++i) {
            echo[i] = frame[i];
        }
    }
    return as_reports({echo});
}

// The device sees the frame addressed to itself (kReceiver), and its replies are readdressed to
// the index the host used, such as index 2 for slot 1.
SimulatedReceiver::Reports SimulatedReceiver::forward_to_device(const Bytes& frame) {
    const std::uint8_t index = frame[1];
    const int slot = index - 1;
    std::shared_ptr<SimulatedVxpDevice> device;
    {
        std::lock_guard lock(receiver_mutex_);
        if (slot < 0 || slot >= slot_count_ || !slots_[std::size_t(slot)].paired) {
            return as_reports({error_reply(index, frame, kErrorUnknownDevice)});
        }
        const PairedDevice& paired = *slots_[std::size_t(slot)].paired;
        if (!paired.linked) {
            return as_reports({error_reply(index, frame, kErrorConnectFail)});
        }
        // A pairing record with no device object answers every forwarded request with
        // kErrorInvalidSubId.
        if (!paired.device) {
            return as_reports({error_reply(index, frame, kErrorInvalidSubId)});
        }
        device = paired.device;
    }
    Bytes direct = frame;
    direct[1] = kReceiver;
    // Called after the lock is released, so the device's own handling never runs under
    // receiver_mutex_.
    Reports replies = device->receive(direct);
    for (auto& reply : replies) {
        if (reply.bytes.size() >= 2) {
            reply.bytes[1] = index;
        }
    }
    return replies;
}

// ---- helpers (called with receiver_mutex_ held unless said otherwise) ----

Bytes SimulatedReceiver::arrival(int slot) const {
    const PairedDevice& paired = *slots_[std::size_t(slot)].paired;
    // The low nibble is the device type and 0x40 marks an unlinked device, so type 3 unlinked
    // gives 0x43.
    const auto type =
        static_cast<std::uint8_t>((paired.device_type & 0x0F) | (paired.linked ? 0x00 : 0x40));
    return {kShortId,
            static_cast<std::uint8_t>(slot + 1),
            0x41,
            paired.protocol,
            type,
            static_cast<std::uint8_t>(paired.product_id & 0xFF),
            static_cast<std::uint8_t>(paired.product_id >> 8)};
}

Bytes SimulatedReceiver::removal(int slot) const {
    return {kShortId, static_cast<std::uint8_t>(slot + 1), 0x40, 0x02, 0, 0, 0};
}

// Without kind0, a single page holds the length (at most 14) and up to 14 bytes. With kind0, the
// requested part picks the slice: parts 0 and 1 carry the full length (capped at 255) and bytes 0
// to 12, part 2 carries bytes 13 to 26, and part 3 bytes 27 to 40.
Bytes SimulatedReceiver::name_page(int slot, std::uint8_t page, std::uint8_t part) const {
    const std::string& name = slots_[std::size_t(slot)].paired->name;
    Bytes answer = sized({kLongId, kReceiver, kGetLong, 0xB5, page}, kLongLength);
    if (!kind0_) {
        const std::size_t n = std::min(name.size(), kNamePart);
        answer[5] = static_cast<std::uint8_t>(n);
        std::copy_n(name.begin(), n, answer.begin() + 6);
        return answer;
    }
    answer[5] = part;
    std::size_t from = 0;
    std::size_t at = 6;
    std::size_t count = kNamePart;
    if (part <= 1) {
        answer[6] = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 0xFF));
        at = 7;
        count = kNamePart1;
    } else {
        from = kNamePart1 + (part - 2u) * kNamePart;
    }
    for (std::size_t i = 0; i < count && from + i < name.size(); ++i) {
        answer[at + i] = static_cast<std::uint8_t>(name[from + i]);
    }
    return answer;
}

// Notifications are on when register 0x00's middle byte has its low bit set, as in 00 01 00. A
// receiver never written reads as off.
bool SimulatedReceiver::notifying() const {
    const auto at = short_registers_.find(0x00);
    return at != short_registers_.end() && (at->second[1] & 0x01) != 0;
}

// Takes the lock itself, so callers build their reports under the lock and call this after
// releasing it.
void SimulatedReceiver::queue_all(std::vector<Bytes> reports) {
    if (reports.empty()) {
        return;
    }
    {
        std::lock_guard lock(receiver_mutex_);
        for (auto& r : reports) {
            notifications_.push_back(std::move(r));
        }
    }
    notify();
}

// Without the lock: sets the device's listener.
void SimulatedReceiver::pair_into(int slot, PairedDevice device) {
    // Listeners are changed after the lock is released, since the device call may do its own
    // locking. The replaced device is detached unless the same object is being paired again.
    std::shared_ptr<SimulatedVxpDevice> previous;
    std::shared_ptr<SimulatedVxpDevice> next = device.device;
    {
        std::lock_guard lock(receiver_mutex_);
        auto& entry = slots_[std::size_t(slot)];
        if (entry.paired) {
            previous = entry.paired->device;
        }
        entry.paired = std::move(device);
    }
    if (previous && previous != next) {
        previous->set_unsolicited_listener({});
    }
    if (next) {
        // Reports from the device wake the host through this receiver's listener; take_unsolicited
        // then collects and readdresses them.
        next->set_unsolicited_listener([this] { notify(); });
    }
}

// Needs the lock held, as unpair and the register handlers call it. A free slot adds nothing.
void SimulatedReceiver::unpair_slot(int slot, std::vector<Bytes>& out) {
    auto& entry = slots_[std::size_t(slot)];
    if (!entry.paired) {
        return;
    }
    if (entry.paired->device) {
        entry.paired->device->set_unsolicited_listener({});
    }
    entry.paired.reset();
    entry.status = 0;
    if (notifying()) {
        out.push_back(removal(slot));
    }
}

// Picks the lowest free slot.
std::optional<int> SimulatedReceiver::first_free_slot() const {
    for (int s = 0; s < slot_count_; ++s) {
        if (!slots_[std::size_t(s)].paired) {
            return s;
        }
    }
    return std::nullopt;
}

// Without the lock.
void SimulatedReceiver::notify() {
    // The listener is copied under the lock and called after release, so it may call back into the
    // receiver.
    std::function<void()> listener;
    {
        std::lock_guard lock(receiver_mutex_);
        listener = listener_;
    }
    if (listener) {
        listener();
    }
}

} // namespace ffbtest
