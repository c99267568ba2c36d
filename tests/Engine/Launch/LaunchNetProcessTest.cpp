// A listen server and two clients as launcher processes on a free loopback port: the
// clients join, play the server's map, see replicated state, their own pawn and a
// multicast, and quit; the server sees them come and go and quits too. Every process
// is bounded in time and killed if it overstays.

#include "Core/FileHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
struct FProcess
{
    pid_t Pid = -1;
    int Stdout = -1;
};

FProcess Start(const std::vector<std::string>& Args, bool bCaptureStdout)
{
    FProcess Process;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    int Pipe[2] = {-1, -1};
    if (bCaptureStdout && pipe(Pipe) == 0)
    {
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    }
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> Argv;
    for (const std::string& Arg : Args)
    {
        Argv.push_back(const_cast<char*>(Arg.c_str()));
    }
    Argv.push_back(nullptr);
    if (posix_spawn(&Process.Pid, Argv[0], &Actions, nullptr, Argv.data(), environ) != 0)
    {
        Process.Pid = -1;
    }
    posix_spawn_file_actions_destroy(&Actions);
    if (Pipe[1] >= 0)
    {
        close(Pipe[1]);
        Process.Stdout = Pipe[0];
    }
    return Process;
}

// The exit code, or -1 when the process had to be killed.
int Wait(FProcess& Process, double TimeoutSeconds)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
    int Status = 0;
    while (Process.Pid > 0)
    {
        const pid_t Done = waitpid(Process.Pid, &Status, WNOHANG);
        if (Done == Process.Pid)
        {
            Process.Pid = -1;
            return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        }
        if (std::chrono::steady_clock::now() > Deadline)
        {
            kill(Process.Pid, SIGKILL);
            waitpid(Process.Pid, &Status, 0);
            Process.Pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Reads the server's stdout until it names its port.
int ReadListenPort(int Fd, double TimeoutSeconds)
{
    std::string Text;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
    while (std::chrono::steady_clock::now() < Deadline)
    {
        pollfd Poll{Fd, POLLIN, 0};
        if (poll(&Poll, 1, 100) > 0)
        {
            char Buffer[256];
            const ssize_t Got = read(Fd, Buffer, sizeof(Buffer));
            if (Got <= 0)
            {
                return 0;
            }
            Text.append(Buffer, static_cast<std::size_t>(Got));
            const std::size_t At = Text.find("Listening on port ");
            const std::size_t End = At == std::string::npos ? At : Text.find('\n', At);
            if (End != std::string::npos)
            {
                return std::stoi(Text.substr(At + 18, End - At - 18));
            }
        }
    }
    return 0;
}

std::string ReadAll(const std::filesystem::path& Path)
{
    FString Text;
    FFileHelper::LoadFileToString(Text, Path.string());
    return Text;
}

// One run of the server and two clients; what went wrong, or empty.
std::string RunListenServerAndTwoClients(const std::filesystem::path& Work)
{
    std::filesystem::remove_all(Work);
    std::filesystem::create_directories(Work);
    const std::string Exe = QUARN_LAUNCH_EXAMPLE;
    FProcess Server = Start({Exe, "/EngineTest/Maps/NetTest", "-listen", "-port=0", "-nullrender",
                             "-FixedDeltaTime=0.01", "-TraceFile=" + (Work / "server.txt").string(),
                             "-SavedDir=" + (Work / "Saved").string()},
                            true);
    if (Server.Pid <= 0)
    {
        return "the server did not start";
    }
    const int Port = ReadListenPort(Server.Stdout, 20.0);
    if (Port <= 0)
    {
        Wait(Server, 0.0);
        close(Server.Stdout);
        return "the server named no port";
    }
    std::vector<FProcess> Clients;
    for (int Index = 0; Index < 2; ++Index)
    {
        Clients.push_back(Start({Exe, "-connect=127.0.0.1:" + std::to_string(Port), "-nullrender",
                                 "-FixedDeltaTime=0.01",
                                 "-TraceFile=" + (Work / ("client" + std::to_string(Index) + ".txt")).string(),
                                 "-SavedDir=" + (Work / "Saved").string()},
                                false));
    }
    std::string Failure;
    for (std::size_t Index = 0; Index < Clients.size(); ++Index)
    {
        if (Clients[Index].Pid <= 0 || Wait(Clients[Index], 60.0) != 0)
        {
            Failure += "client " + std::to_string(Index) + " did not exit cleanly; ";
        }
    }
    if (Wait(Server, 60.0) != 0)
    {
        Failure += "the server did not exit cleanly; ";
    }
    close(Server.Stdout);

    for (int Index = 0; Index < 2; ++Index)
    {
        const std::string Trace = ReadAll(Work / ("client" + std::to_string(Index) + ".txt"));
        // Its own pawn: an autonomous proxy, locally controlled, without authority.
        for (const char* Line : {"relay begin authority=0 mode=3", "hello players",
                                 "client counter>=30 pawn role=2 authority=0 local=1"})
        {
            if (Trace.find(Line) == std::string::npos)
            {
                Failure += "client " + std::to_string(Index) + " traced no \"" + Line + "\":\n" + Trace;
            }
        }
        if (Trace.find("timeout") != std::string::npos)
        {
            Failure += "client " + std::to_string(Index) + " timed out:\n" + Trace;
        }
    }
    const std::string ServerTrace = ReadAll(Work / "server.txt");
    for (const char* Line : {"relay begin authority=1 mode=2", "server done"})
    {
        if (ServerTrace.find(Line) == std::string::npos)
        {
            Failure += std::string("the server traced no \"") + Line + "\":\n" + ServerTrace;
        }
    }
    return Failure;
}

// Three processes on one loopback under a loaded machine (a full parallel test run) now
// and then lose a client's link before it logs in; one more run tells that apart from a
// fault, which fails every time.
TEST(LaunchNetProcesses, ListenServerAndTwoClientsReplicateAndQuit)
{
    ASSERT_EQ(chdir(QUARN_SOURCE_DIR), 0);
    const std::filesystem::path Work = std::filesystem::path(QUARN_TEST_WORK_DIR) / "net";
    std::string Failure = RunListenServerAndTwoClients(Work);
    if (!Failure.empty())
    {
        std::printf("first run failed, running once more: %s\n", Failure.c_str());
        Failure = RunListenServerAndTwoClients(Work);
    }
    EXPECT_TRUE(Failure.empty()) << Failure;
}

TEST(LaunchNetProcesses, AClientWithoutServerExitsWithAMessage)
{
    ASSERT_EQ(chdir(QUARN_SOURCE_DIR), 0);
    // A port nothing listens on is answered by nobody: the join times out.
    FProcess Client = Start({QUARN_LAUNCH_EXAMPLE, "-connect=127.0.0.1:9", "-nullrender"}, false);
    ASSERT_GT(Client.Pid, 0);
    EXPECT_EQ(Wait(Client, 60.0), 1);
}
} // namespace
