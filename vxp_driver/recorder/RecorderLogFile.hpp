#pragma once

#include "vxp_driver/recorder/IRecorderLog.hpp"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace Norv::ForceFeedback {

// The recorder's log as a file "<tick count>_VxpFrcCommands.txt" in the
// user's Documents folder. A file is written whole or not at all: the lines go
// to a temporary file first, which is renamed to a name not yet taken only
// when every byte is on disk.
class RecorderLogFile : public IRecorderLog {
public:
    using FolderSource = std::function<std::optional<std::wstring>()>;
    using Writer = std::function<bool(HANDLE file, const std::string& bytes)>;

    // Empty arguments: the Documents folder, GetTickCount and WriteFile.
    explicit RecorderLogFile(FolderSource folder = {}, std::function<DWORD()> ticks = {},
                             Writer writer = {});

    Result write(const std::vector<std::string>& lines) override;

    static std::optional<std::wstring> documents_folder();
    static bool write_all(HANDLE file, const std::string& bytes);

private:
    bool publish(const std::wstring& folder, const std::wstring& temporary);

    FolderSource folder_;
    std::function<DWORD()> ticks_;
    Writer writer_;
};

} // namespace Norv::ForceFeedback
