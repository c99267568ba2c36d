/*
 * Reads, appends and replaces whole files through POSIX descriptors, and joins paths. Appending,
 * loading and saving open through one helper that refuses anything but a regular file, and both
 * writers share a loop that finishes partial writes. Saving keeps a fixed order: write a temporary
 * file, sync it, close it, rename it over the target, then sync the folder. A failure before the
 * rename leaves the target as it was.
 */
#include "Core/FileHelper.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Opens without blocking on a pipe or device, then keeps the descriptor only when it
// names a regular file.
// OutErrno gets the open's error; it stays 0 when the file opened but is not regular.
int OpenRegular(const FString& Path, int Flags, mode_t Mode = 0, int* OutErrno = nullptr)
{
    if (Path.empty())
    {
        if (OutErrno)
        {
            *OutErrno = ENOENT;
        }
        return -1;
    }
    int Fd;
    do
    {
        // O_NONBLOCK keeps the open of a pipe from waiting for its other end, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        Fd = ::open(Path.c_str(), Flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, Mode);
    } while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
    {
        if (OutErrno)
        {
            *OutErrno = errno;
        }
        return -1;
    }
    struct stat Info;
    // The type is checked on the descriptor, not the path, so the answer concerns the file
    // actually opened.
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
    {
        ::close(Fd);
        // OutErrno is not written here, so callers start it at 0 to tell this case from a failed
        // open.
        return -1;
    }
    return Fd;
}

bool WriteAll(int Fd, std::string_view Bytes)
{
    while (!Bytes.empty())
    {
        // write may take only part of the bytes; the loop goes on with the remainder. On failure
        // errno is left for the caller.
        const ssize_t Written = ::write(Fd, Bytes.data(), Bytes.size());
        if (Written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        Bytes.remove_prefix(static_cast<std::size_t>(Written));
    }
    return true;
}

std::atomic<uint32> GTempCounter{0};
} // namespace

bool FFileHelper::AppendLine(const FString& Path, std::string_view Line)
{
    const int Fd = OpenRegular(Path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (Fd < 0)
    {
        return false;
    }
    FString Buffer;
    Buffer.reserve(Line.size() + 2);
    Buffer += Line;
    Buffer += "\r\n";
    // One write of the whole line: appends of concurrent writers do not interleave.
    const bool bWritten = WriteAll(Fd, Buffer);
    // close can report a delayed write error, so it counts towards the result.
    const bool bClosed = ::close(Fd) == 0;
    return bWritten && bClosed;
}

bool FFileHelper::LoadFileToString(FString& OutText, const FString& Path)
{
    FString Ignored;
    // The largest size_t acts as no limit.
    return LoadFileToString(OutText, Path, std::numeric_limits<std::size_t>::max(), Ignored);
}

bool FFileHelper::LoadFileToString(FString& OutText, const FString& Path, std::size_t MaxBytes, FString& OutError)
{
    int OpenError = 0;
    const int Fd = OpenRegular(Path, O_RDONLY, 0, &OpenError);
    if (Fd < 0)
    {
        OutError = OpenError != 0 ? "cannot open " + Path + ": " + std::strerror(OpenError)
                                  : Path + " is not a regular file";
        return false;
    }
    struct stat Info;
    // Refuses a big file before reading any of it; a file of exactly MaxBytes passes.
    if (::fstat(Fd, &Info) == 0 && static_cast<uint64>(Info.st_size) > MaxBytes)
    {
        ::close(Fd);
        OutError = Path + " is larger than " + std::to_string(MaxBytes) + " bytes";
        return false;
    }
    FString Text;
    char Chunk[65536];
    for (;;)
    {
        const ssize_t Read = ::read(Fd, Chunk, sizeof(Chunk));
        if (Read < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            // The message is built before close, which may change errno.
            OutError = "cannot read " + Path + ": " + std::strerror(errno);
            ::close(Fd);
            return false;
        }
        if (Read == 0)
        {
            break;
        }
        // The size may grow while reading: the limit holds for what is read.
        if (Text.size() + static_cast<std::size_t>(Read) > MaxBytes)
        {
            OutError = Path + " is larger than " + std::to_string(MaxBytes) + " bytes";
            ::close(Fd);
            return false;
        }
        Text.append(Chunk, static_cast<std::size_t>(Read));
    }
    ::close(Fd);
    OutText = std::move(Text);
    return true;
}

bool FFileHelper::SaveStringToFile(std::string_view Text, const FString& Path)
{
    FString Ignored;
    return SaveStringToFile(Text, Path, Ignored);
}

bool FFileHelper::SaveStringToFile(std::string_view Text, const FString& Path, FString& OutError)
{
    if (Path.empty())
    {
        OutError = "no file name given";
        return false;
    }
    struct stat Info;
    if (::stat(Path.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode))
    {
        OutError = Path + " is not a regular file";
        return false;
    }
    // The process id separates processes and the counter separates calls within one, as in
    // "a.txt.tmp1234_0". The file sits beside the target because rename cannot cross file systems.
    const FString Temp = Path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(GTempCounter.fetch_add(1));
    int OpenError = 0;
    // O_EXCL fails on a name that already exists instead of writing into that file.
    const int Fd = OpenRegular(Temp, O_WRONLY | O_CREAT | O_EXCL, 0644, &OpenError);
    if (Fd < 0)
    {
        OutError = "cannot write " + Temp + ": " + std::strerror(OpenError != 0 ? OpenError : EINVAL);
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target name on
    // incomplete contents. errno is saved next because close may overwrite it.
    const bool bWritten = WriteAll(Fd, Text) && ::fsync(Fd) == 0;
    const int WriteError = errno;
    const bool bClosed = ::close(Fd) == 0;
    if (!bWritten || !bClosed)
    {
        OutError = "cannot write " + Temp + ": " + std::strerror(bWritten ? errno : WriteError);
        ::unlink(Temp.c_str());
        return false;
    }
    if (::rename(Temp.c_str(), Path.c_str()) != 0)
    {
        OutError = "cannot replace " + Path + ": " + std::strerror(errno);
        ::unlink(Temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const std::size_t Slash = Path.find_last_of('/');
    // "save.txt" gives ".", "/save.txt" gives "/" and "/a/save.txt" gives "/a".
    const FString Folder = Slash == FString::npos ? FString(".") : Slash == 0 ? FString("/") : Path.substr(0, Slash);
    const int Directory = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Directory >= 0)
    {
        ::fsync(Directory);
        ::close(Directory);
    }
    return true;
}

bool FFileHelper::MakeDirectoryTree(const FString& Path)
{
    if (Path.empty())
    {
        return false;
    }
    std::error_code Error;
    std::filesystem::create_directories(Path, Error);
    // create_directories also returns false when the directory was already there, so the result
    // comes from a separate check.
    return std::filesystem::is_directory(Path, Error);
}

FString FPaths::Combine(std::string_view A, std::string_view B)
{
    if (A.empty())
    {
        return FString(B);
    }
    if (B.empty())
    {
        return FString(A);
    }
    // The size test keeps the root "/" itself: "/" and "b" give "/b", while "a//" and "/b" give
    // "a/b".
    while (A.size() > 1 && A.back() == '/')
    {
        A.remove_suffix(1);
    }
    while (!B.empty() && B.front() == '/')
    {
        B.remove_prefix(1);
    }
    FString Out(A);
    if (Out.back() != '/')
    {
        Out.push_back('/');
    }
    Out += B;
    return Out;
}
