#pragma once

namespace portix {

// The option bits of a request to a device: the `options` of
// IDevice::request_async and of a feature's send_async.
inline constexpr unsigned kOptionNoResponse = 1; // no reply awaited: done once written
inline constexpr unsigned kOptionPingFirst = 2;  // ping the device before the first attempt
inline constexpr unsigned kOptionNoRetry = 4;    // the first failure is final
inline constexpr unsigned kOptionFragmented = 8; // a VLP request: sent and answered in fragments

} // namespace portix
