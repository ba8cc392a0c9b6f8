// The recorder's log file: whole or not at all, and never over an earlier one.
#include "vxp_driver/recorder/RecorderLogFile.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ffbtest::vxp {
namespace {

using Norv::ForceFeedback::IRecorderLog;
using Norv::ForceFeedback::RecorderLogFile;

// A fresh folder under the temporary folder, removed with what is left in it.
class TemporaryFolder {
public:
    // The folder name combines the process id and this object's address, so folders from two test
    // processes, or two live folders in one process, do not collide.
    TemporaryFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"vxp_recorder_" + std::to_wstring(GetCurrentProcessId()) +
                L"_" + std::to_wstring(reinterpret_cast<std::uintptr_t>(this));
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TemporaryFolder() {
        // Files are deleted first because RemoveDirectoryW removes only an empty folder.
        for (const auto& name : files()) {
            DeleteFileW((path_ + L"\\" + name).c_str());
        }
        RemoveDirectoryW(path_.c_str());
    }
    const std::wstring& path() const { return path_; }
    std::vector<std::wstring> files() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            // Directory entries are skipped, which also leaves out "." and "..", so only files
            // written by the code under test are listed.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                names.push_back(data.cFileName);
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return names;
    }
    std::string read(const std::wstring& name) const {
        // The file is read in binary mode so that NULs and line feeds compare byte for byte.
        std::ifstream in(std::filesystem::path(path_ + L"\\" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::wstring path_;
};

// Each line carries a trailing NUL inside the string itself.
const std::vector<std::string> kLines = {std::string("SetGain,12,3,7500,") + '\0',
                                         std::string("StopEffect,13,3,1,") + '\0'};

TEST(RecorderLogFile, WritesEveryLineWithItsNulAndALineFeed) {
    TemporaryFolder folder;
    // The second lambda supplies the number at the front of the file name: 4321 gives
    // "4321_VxpFrcCommands.txt".
    RecorderLogFile file([&] { return folder.path(); }, [] { return DWORD{4321}; });
    EXPECT_EQ(file.write(kLines), IRecorderLog::Result::Written);
    ASSERT_EQ(folder.files(), (std::vector<std::wstring>{L"4321_VxpFrcCommands.txt"}));
    // Each line is written as it stands, NUL included, followed by "\n".
    EXPECT_EQ(folder.read(L"4321_VxpFrcCommands.txt"), kLines[0] + "\n" + kLines[1] + "\n");
}

TEST(RecorderLogFile, ASecondLogInTheSameTickDoesNotReplaceTheFirst) {
    TemporaryFolder folder;
    RecorderLogFile file([&] { return folder.path(); }, [] { return DWORD{77}; });
    EXPECT_EQ(file.write({kLines[0]}), IRecorderLog::Result::Written);
    EXPECT_EQ(file.write({kLines[1]}), IRecorderLog::Result::Written);
    EXPECT_EQ(folder.files().size(), 2u);
    EXPECT_EQ(folder.read(L"77_VxpFrcCommands.txt"), kLines[0] + "\n");
    // Both writes see tick 77. The second one moves on to 78 instead of overwriting the first
    // file.
    EXPECT_EQ(folder.read(L"78_VxpFrcCommands.txt"), kLines[1] + "\n");
}

TEST(RecorderLogFile, AWriteThatBreaksOffLeavesNoFile) {
    TemporaryFolder folder;
    // The third argument replaces the writer. This one writes half the bytes and reports failure,
    // and the test expects the partial file to be gone afterwards.
    RecorderLogFile file([&] { return folder.path(); }, [] { return DWORD{5}; },
                         [](HANDLE handle, const std::string& bytes) {
                             // Half of it reaches the disk, then the disk is full.
                             DWORD written = 0;
                             WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size() / 2),
                                       &written, nullptr);
                             return false;
                         });
    EXPECT_EQ(file.write(kLines), IRecorderLog::Result::Failed);
    EXPECT_TRUE(folder.files().empty());
}

TEST(RecorderLogFile, NoFolderIsReportedAsSuch) {
    // A folder supplier that returns an empty optional gives NoFolder rather than Failed.
    RecorderLogFile file([] { return std::optional<std::wstring>(); });
    EXPECT_EQ(file.write(kLines), IRecorderLog::Result::NoFolder);
}

TEST(RecorderLogFile, AFolderThatCannotBeWrittenLosesTheLines) {
    TemporaryFolder folder;
    // The subfolder does not exist, so nothing can be created. The result is Failed, and nothing
    // appears in the parent folder.
    RecorderLogFile file([&] { return folder.path() + L"\\missing"; });
    EXPECT_EQ(file.write(kLines), IRecorderLog::Result::Failed);
    EXPECT_TRUE(folder.files().empty());
}

} // namespace
} // namespace ffbtest::vxp
