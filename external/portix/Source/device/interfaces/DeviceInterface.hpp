#pragma once

namespace portix {

// The channel of a hardware device on which a report travels: 1 is the
// ordinary channel of every transport; 2 and 3 are the two further channels
// that carry the VLP protocol on devices that have them.
enum class DeviceInterface : int {
    Primary = 1,
    Secondary = 2,
    Tertiary = 3,
};

} // namespace portix
