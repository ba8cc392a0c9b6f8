// The register end of a wireless receiver, at byte level, with its pairing
// slots and the devices paired in them. It speaks VXP 1.0 register access to
// the host (report ids 0x10/0x11, device index 0xFF), sends the receiver's
// notifications (device arrival 0x41 and removal 0x40, pairing lock 0x4A, BLE
// Arc pass key 0x4D/0x4E, discovery 0x4F/0x53, pairing status 0x54, DFU
// timeout 0x56) and carries the frames of its paired devices: a frame with
// device index s + 1 goes to the SimulatedVxpDevice in slot s with index 0xFF,
// and what that device sends comes back under index s + 1. Requests that are
// not register access and address the receiver itself get the VXP 1.0
// "invalid sub id" error, as a real receiver answers a VXP 2.0 probe.
//
// Being a SimulatedVxpDevice it sits behind a SimulatedTransport and behind a
// named pipe of the fake Windows system like any simulated device.
//
// What the receiver's firmware does with its registers, as simulated here:
//   0x00 (short)  notification flags; only while p1 bit 0 is on does the
//                 receiver send its notifications (0x40 to 0x56), provoked
//                 arrivals included.
//   0x02 (short)  get: p1 = number of paired devices. set p0 = 0x02: every
//                 paired device is announced again (0x41, slot order) before
//                 the answer.
//   0xB2 (short)  set p0 = 1 opens the pairing lock, 2 closes it, 3 unpairs the
//                 device index p1 (answer, then its removal), 7 is accepted.
//   0xB3 (long)   the status byte of every slot (set_device_status).
//   0xB5 (long)   pages 0x20 + s pairing record, 0x40 + s name (length in
//                 byte 5), 0x51 + s BLE Arc record, 0x61 + s name part p1 of a
//                 kind-0 receiver (part 1: total length in byte 6, 13 bytes
//                 from byte 7; later parts 14 bytes from byte 6), 0x30 + n the
//                 page values (set_long_register).
//   0xC1 (long)   p0 = 1 BLE Arc pairing of the advertised address p2..p7
//                 (least significant byte first): answer, then the pass key to
//                 display (0x4D); p0 = 2 starts discovery (0x53 state 1);
//                 p0 = 3 unpairs slot p1 (answer, then its removal).
//   others        short registers keep what is set; long registers answer
//                 what set_long_register stored (zeros otherwise).
// A register frame to a device index answers for that device: an echo while
// the device is linked, error 4 (connect fail) while it is not, error 8
// (unknown device) for an empty slot or an index beyond the slots.
#pragma once

#include "tests/sim/SimTypes.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ffbtest {

class SimulatedReceiver : public SimulatedVxpDevice {
public:
    // VXP 1.0 error bytes the receiver sends.
    static constexpr std::uint8_t kErrorInvalidSubId = 1;
    static constexpr std::uint8_t kErrorConnectFail = 4;
    static constexpr std::uint8_t kErrorUnknownDevice = 8;
    static constexpr std::uint8_t kErrorWrongPinCode = 12;

    // A device paired in a slot.
    struct PairedDevice {
        std::uint16_t product_id = 0x1A02;
        std::uint8_t device_type = 2; // bits 0-3 of byte 4 of its arrival
        std::uint8_t protocol = 4;    // byte 3 of its arrival (2 would read as a removal)
        std::string name = "Wireless Wheel";
        Bytes pairing_info = Bytes(16, 0); // register 0xB5 page 0x20 + slot, bytes 4-19
        Bytes ble_arc_info = Bytes(16, 0); // page 0x51 + slot, bytes 4-19
        bool linked = true;
        // Answers the frames sent to the slot; none: only register frames are answered.
        std::shared_ptr<SimulatedVxpDevice> device;
    };

    // A BLE device advertising itself to the receiver's discovery.
    struct Advertisement {
        std::array<std::uint8_t, 6> address{}; // most significant byte first
        std::uint16_t product_id = 0x1A04;
        std::uint8_t protocol = 4;
        std::uint8_t device_type = 3;
        std::uint8_t authentication = 1;
        std::uint8_t value_a = 0;
        std::uint8_t value_b = 0;
        std::string name = "Wireless Pedals";
        Bytes pass_key{'1', '2', '3', '4', '5', '6'}; // shown with 0x4D once pairing starts
        PairedDevice paired;                          // what the slot holds once paired
    };

    explicit SimulatedReceiver(int slot_count = 6, bool kind0 = false);
    ~SimulatedReceiver();

    int slot_count() const { return slot_count_; }
    bool kind0() const { return kind0_; }

    // ---- slots ----
    // Pairs a device into the slot silently, as before the receiver was plugged.
    void add_paired_device(int slot, PairedDevice device);
    bool is_paired(int slot) const;
    bool is_linked(int slot) const;
    // The slot's device comes in range: arrival with link.
    void connect(int slot);
    // The slot's device is switched off: arrival with the no-link bit.
    void disconnect(int slot);
    // The link drops without a notification: frames to the device get error 4
    // until connect().
    void link_loss(int slot);
    // The device drops its pairing itself: removal notification, slot empty.
    void unpair(int slot);
    // Register 0xB3 byte of the slot.
    void set_device_status(int slot, std::uint8_t status);

    // ---- pairing ----
    bool lock_open() const;
    // A device in pairing mode: taken into the first free slot while the lock
    // is open (lock closes, 0x4A state 0, then its arrival). The slot, or
    // nothing when the lock is closed or no slot is free.
    std::optional<int> press_connect(PairedDevice device);
    // Discovery sees the device: 0x4F part 0 and the name parts that its
    // name needs (13 characters in part 1, 14 in parts 2 and 3).
    void advertise(Advertisement advertisement);
    // The user types a pass key on the device being paired: the right one
    // pairs it into the first free slot (0x54 state 2 error 0 with the slot,
    // then its arrival with link); a wrong one ends the pairing with 0x54
    // state 3 and error 12. False when no pairing is under way.
    bool enter_pass_key(const Bytes& digits);
    // The receiver asks the host to enter a pass key for the address (0x4E).
    void request_pass_key_entry(const std::array<std::uint8_t, 6>& address, std::uint8_t code);
    // The DFU control timer ran out (0x56).
    void dfu_control_timeout();
    // Another program writes register 0x00: the receiver's answer to that
    // write reaches this host too.
    void overwrite_register_zero(std::array<std::uint8_t, 3> value);

    // ---- registers and faults ----
    std::array<std::uint8_t, 3> short_register(std::uint8_t reg) const;
    void set_short_register(std::uint8_t reg, std::array<std::uint8_t, 3> value);
    // The 16 data bytes a get of the long register (page p0 for 0xB5 and 0xF4,
    // which then repeats the page in byte 4) answers.
    void set_long_register(std::uint8_t reg, Bytes data, std::optional<std::uint8_t> page = {});
    // The next `times` register frames with this sub id and register get a 0x8F
    // error reply with `error_byte` (device index 0 instead of 0xFF when asked).
    void inject_register_error(std::uint8_t sub_id, std::uint8_t reg, std::uint8_t error_byte,
                               int times = 1, bool index_zero = false);
    void clear_register_faults();
    // The next frame whose first bytes equal `prefix` is answered with exactly
    // `answer` (hostile or short answers).
    void inject_answer(Bytes prefix, Bytes answer, int times = 1);
    // The next `count` provoked arrivals (register 0x02 set) are not sent.
    void lose_announcements(int count);

    // ---- unsolicited reports ----
    // Any report from the receiver itself (also malformed ones).
    void send_report(Bytes report);

    // ---- record ----
    // Every frame the host wrote, in order; frames for paired devices included.
    std::vector<Bytes> frames() const;
    // Frames of register access to the receiver itself (device index 0xFF,
    // sub id 0x80 to 0x83).
    std::vector<Bytes> register_frames() const;
    void clear_frames();

    // ---- SimulatedVxpDevice ----
    std::vector<InputReport> receive(const Bytes& frame) override;
    std::vector<InputReport> take_unsolicited() override;
    void set_unsolicited_listener(std::function<void()> listener) override;

private:
    struct RegisterFault {
        std::uint8_t sub_id;
        std::uint8_t reg;
        std::uint8_t error_byte;
        int remaining;
        bool index_zero;
    };
    struct AnswerOverride {
        Bytes prefix;
        Bytes answer;
        int remaining;
    };
    struct Slot {
        std::optional<PairedDevice> paired;
        std::uint8_t status = 0;
    };

    using Reports = std::vector<InputReport>;

    Reports answer_register(const Bytes& frame);
    Reports answer_device_register(const Bytes& frame);
    Reports answer_get_long(const Bytes& frame);
    Reports answer_set_short(const Bytes& frame);
    Reports answer_set_long(const Bytes& frame);
    Reports forward_to_device(const Bytes& frame);
    std::optional<Reports> take_override(const Bytes& frame);
    std::optional<Reports> take_register_fault(const Bytes& frame);

    Bytes arrival(int slot) const;
    Bytes removal(int slot) const;
    Bytes name_page(int slot, std::uint8_t page, std::uint8_t part) const;
    bool notifying() const;
    // Queues receiver reports and tells the listener (outside the lock).
    void queue_all(std::vector<Bytes> reports);
    void pair_into(int slot, PairedDevice device);
    void unpair_slot(int slot, std::vector<Bytes>& out);
    std::optional<int> first_free_slot() const;
    void notify();

    const int slot_count_;
    const bool kind0_;

    mutable std::mutex receiver_mutex_; // guards every member below
    std::vector<Slot> slots_;
    std::map<std::uint8_t, std::array<std::uint8_t, 3>> short_registers_;
    std::map<std::uint16_t, Bytes> long_registers_; // (register << 8) | page
    std::vector<RegisterFault> register_faults_;
    std::vector<AnswerOverride> overrides_;
    int lost_announcements_ = 0;
    bool lock_open_ = false;
    std::vector<Advertisement> advertised_;
    std::optional<Advertisement> pairing_; // the BLE Arc pairing under way
    std::deque<Bytes> notifications_;
    std::function<void()> listener_;
    std::vector<Bytes> frames_;
};

} // namespace ffbtest
