/*
 * Ties a DirectInput joystick id to its HID interface and reads its reports and calibration. Open
 * closes any earlier device, then asks the locator for the joystick under the driver lock. It
 * opens the HID path for overlapped I/O, takes the attributes, preparsed data and caps, and sizes
 * the usage list. It then loads each axis's calibration twice: once scaled to 0..65535 and once as
 * DirectInput reports it. The report readers answer 0 whenever the preparsed data, the usage list
 * or the report is missing.
 */
#include "legacy_driver/devices/CInput.hpp"

#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/system/SystemServices.hpp"

#include <algorithm>

namespace {

constexpr USAGE kGenericDesktop = 0x01;
constexpr USAGE kButtonPage = 0x09;
constexpr USAGE kUsageX = 0x30;
constexpr USAGE kUsageY = 0x31;
constexpr DWORD kOffsetX = 0;
constexpr DWORD kOffsetY = 4;

} // namespace

CInput::CInput(HINSTANCE instance)
    : CInput(instance, SystemServices::JoystickLocator(), SystemServices::HidApi()) {}

CInput::CInput(HINSTANCE instance, IJoystickLocator& locator, IHidApi& hid)
    : m_locator(locator), m_hidApi(hid), m_instance(instance) {
    m_carControllers.MarkAll();
}

CInput::~CInput() {
    Close();
}

// Each step checks its resource first, so a second call changes nothing; it always returns 0.
HRESULT CInput::Close() {
    if (m_hid != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hid);
        m_hid = INVALID_HANDLE_VALUE;
    }
    if (m_preparsed != nullptr) {
        m_hidApi.FreePreparsedData(m_preparsed);
        m_preparsed = nullptr;
    }
    m_usages.clear();
    m_usages.shrink_to_fit();
    m_joystick.reset();
    m_joystickId = kNoJoystick;
    return 0;
}

HRESULT CInput::Open(uint16_t joystickId) {
    Close();
    m_joystickId = joystickId;

    // Every return below releases the driver lock before it leaves.
    LockDriver();
    std::unique_ptr<ILocatedJoystick> joystick;
    const HRESULT formatResult = m_locator.Locate(m_instance, joystickId, joystick);
    if (FAILED(formatResult) || !joystick) {
        UnlockDriver();
        // Nothing was found or prepared: the input is closed again.
        Close();
        // A locate that succeeds but yields no joystick still fails, with E_FAIL.
        return FAILED(formatResult) ? formatResult : E_FAIL;
    }
    m_joystick = std::move(joystick);
    m_containerId = m_joystick->ContainerId();

    // A HID path that will not open does not fail Open; without preparsed data the readers then
    // return 0.
    OpenHid(m_joystick->HidPath());

    // The defaults are set again because an earlier Open may have changed them.
    m_scaledX = {0, 32768, 65535};
    m_scaledY = {0, 32768, 65535};
    m_rawX = {0, 128, 255};
    m_rawY = {0, 128, 255};
    ReadCalibration(kOffsetX, m_scaledX, false);
    ReadCalibration(kOffsetY, m_scaledY, false);

    // Raw calibration stays in DirectInput's own units; if a read fails, the 0, 128, 255 defaults
    // remain.
    DIPROPCAL raw{};
    if (m_joystick->ReadCalibration(kOffsetX, raw) == DI_OK)
        m_rawX = {static_cast<uint32_t>(raw.lMin), static_cast<uint32_t>(raw.lCenter),
                  static_cast<uint32_t>(raw.lMax)};
    if (m_joystick->ReadCalibration(kOffsetY, raw) == DI_OK)
        m_rawY = {static_cast<uint32_t>(raw.lMin), static_cast<uint32_t>(raw.lCenter),
                  static_cast<uint32_t>(raw.lMax)};

    UnlockDriver();
    return formatResult;
}

void CInput::OpenHid(const std::wstring& path) {
    m_hid =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_hid == INVALID_HANDLE_VALUE)
        return;
    m_hidApi.GetAttributes(m_hid, m_attributes);
    if (m_preparsed == nullptr && m_hidApi.GetPreparsedData(m_hid, m_preparsed)) {
        m_hidApi.GetCaps(m_preparsed, m_caps);
        const ULONG length = m_hidApi.MaxUsageListLength(HidP_Input, 0, m_preparsed);
        // One entry per usage that an input report can hold across all pages, so GetButtons can
        // list every pressed button.
        m_usages.assign(length, USAGE_AND_PAGE{});
    }
}

// Overwrites scaled only when DirectInput returns a calibration. It then rescales that calibration
// by the axis's HID logical range, unless keepRaw is set or no preparsed data exists.
void CInput::ReadCalibration(DWORD axisOffset, Calibration& scaled, bool keepRaw) {
    DIPROPCAL calibration{};
    const bool read = m_joystick->ReadCalibration(axisOffset, calibration) == DI_OK;
    if (read)
        scaled = {static_cast<uint32_t>(calibration.lMin),
                  static_cast<uint32_t>(calibration.lCenter),
                  static_cast<uint32_t>(calibration.lMax)};
    if (keepRaw || m_preparsed == nullptr)
        return;

    HIDP_VALUE_CAPS caps{};
    USHORT count = 1;
    const NTSTATUS status = m_hidApi.GetSpecificValueCaps(
        HidP_Input, kGenericDesktop, 0, axisOffset == kOffsetX ? kUsageX : kUsageY, &caps, count,
        m_preparsed);
    // A too-small buffer is accepted as well; the single entry in caps is then used.
    if (status != HIDP_STATUS_SUCCESS && status != HIDP_STATUS_BUFFER_TOO_SMALL)
        return;
    // Without a DirectInput calibration the scaling would turn the defaults
    // into 0, 0, 0: keep the defaults then.
    if (!read)
        return;

    // Only the low BitSize bits of LogicalMax count, so an 8-bit maximum stored as -1 reads as
    // 255. The 32-bit case avoids shifting by the full width. With LogicalMin 0 and a centre of
    // 128, this gives 128 × 65535 / 255 = 32896.
    const uint32_t mask = caps.BitSize >= 32 ? 0xFFFFFFFFu : (1u << caps.BitSize) - 1u;
    int64_t range =
        static_cast<int64_t>(static_cast<uint32_t>(caps.LogicalMax) & mask) - caps.LogicalMin;
    // Avoids dividing by zero when the minimum and maximum match.
    if (range == 0)
        range = 1;
    const auto scale = [range](LONG v) {
        return static_cast<uint32_t>(Kestle::DivideRounded(static_cast<int64_t>(v) * 65535, range));
    };
    scaled = {scale(calibration.lMin), scale(calibration.lCenter), scale(calibration.lMax)};
}

uint32_t CInput::GetAxisValue(uint32_t axis, const BYTE* report, uint32_t length) const {
    if (m_preparsed == nullptr || m_usages.empty() || report == nullptr)
        return 0;
    ULONG value = 0;
    const ULONG limited = std::min<ULONG>(length, m_caps.InputReportByteLength);
    // Axis 0 reads X and any other value reads Y. A failed parse gives 0, the same as a real zero.
    if (m_hidApi.GetUsageValue(HidP_Input, kGenericDesktop, 0, axis == 0 ? kUsageX : kUsageY, value,
                               m_preparsed, report, limited) != HIDP_STATUS_SUCCESS)
        return 0;
    return value;
}

uint32_t CInput::GetButtons(const BYTE* report, uint32_t length) const {
    if (m_preparsed == nullptr || m_usages.empty() || report == nullptr)
        return 0;
    ULONG count = static_cast<ULONG>(m_usages.size());
    const ULONG limited = std::min<ULONG>(length, m_caps.InputReportByteLength);
    if (m_hidApi.GetUsagesEx(HidP_Input, 0, m_usages.data(), count, m_preparsed, report, limited) !=
        HIDP_STATUS_SUCCESS)
        return 0;
    uint32_t mask = 0;
    // The parser may not report more than the list holds; never read past it.
    count = std::min<ULONG>(count, static_cast<ULONG>(m_usages.size()));
    for (ULONG i = 0; i < count; ++i) {
        const USAGE_AND_PAGE& u = m_usages[i];
        // Button n sets bit n - 1, so buttons 1 and 3 give 0x5; other pages and buttons above 32
        // are dropped.
        if (u.UsagePage == kButtonPage && u.Usage >= 1 && u.Usage <= 32)
            mask |= 1u << (u.Usage - 1);
    }
    return mask;
}

uint32_t CInput::GetIds(uint16_t& vendor, uint16_t& product) const {
    vendor = m_attributes.VendorID;
    product = m_attributes.ProductID;
    // The vendor fills the high 16 bits and the product the low 16, so vendor 0x1234 and product
    // 0x0001 give 0x12340001.
    return static_cast<uint32_t>(vendor) * 65536u + product;
}
