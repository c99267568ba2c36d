/*
 * Gives a test its own folder and a record of object-layer messages, both undone on destruction.
 */
#include "ScratchDir.h"

#include "Object/ObjectLog.h"

#include <fstream>
#include <string>
#include <unistd.h>

FScratchDir::FScratchDir()
{
    static int32 Counter = 0;
    // The process id separates test processes running together, the counter separates instances
    // inside one.
    Root = std::filesystem::temp_directory_path() /
           ("quarn-test-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter));
    std::filesystem::remove_all(Root);
    std::filesystem::create_directories(Root);
}

FScratchDir::~FScratchDir()
{
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
}

void FScratchDir::Write(const std::filesystem::path& Relative, const FString& Text) const
{
    const std::filesystem::path File = Root / Relative;
    std::filesystem::create_directories(File.parent_path());
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out << Text;
}

FLogCapture::FLogCapture()
{
    SetObjectLogHandler([this](const FString& Message) { Messages.push_back(Message); });
}

FLogCapture::~FLogCapture()
{
    SetObjectLogHandler(nullptr);
}
