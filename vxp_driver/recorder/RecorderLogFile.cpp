/*
 * Writes the recorder's lines to a new file in a folder: the bytes go to a temporary file that
 * GetTempFileNameW creates, are flushed, and the file is then renamed to
 * "<ticks>_VxpFrcCommands.txt". When a name is taken, later tick numbers are tried. The folder,
 * tick source and byte writer are functions supplied at construction; when they are empty, the
 * Documents folder, GetTickCount and write_all are used. Every failure after the temporary file
 * exists deletes it again.
 */
#include "vxp_driver/recorder/RecorderLogFile.hpp"

#include "vxp_driver/thread/UniqueHandle.hpp"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

namespace Norv::ForceFeedback {
namespace {

// Names tried after the tick count's own when that one is taken.
constexpr int kNameAttempts = 64;

// The tick count is printed as a signed int, so a count above 2^31 gives a negative number in the
// name.
std::wstring log_name(const std::wstring& folder, DWORD ticks) {
    return folder + L"\\" + std::to_wstring(static_cast<int>(ticks)) + L"_VxpFrcCommands.txt";
}

} // namespace

RecorderLogFile::RecorderLogFile(FolderSource folder, std::function<DWORD()> ticks, Writer writer)
    : folder_(folder ? std::move(folder) : FolderSource(&RecorderLogFile::documents_folder)),
      ticks_(ticks ? std::move(ticks) : std::function<DWORD()>(&GetTickCount)),
      writer_(writer ? std::move(writer) : Writer(&RecorderLogFile::write_all)) {}

std::optional<std::wstring> RecorderLogFile::documents_folder() {
    PWSTR path = nullptr;
    // The pointer is freed on failure too; CoTaskMemFree accepts null.
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) {
        CoTaskMemFree(path);
        return std::nullopt;
    }
    std::wstring folder(path);
    CoTaskMemFree(path);
    return folder;
}

bool RecorderLogFile::write_all(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // At most 1 MiB goes to each call, so a string longer than a DWORD can count is still
        // written piece by piece. A call that writes nothing counts as failure, which keeps the
        // loop from spinning.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

IRecorderLog::Result RecorderLogFile::write(const std::vector<std::string>& lines) {
    const auto folder = folder_();
    if (!folder) {
        return Result::NoFolder;
    }
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    // A name of its own for every write, also for two in the same tick.
    wchar_t temporary_name[MAX_PATH];
    // Unique number 0 makes the system choose a free name and create the empty file, so two writes
    // never share a temporary file.
    if (GetTempFileNameW(folder->c_str(), L"vxp", 0, temporary_name) == 0) {
        return Result::Failed;
    }
    const std::wstring temporary(temporary_name);
    {
        // Share mode 0 keeps others from opening the file while it is written.
        UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            DeleteFileW(temporary.c_str());
            return Result::Failed;
        }
        // The flush puts every byte on disk before the file can be published. The handle is closed
        // before any delete or rename acts on the file.
        const bool whole = writer_(file.get(), bytes) && FlushFileBuffers(file.get());
        file.reset();
        if (!whole) {
            DeleteFileW(temporary.c_str());
            return Result::Failed;
        }
    }
    if (!publish(*folder, temporary)) {
        DeleteFileW(temporary.c_str());
        return Result::Failed;
    }
    return Result::Written;
}

// Renames the finished file to the first free name from the tick count on;
// an earlier log is never replaced.
bool RecorderLogFile::publish(const std::wstring& folder, const std::wstring& temporary) {
    const DWORD first = ticks_();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::wstring name = log_name(folder, first + static_cast<DWORD>(attempt));
        // Without MOVEFILE_REPLACE_EXISTING, a taken name fails with an exists error and the next
        // number is tried. Example: with ticks 5000, the names run from 5000_VxpFrcCommands.txt to
        // 5063_VxpFrcCommands.txt. Any other error ends the attempts.
        if (MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    return false;
}

} // namespace Norv::ForceFeedback
