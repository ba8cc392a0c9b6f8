#pragma once

#include <string>
#include <vector>

namespace Norv::ForceFeedback {

// Where the recorder's lines end up: one new file per call.
class IRecorderLog {
public:
    enum class Result {
        Written,
        NoFolder, // nothing written; the lines may be offered again
        Failed,   // nothing written; the lines are lost
    };

    virtual ~IRecorderLog() = default;
    // Each line is written as it stands, then a line feed.
    virtual Result write(const std::vector<std::string>& lines) = 0;
};

} // namespace Norv::ForceFeedback
