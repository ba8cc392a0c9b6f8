/*
 * Gives each legacy model the constants its device constructor passes to the properties: a product
 * id that joins the shared VendorId into the device id, a curve threshold, a six-byte centring
 * table, an output report id and a two-byte output range. The models are grouped as joysticks,
 * wheels and rumble pads. Several models share identical values and differ only in product id. The
 * two legacy-mode wheel ids carry no DeviceModel of their own.
 */
#pragma once
#include <cstdint>

// The per-model constants of the legacy devices: HID ids and the property
// values each model constructor sets.
struct DeviceModel {
    uint16_t productId;
    uint32_t curveThreshold;
    // Two triples (low, nominal, high) that MapCentringLevels turns into centring levels 1 and 2.
    uint8_t centringTable[6];
    uint8_t outputReportId;
    // Passed as the two ends to SetOutputRange; only Haskel narrows it, to 8 through 246.
    uint8_t outputRange[2];
};

namespace DeviceModels {

inline constexpr uint16_t VendorId = 0x2E4B;

// Joysticks.
inline constexpr DeviceModel Rubeck{0x1201, 9000, {0, 4, 5, 0, 100, 101}, 0, {0, 255}};
inline constexpr DeviceModel Pellith{0x1202, 10000, {0, 11, 15, 0, 217, 255}, 0, {0, 255}};
inline constexpr DeviceModel Ulmaric{0x1203, 9000, {0, 10, 15, 0, 100, 255}, 0, {0, 255}};
inline constexpr DeviceModel Islind{0x1204, 10000, {0, 6, 15, 0, 180, 255}, 2, {0, 255}};
// Wheels.
inline constexpr DeviceModel Trenby{0x1101, 9000, {0, 3, 7, 0, 90, 120}, 0, {0, 255}};
inline constexpr DeviceModel Haskel{0x1102, 9000, {0, 3, 7, 0, 90, 120}, 0, {8, 246}};
inline constexpr DeviceModel Dunnel{0x1103, 9500, {0, 12, 15, 0, 128, 255}, 0, {0, 255}};
inline constexpr DeviceModel Fennick{0x1104, 9500, {0, 12, 15, 0, 128, 255}, 0, {0, 255}};
inline constexpr DeviceModel Yarrick{0x1105, 10000, {0, 6, 15, 0, 180, 255}, 0, {0, 255}};
inline constexpr DeviceModel Gorsley{0x1106, 10000, {0, 6, 15, 0, 180, 255}, 0, {0, 255}};
inline constexpr DeviceModel Ostrand{0x1107, 9500, {0, 11, 15, 0, 204, 255}, 0, {0, 255}};
inline constexpr DeviceModel Zephal{0x1108, 10000, {0, 0, 15, 0, 180, 255}, 0, {0, 255}};
// Rumble pads.
inline constexpr DeviceModel Corvel{0x1301, 10000, {0, 4, 7, 0, 100, 150}, 0, {0, 255}};
inline constexpr DeviceModel Wendrel{0x1302, 10000, {0, 4, 7, 0, 100, 150}, 0, {0, 255}};
inline constexpr DeviceModel Krandel{0x1303, 10000, {0, 4, 7, 0, 100, 150}, 0, {0, 255}};
inline constexpr DeviceModel Brillow{0x1304, 10000, {0, 4, 7, 0, 100, 150}, 3, {0, 255}};
inline constexpr DeviceModel Mirrick{0x1305, 10000, {0, 4, 7, 0, 100, 150}, 3, {0, 255}};

// The wheels in legacy mode, bound to the legacy wheel class at registration.
inline constexpr uint16_t LegacyModeWheelProducts[2] = {0x1109, 0x110A};

} // namespace DeviceModels
