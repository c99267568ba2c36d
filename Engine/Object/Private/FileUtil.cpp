/*
 * Reads whole files under a size limit, and replaces files through a temp file and a rename. Both
 * functions return false with a message in OutError, and close the descriptor before they return.
 * In a write the order carries the guarantee: the data is flushed before the rename and the folder
 * after it, so the target name leads to the old content or to the complete new one.
 */
#include "Private/FileUtil.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ObjectFile
{
namespace
{
FString ErrnoText(int Error)
{
    return std::strerror(Error);
}

// write may take fewer bytes than asked, so the loop moves Data on by what was taken: of 100
// bytes, a first call that takes 60 leaves 40 for the next. An empty text succeeds without a call.
bool WriteAll(int File, const char* Data, std::size_t Size)
{
    while (Size > 0)
    {
        const ssize_t Written = ::write(File, Data, Size);
        if (Written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        Data += Written;
        Size -= static_cast<std::size_t>(Written);
    }
    return true;
}
} // namespace

bool ReadWholeFile(const FString& Path, std::size_t MaxBytes, FString& OutText, FString& OutError)
{
    // Non-blocking open: opening a FIFO for reading would otherwise wait for a writer.
    const int File = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (File < 0)
    {
        OutError = "cannot open " + Path + ": " + ErrnoText(errno);
        return false;
    }
    struct stat Info;
    // The check goes through the open descriptor, so it holds for the very file that is read
    // below, even if the path is renamed meanwhile.
    if (::fstat(File, &Info) != 0 || !S_ISREG(Info.st_mode))
    {
        ::close(File);
        OutError = Path + " is not a regular file";
        return false;
    }
    if (static_cast<uint64>(Info.st_size) > MaxBytes)
    {
        ::close(File);
        OutError = Path + " is larger than " + std::to_string(MaxBytes) + " bytes";
        return false;
    }
    OutText.clear();
    char Buffer[65536];
    for (;;)
    {
        const ssize_t Count = ::read(File, Buffer, sizeof(Buffer));
        if (Count < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            OutError = "cannot read " + Path + ": " + ErrnoText(errno);
            ::close(File);
            return false;
        }
        if (Count == 0)
        {
            break;
        }
        // Checked again for each block, since the file may grow after fstat. The block is refused
        // before it is appended, so OutText stays within MaxBytes.
        if (OutText.size() + static_cast<std::size_t>(Count) > MaxBytes)
        {
            OutError = Path + " is larger than " + std::to_string(MaxBytes) + " bytes";
            ::close(File);
            return false;
        }
        OutText.append(Buffer, static_cast<std::size_t>(Count));
    }
    ::close(File);
    return true;
}

bool WriteFileAtomic(const FString& Path, const FString& Text, FString& OutError)
{
    namespace fs = std::filesystem;
    const fs::path Target(Path);
    std::error_code Error;
    if (Target.has_parent_path())
    {
        fs::create_directories(Target.parent_path(), Error);
        if (Error)
        {
            OutError = "cannot make the folder of " + Path + ": " + Error.message();
            return false;
        }
    }

    static uint32 Counter = 0;
    // The process id and the counter keep names apart: the second write of process 42, to a.json,
    // uses a.json.tmp42_2. O_EXCL then refuses a name that already exists.
    const FString Temp = Path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++Counter);
    const int File = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (File < 0)
    {
        OutError = "cannot write " + Temp + ": " + ErrnoText(errno);
        return false;
    }
    const bool bWritten = WriteAll(File, Text.data(), Text.size()) && ::fsync(File) == 0;
    // Saved now, because close may overwrite errno.
    const int WriteError = errno;
    if (::close(File) != 0 || !bWritten)
    {
        OutError = "cannot write " + Temp + ": " + ErrnoText(bWritten ? errno : WriteError);
        ::unlink(Temp.c_str());
        return false;
    }
    if (::rename(Temp.c_str(), Path.c_str()) != 0)
    {
        OutError = "cannot replace " + Path + ": " + ErrnoText(errno);
        ::unlink(Temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const FString Folder = Target.has_parent_path() ? Target.parent_path().string() : FString(".");
    const int Directory = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced here, so a folder that cannot be opened does not make the
    // write fail.
    if (Directory >= 0)
    {
        ::fsync(Directory);
        ::close(Directory);
    }
    return true;
}
} // namespace ObjectFile
