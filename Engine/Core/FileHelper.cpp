#include "Core/FileHelper.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Opens without blocking on a pipe or device, then keeps the descriptor only when it
// names a regular file.
int OpenRegular(const FString& Path, int Flags, mode_t Mode = 0)
{
    if (Path.empty())
    {
        return -1;
    }
    int Fd;
    do
    {
        Fd = ::open(Path.c_str(), Flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, Mode);
    } while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
    {
        return -1;
    }
    struct stat Info;
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
    {
        ::close(Fd);
        return -1;
    }
    return Fd;
}

bool WriteAll(int Fd, std::string_view Bytes)
{
    while (!Bytes.empty())
    {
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
    const bool bClosed = ::close(Fd) == 0;
    return bWritten && bClosed;
}

bool FFileHelper::LoadFileToString(FString& OutText, const FString& Path)
{
    const int Fd = OpenRegular(Path, O_RDONLY);
    if (Fd < 0)
    {
        return false;
    }
    FString Text;
    char Chunk[65536];
    bool bOk = true;
    for (;;)
    {
        const ssize_t Read = ::read(Fd, Chunk, sizeof(Chunk));
        if (Read < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            bOk = false;
            break;
        }
        if (Read == 0)
        {
            break;
        }
        Text.append(Chunk, static_cast<std::size_t>(Read));
    }
    ::close(Fd);
    if (bOk)
    {
        OutText = std::move(Text);
    }
    return bOk;
}

bool FFileHelper::SaveStringToFile(std::string_view Text, const FString& Path)
{
    if (Path.empty())
    {
        return false;
    }
    struct stat Info;
    if (::stat(Path.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode))
    {
        return false;
    }
    const FString Temp = Path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(GTempCounter.fetch_add(1));
    const int Fd = OpenRegular(Temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (Fd < 0)
    {
        return false;
    }
    const bool bWritten = WriteAll(Fd, Text);
    const bool bClosed = ::close(Fd) == 0;
    if (!bWritten || !bClosed || ::rename(Temp.c_str(), Path.c_str()) != 0)
    {
        ::unlink(Temp.c_str());
        return false;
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
