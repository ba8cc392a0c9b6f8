/*
 * Registers and unregisters the VXP driver's COM classes and binds the driver to the supported
 * wheels. write_class_keys writes keys for each served class, under each of the two class-key
 * parents, with its friendly name and this module's path. wheel_ids turns the vendor id and
 * product list into the hardware-id strings that the device steps share. register_server writes
 * the class keys, then does the device steps, then calls stop_root. unregister_server removes only
 * the effect-driver class, then calls stop_root.
 */
#include "vxp_driver/com/VxpRegistration.hpp"

#include "support/ComClassRegistration.hpp"
#include "support/DeviceRegistration.hpp"
#include "support/WideStrings.hpp"
#include "vxp_driver/com/VxpClassIds.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace {

constexpr std::uint16_t VendorId = 0x2E4B;
// Each entry becomes one hardware id in wheel_ids, in this order.
constexpr std::array<std::uint16_t, 4> WheelProducts = {0x1A01, 0x1A05, 0x1A11, 0x1A13};

struct ClassKeyParent {
    HKEY root;
    const wchar_t* path;
};
// The per-machine view first as COM reads it, then the machine's own.
const std::array<ClassKeyParent, 2> ClassKeyParents = {
    ClassKeyParent{HKEY_CLASSES_ROOT, L"CLSID"},
    ClassKeyParent{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID"}};

struct ServedClass {
    const CLSID* clsid;
    const wchar_t* friendly_name;
};
constexpr std::array<ServedClass, 2> ServedClasses = {
    ServedClass{&CLSID_VxpForceFeedbackDriver, L"Norvane VXP Force Feedback Device"},
    ServedClass{&CLSID_VxpForceFeedbackAPI, L"Norvane VXP Force Feedback API"}};

// Stops at the first key that fails, and keys written before it stay. Also returns false when the
// module's path cannot be read.
bool write_class_keys(HMODULE module) {
    const std::optional<std::wstring> path = Norv::module_path(module);
    if (!path)
        return false;
    for (const ServedClass& served : ServedClasses) {
        for (const ClassKeyParent& parent : ClassKeyParents) {
            if (!Norv::register_com_class(parent.root, parent.path, *served.clsid,
                                          served.friendly_name, *path))
                return false;
        }
    }
    return true;
}

} // namespace

// For example product 0x1A01 gives L"VID_2E4B&PID_1A01"; %04X keeps four upper-case digits.
std::vector<std::wstring> VxpRegistration::wheel_ids() {
    std::vector<std::wstring> ids;
    for (const std::uint16_t product : WheelProducts)
        ids.push_back(
            Norv::format_wide(L"VID_%04X&PID_%04X", unsigned{VendorId}, unsigned{product}));
    return ids;
}

HRESULT VxpRegistration::register_server(Norv::IDeviceTree& tree, HMODULE module,
                                         const std::function<void()>& stop_root) {
    // A failed class-key write does not stop the device steps below; it only turns the result into
    // S_FALSE.
    const bool complete = write_class_keys(module);
    const std::vector<std::wstring> ids = wheel_ids();
    Norv::delete_user_oem_joystick_keys(ids);
    Norv::remove_devices_with_hardware_ids(tree, ids);
    Norv::reenumerate_device_tree(tree);
    Norv::write_oem_force_feedback_clsid(CLSID_VxpForceFeedbackDriver, ids);
    if (stop_root)
        stop_root();
    return complete ? S_OK : S_FALSE;
}

HRESULT VxpRegistration::unregister_server(const std::function<void()>& stop_root) {
    // && skips the second parent when the first removal fails, and either failure gives S_FALSE.
    const bool removed =
        Norv::unregister_com_class(ClassKeyParents[0].root, ClassKeyParents[0].path,
                                   CLSID_VxpForceFeedbackDriver) &&
        Norv::unregister_com_class(ClassKeyParents[1].root, ClassKeyParents[1].path,
                                   CLSID_VxpForceFeedbackDriver);
    if (stop_root)
        stop_root();
    return removed ? S_OK : S_FALSE;
}
