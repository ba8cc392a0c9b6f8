#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace portix {

// What the device knows of its firmware: the information string the response
// cache is bound to, where the firmware-information feature and the active
// entity were found, and whether the next request must first check that the
// firmware did not change.
class FirmwareRecord {
public:
    struct Location {
        int index = 0;
        int version = 0;
        int entity = 0;
    };

    std::string text() const;
    void clear_text();
    // Takes `text` when none is held; false when a different one is held.
    bool bind(const std::string& text);
    // " (first twelve characters)" for log texts, or nothing.
    std::string suffix() const;

    Location location() const;
    void set_feature(int index, int version);
    void set_entity(int entity);
    // A fresh firmware-information reply; its text is taken only with `take_text`.
    void record_reply(const Location& location, const std::string& text, bool take_text);

    void arm_check() { check_armed_.store(true); }
    void disarm_check() { check_armed_.store(false); }
    bool check_armed() const { return check_armed_.load(); }

    // Forgets everything, the armed check included.
    void forget();

private:
    mutable std::mutex record_mutex_; // guards text_ and location_
    std::string text_;
    Location location_;
    std::atomic<bool> check_armed_{false};
};

} // namespace portix
