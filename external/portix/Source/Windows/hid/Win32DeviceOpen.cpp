// Opening a HID collection: attributes, vendor check, capabilities, report
// lengths, the product string, registration for removal; and the queries
// that follow from what the open found.

#include "Windows/hid/Win32Device.hpp"

#include "Windows/hid/DeviceTree.hpp"
#include "Windows/hid/ProductTable.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32Strings.hpp"
#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"

#include <chrono>

namespace portix {
namespace {

// Size in bytes given to HidD_GetProductString. The product buffer holds one wchar_t more than
// this (252 / 2 + 1 = 127 on Windows), so a terminator always fits behind whatever the device
// writes.
constexpr ULONG kProductStringBytes = 252;

// Frees the preparsed data of one open however it ends.
class PreparsedData {
public:
    explicit PreparsedData(IWin32System& system) : system_(system) {}
    PreparsedData(const PreparsedData&) = delete;
    PreparsedData& operator=(const PreparsedData&) = delete;
    ~PreparsedData() {
        if (data_ != nullptr) {
            system_.HidD_FreePreparsedData(data_);
        }
    }
    // HidD_GetPreparsedData fills the pointer through this address. The destructor frees it only
    // if it was filled, and the deleted copy keeps it from being freed twice.
    PHIDP_PREPARSED_DATA* out() { return &data_; }
    PHIDP_PREPARSED_DATA get() const { return data_; }

private:
    IWin32System& system_;
    PHIDP_PREPARSED_DATA data_ = nullptr;
};

} // namespace

// ---- opening ----

void Win32Device::fail_open(ErrorCode code, const char* detail, std::uint32_t sys) {
    // Handles and the removal notification go first; the error is recorded after, so it is the one
    // the caller reads for this open.
    close();
    set_last_error(code, detail, sys);
}

// Succeeds at once when already open and the bus still watches this handle. Otherwise it opens the
// path again, probes once per object, registers for removal, and may start reading and run the
// vendor probe. A removed device fails with DeviceRemoved; a device being destroyed fails without
// setting an error.
bool Win32Device::open() {
    if (removed_.load()) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return false;
    }
    if (destroying_.load()) {
        return false;
    }
    // Open but no longer watched by the bus: a removal may have closed the handle. The stale state
    // is closed and the device is opened again.
    if (open_.load()) {
        auto bus = bus_.lock();
        if (notification_ != nullptr && bus && bus->has_handle_notification(notification_, file_)) {
            return true;
        }
        close();
    }
    if (path_.empty()) {
        set_last_error_code(ErrorCode::DevicePathEmpty);
        return false;
    }
    auto wide = utf8_to_wide_buffer(path_);
    // Overlapped mode is needed because the read thread issues overlapped reads and close cancels
    // them with CancelIoEx. Read and write sharing lets other handles to the same collection stay
    // open.
    file_ = system_->CreateFileW(wide.data(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        set_last_error(ErrorCode::FailedToOpenDevice, "CreateFile failed", system_->GetLastError());
        return false;
    }
    // Set before probing so that a probe failure, which goes through close, clears it again.
    open_.store(true);
    // Lengths, ids and usages are worked out on the first successful open only; later opens reuse
    // them.
    if (!probed_ && !probe_collection()) {
        return false;
    }
    open_marker_ = system_->CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto bus = bus_.lock();
    if (!bus) {
        fail_open(ErrorCode::ShuttingDown, nullptr, 0);
        return false;
    }
    notification_ = bus->register_handle_notification(file_);
    // The error the bus recorded for the registration is saved across close and restored, so the
    // caller sees that error and not anything close records.
    if (notification_ == nullptr) {
        const ErrorStatus kept = last_error_status();
        close();
        set_last_error(kept.code, kept.detail, kept.sys);
        return false;
    }
    // Reading starts only when a subscriber asked for it earlier, so a reopen resumes it.
    if (read_wanted_.load()) {
        start_read_thread();
    }
    // Zero vendor id here means the attributes were all zero: the device itself must be asked.
    if (vendor_id_ == 0) {
        return vendor_probe();
    }
    return true;
}

// Only a 20-byte report that starts with the probe's own four bytes and has either of the low two
// bits set in byte 10 counts as an answer. The product id is big-endian in bytes 11 and 12: 0x12,
// 0x34 gives 0x1234. The ids are set and the waiter is woken under probe_mutex_, so the wait
// predicate sees them.
void Win32Device::ProbeReader::onRead(std::vector<Byte> report, unsigned os_error, unsigned,
                                      DeviceInterface) {
    // A failed read carries no answer. Whether it also ends the wait is the
    // read loop's decision: a device that is still there may answer after it.
    if (os_error != 0 || report.size() != 20 || report[0] != 0x11 || report[1] != 0xFF ||
        report[2] != 0x02 || report[3] != 0x0F || (report[10] & 0x03) == 0) {
        return;
    }
    std::lock_guard lock(device_.probe_mutex_);
    device_.product_id_ = static_cast<std::uint16_t>(report[11] << 8 | report[12]);
    device_.vendor_id_ = product_table::kVendorId;
    device_.probe_condition_.notify_all();
}

bool Win32Device::vendor_probe() {
    // A collection without attributes is asked who made it: a maker's
    // device answers the probe with its product id.
    // The reading that started with this open (or starts now) carries the
    // answer; its stop, even one before the probe goes out, ends the wait.
    start_read_thread();
    // With the immediate executor, onRead runs directly on the read thread as each report arrives.
    Producer<Read>::subscribe(&probe_reader_, immediate_executor());
    std::vector<Byte> probe(20, 0);
    probe[0] = 0x11;
    probe[1] = 0xFF;
    probe[2] = 0x02;
    probe[3] = 0x0F;
    bool written = false;
    try {
        // get() blocks until the write finishes. A throwing write skips the wait entirely and
        // fails the open.
        raw_write(std::make_shared<std::vector<Byte>>(probe), DeviceInterface::Primary).get();
        written = true;
    } catch (const std::exception&) {
        written = false;
    }
    bool answered = false;
    bool reading_ended = false;
    if (written) {
        std::unique_lock lock(probe_mutex_);
        // The wait ends on an answer, on the reading's end, or after probe_wait_ms_, whichever
        // comes first.
        probe_condition_.wait_for(lock, std::chrono::milliseconds(probe_wait_ms_),
                                  [&] { return vendor_id_ != 0 || reading_ended_; });
        answered = vendor_id_ != 0;
        reading_ended = reading_ended_;
    }
    // Unsubscribed before any failure path, so a late report cannot write ids into a device whose
    // open failed.
    Producer<Read>::unsubscribe(&probe_reader_);
    if (!answered) {
        // Gone while it was asked: a removal, not a collection of another maker.
        fail_open(reading_ended || removed_.load() ? ErrorCode::DeviceRemoved
                                                   : ErrorCode::NotVxpUsageCode,
                  nullptr, 0);
        return false;
    }
    return true;
}

bool Win32Device::probe_collection() {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof(attributes);
    // HidD_GetAttributes requires Size to be set to the structure's size before the call.
    if (!system_->HidD_GetAttributes(file_, &attributes)) {
        fail_open(ErrorCode::CannotGetHidAttributes, nullptr, system_->GetLastError());
        return false;
    }
    vendor_id_ = attributes.VendorID;
    product_id_ = attributes.ProductID;
    version_ = attributes.VersionNumber;
    correct_bluetooth_le_ids();

    auto bus = bus_.lock();
    bool listed = false;
    // A collection is listed only if a record with connection type 0 matches both ids exactly.
    // Zero ids never count as listed.
    if (bus && vendor_id_ != 0 && product_id_ != 0) {
        for (const auto& record : bus->arbalest_device_records()) {
            listed = listed || (record.connection_type == 0 && record.vendor_id == vendor_id_ &&
                                record.product_id == product_id_);
        }
    }
    const bool all_zero = vendor_id_ == 0 && product_id_ == 0 && version_ == 0;
    // Accepted if the vendor is the table's, the attributes are all zero (ids come later from the
    // path or the probe), or the ids are listed. For example, vendor 0x1234 with product 0x5678
    // and no record fails, and the vendor id is passed as the system value.
    if (vendor_id_ != product_table::kVendorId && !all_zero && !listed) {
        fail_open(ErrorCode::NotNorvaneVendorId, nullptr, vendor_id_);
        return false;
    }

    // Freed on every return path below, including the early failures.
    PreparsedData preparsed(*system_);
    if (!system_->HidD_GetPreparsedData(file_, preparsed.out()) || preparsed.get() == nullptr) {
        fail_open(ErrorCode::CannotGetPreparsedData, nullptr, system_->GetLastError());
        return false;
    }
    HIDP_CAPS caps{};
    const NTSTATUS status = system_->HidP_GetCaps(preparsed.get(), &caps);
    // A negative NTSTATUS is a failure; success codes are non-negative.
    if (status < 0) {
        fail_open(ErrorCode::CannotGetHidCaps, nullptr, static_cast<std::uint32_t>(status));
        return false;
    }
    input_length_ = caps.InputReportByteLength;
    output_length_ = caps.OutputReportByteLength;
    feature_length_ = caps.FeatureReportByteLength;
    usage_ = caps.Usage;
    usage_page_ = caps.UsagePage;

    const ArbalestDeviceEntry* match = nullptr;
    // The first record wins. A zero vendor or product in a record matches any value, but the usage
    // page and usage must match exactly. Without a vendor id, no record is looked for.
    if (bus && vendor_id_ != 0) {
        for (const auto& record : bus->arbalest_device_records()) {
            if (record.connection_type == 0 &&
                (record.vendor_id == 0 || record.vendor_id == vendor_id_) &&
                (record.product_id == 0 || record.product_id == product_id_) &&
                record.usage_page == usage_page_ && record.usage == usage_) {
                match = &record;
                break;
            }
        }
    }
    // classify may set device_interface_, which the shape check below reads as the channel.
    if (!classify(match)) {
        return false;
    }

    // Counts and lengths of the capabilities come from the device.
    const unsigned output_items = caps.NumberOutputValueCaps + caps.NumberOutputButtonCaps;
    // Flag-1 collections skip this shape check. Channels 2 and 3 allow one side only: one output
    // item, no input items and input length 0 fits. Other channels need exactly one item each way
    // and equal lengths, such as 20 and 20.
    const unsigned input_items = caps.NumberInputButtonCaps + caps.NumberInputValueCaps;
    if (entry_.connection_flag != 1) {
        const int channel = device_interface_.load();
        bool fits = false;
        if (channel == 2 || channel == 3) {
            fits = output_items <= 1 && input_items <= 1 && output_items + input_items >= 1 &&
                   (input_length_ == 0 || output_length_ == 0 || input_length_ == output_length_);
        } else {
            fits = output_items == 1 && input_items == 1 && input_length_ == output_length_;
        }
        if (!fits) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
    }
    output_report_bits_.clear();
    feature_report_bits_.clear();

    // The length is in/out: the call reports how many entries it wrote. The vector is cut to at
    // most the count asked for. A zero count skips the call and gives an empty list.
    auto value_caps = [&](HIDP_REPORT_TYPE type, USHORT count, std::vector<HIDP_VALUE_CAPS>& out) {
        out.assign(count, HIDP_VALUE_CAPS{});
        USHORT length = count;
        if (count != 0 &&
            system_->HidP_GetValueCaps(type, out.data(), &length, preparsed.get()) < 0) {
            return false;
        }
        out.resize(std::min<USHORT>(length, count));
        return true;
    };
    std::vector<HIDP_VALUE_CAPS> outputs;
    std::vector<HIDP_VALUE_CAPS> features;
    std::vector<HIDP_BUTTON_CAPS> buttons(caps.NumberOutputButtonCaps);
    USHORT button_count = caps.NumberOutputButtonCaps;
    if (!value_caps(HidP_Output, caps.NumberOutputValueCaps, outputs) ||
        !value_caps(HidP_Feature, caps.NumberFeatureValueCaps, features) ||
        (button_count != 0 && system_->HidP_GetButtonCaps(HidP_Output, buttons.data(),
                                                          &button_count, preparsed.get()) < 0)) {
        fail_open(ErrorCode::CannotGetHidCaps, nullptr, system_->GetLastError());
        return false;
    }
    // Same trimming for output buttons: only the entries the call reported are kept.
    buttons.resize(std::min<USHORT>(button_count, caps.NumberOutputButtonCaps));

    // A report's payload, as the device describes it, must fit the report
    // length it gives: writes are padded to that size and reads cut to it.
    auto add_bits = [](std::map<int, int>& table, int id, std::uint64_t bits,
                       std::uint64_t report_length) {
        // table[id] starts a new id at 0 bits. Whole bytes plus one report-id byte must fit the
        // length. For example, 19 × 8 = 152 bits is 19 + 1 = 20 bytes, which fits 20; 160 bits
        // needs 21 and fails. A zero length rejects everything.
        const std::uint64_t total = static_cast<std::uint64_t>(table[id]) + bits;
        if (report_length == 0 || (total + 7) / 8 + 1 > report_length) {
            return false;
        }
        table[id] = static_cast<int>(total);
        return true;
    };
    // Shared by the value loop and the button loop: only the very first output item of a
    // collection without a vendor id must carry report id 0x11, the byte the probe puts first.
    bool first = true;
    for (const auto& value : outputs) {
        if (vendor_id_ == 0 && first && value.ReportID != 0x11) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        first = false;
        const std::uint64_t bits = std::uint64_t{value.ReportCount} * value.BitSize;
        if (!add_bits(output_report_bits_, value.ReportID, bits, output_length_)) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        // Passes the running bit total of this report id, so a later item of the same id can raise
        // its length again.
        register_report(value.ReportID, output_report_bits_[value.ReportID]);
    }
    for (const auto& value : features) {
        const std::uint64_t bits = std::uint64_t{value.ReportCount} * value.BitSize;
        if (!add_bits(feature_report_bits_, value.ReportID, bits, caps.FeatureReportByteLength)) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
    }
    for (const auto& button : buttons) {
        if (vendor_id_ == 0 && first && button.ReportID != 0x11) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        first = false;
        if (output_length_ == 0) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        // A button report claims the whole output report except the id byte: a length of 20 gives
        // (20 - 1) × 8 = 152 bits.
        output_report_bits_[button.ReportID] = (output_length_ - 1) * 8;
        register_report(button.ReportID, output_report_bits_[button.ReportID]);
    }

    if (entry_.connection_flag == 1) {
        // Flag-1 collections are kept for only these three page/usage pairs. Page 0xFF03 usage 1
        // also needs an output report longer than 20 bytes.
        const bool accepted = (usage_page_ == 0xFF00 && usage_ == 1) ||
                              (usage_page_ == 0xFF03 && usage_ == 2) ||
                              (usage_page_ == 0xFF03 && usage_ == 1 && output_length_ > 20);
        if (!accepted) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
    }
    std::vector<wchar_t> product(kProductStringBytes / sizeof(wchar_t) + 1, L'\0');
    if (system_->HidD_GetProductString(file_, product.data(), kProductStringBytes)) {
        // Forces a terminator even if the device filled the whole buffer.
        product.back() = L'\0';
        name_ = wide_to_utf8(product.data());
    }
    // Set only after every check has passed, so a failed probe is repeated on the next open.
    probed_ = true;
    // A collection that carries only part of the device's report kinds gets the parent id of its
    // interface path. cache_id then returns that instead of its own id.
    if (device_report_kinds() != report_kinds() && sibling_id_.empty()) {
        sibling_id_ = parent_id_of_interface_path(*system_, path_);
    }
    return true;
}

void Win32Device::correct_bluetooth_le_ids() {
    // Collections of Bluetooth LE devices report no attributes; their path
    // carries the ids: "...}_dev_vid&02" + vendor + "_pid&" + product.
    static constexpr char kMarker[] = "}_dev_vid&02";
    // Runs only when both ids are zero. The marker is 12 characters: the vendor hex follows at
    // +12..+15, "_pid&" at +16..+20, and the product hex at +21..+24. That is why +25 must still
    // lie inside the path.
    if (vendor_id_ != 0 || product_id_ != 0 || path_.size() <= 11) {
        return;
    }
    const auto at = path_.find(kMarker);
    if (at == std::string::npos || at + 25 >= path_.size()) {
        return;
    }
    // Reads four hex digits in either case. Any other character leaves both ids untouched.
    auto hex4 = [this](std::size_t from, std::uint16_t& out) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + 4; ++i) {
            const char c = path_[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false; // not an id: no correction
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out = static_cast<std::uint16_t>(value);
        return true;
    };
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    // With "}_dev_vid&02ABCD_pid&0102" the result is vendor 0xABCD and product 0x0102. They are
    // applied only if the vendor is the table's and the product is nonzero.
    if (hex4(at + 12, vendor) && hex4(at + 21, product) && vendor == product_table::kVendorId &&
        product != 0) {
        vendor_id_ = vendor;
        product_id_ = product;
    }
}

bool Win32Device::classify(const ArbalestDeviceEntry* entry) {
    // A matching record is copied and puts the collection in protocol family 2, which changes
    // report_kinds, device_report_kinds and read trimming.
    if (entry != nullptr) {
        entry_ = *entry;
        protocol_family_ = 2;
        return true;
    }
    // 0xFF00 is a vendor-defined usage page. Here it needs a known vendor and usage 1 or 2.
    if (vendor_id_ != 0 && usage_page_ == 0xFF00) {
        if (usage_ != 1 && usage_ != 2) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        return true;
    }
    // The low byte must have exactly one bit set, and the high byte must contain that bit. Usage
    // 0x0A08 passes (0x0A & 8 = 8) and selects channel 2. Usage 0x0308 fails (0x03 & 8 = 0). Bits
    // other than 8 and 16 keep the current channel.
    if (usage_page_ == 0xFF43) {
        const unsigned low = usage_ & 0xFF;
        const unsigned high = usage_ >> 8;
        const bool one_bit = low != 0 && (low & (low - 1)) == 0;
        if (!one_bit || (high & low) == 0) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        if (low == 8) {
            device_interface_.store(2);
        } else if (low == 16) {
            device_interface_.store(3);
        }
        // Without a vendor id, only usage 0x0202 with 20-byte output reports can be probed.
        if (vendor_id_ == 0 && (usage_ != 0x0202 || output_length_ != 20)) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        return true;
    }
    fail_open(ErrorCode::NonVendorUsagePage, nullptr, 0);
    return false;
}

void Win32Device::register_report(int, int bits) {
    // Rounds up to whole bytes: 152 bits gives 19. The longest length per channel is kept.
    const int length = (bits + 7) / 8;
    int& longest = longest_report_[device_interface_.load()];
    longest = std::max(longest, length);
    // For a 19-byte report with the responder on, channel 2 is raised to 31 bytes and channel 3 to
    // 4094. Output length becomes 4095 and 0x1818 is set in usage_. Later fit checks in the same
    // probe use 4095, and device_report_kinds reads the new high byte.
    if (responder_enabled_ && length == 19) {
        longest_report_[2] = std::max(longest_report_[2], 31);
        longest_report_[3] = std::max(longest_report_[3], 4094);
        output_length_ = 4095;
        usage_ = static_cast<std::uint16_t>(usage_ | 0x1818);
    }
}

// ---- queries ----

unsigned Win32Device::report_kinds() {
    // Family 2: collections that are not flag 1 give 1, 0xFF03/2 gives 4, 0xFF00/1 gives 2,
    // anything else 1. Other collections give the usage's low byte: 0x0A08 gives 8.
    if (protocol_family_ == 2) {
        if (entry_.connection_flag != 1) {
            return 1;
        }
        if (usage_page_ == 0xFF03 && usage_ == 2) {
            return 4;
        }
        return usage_page_ == 0xFF00 && usage_ == 1 ? 2 : 1;
    }
    return usage_ & 0xFF;
}

// Covers the whole device, not just this collection. For 0xFF43 it is the high byte: 0x0A08 gives
// 0x0A. With the responder on, usage 0x1819 gives 0x18 | 3 = 0x1B.
unsigned Win32Device::device_report_kinds() {
    if (protocol_family_ == 2) {
        return entry_.connection_flag == 1 ? 7 : 1;
    }
    if (product_id_ == product_table::kLongReportsOnlyProductId) {
        return 2;
    }
    if (usage_page_ == 0xFF43) {
        return usage_ >> 8;
    }
    if (usage_page_ != 0xFF00) {
        return usage_ & 0xFF;
    }
    if (responder_enabled_) {
        return (usage_ >> 8) | 3u;
    }
    return usage_ == 1 || usage_ == 2 ? 3u : usage_ & 0xFFu;
}

std::string Win32Device::cache_id() {
    // Equal kinds mean this collection covers the device, so its own id is used. Otherwise the
    // parent id found at probe is used.
    return device_report_kinds() == report_kinds() ? id() : sibling_id_;
}

bool Win32Device::is_present() {
    auto bus = bus_.lock();
    // No bus counts as present. A present device that is not open gets an input-report poke when
    // reading next starts. An absent one makes the bus check again.
    if (!bus || bus->is_path_present(path_)) {
        if (!open_.load()) {
            presence_poke_pending_ = true;
        }
        return true;
    }
    bus->request_presence_check(path_);
    return false;
}
} // namespace portix
