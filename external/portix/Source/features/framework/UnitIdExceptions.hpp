#pragma once

// Product ids of devices whose unit id is taken as 0; the FirmwareInfo feature
// and the device core's direct firmware query apply the same table.

namespace portix {

inline constexpr int kUnitIdExceptionProductIds[2] = {0xAB01, 0xAB02};

inline bool unit_id_excepted(int product_id) {
    for (const int id : kUnitIdExceptionProductIds) {
        if (id == product_id) {
            return true;
        }
    }
    return false;
}

} // namespace portix
