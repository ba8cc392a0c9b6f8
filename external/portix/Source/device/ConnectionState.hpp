#pragma once

namespace portix {

// What the device last published to its Connect subscribers.
enum class ConnectionState {
    Unpublished,  // nothing yet
    Disconnected, // onDisconnect, or the first connected() query found it down
    Connected,    // onConnect
};

} // namespace portix
