// Kills the main window with SIGKILL at random moments while it saves; afterwards every
// note file and the registry hold an old or a new content, whole.
#include "core/file_io.h"
#include "core/ini_document.h"
#include "crash/NoteVersions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 12;

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << s;
}

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

std::string makeFolder(const fs::path& dir) {
    fs::create_directories(dir);
    std::string reg;
    for (int i = 0; i < kNotes; ++i) {
        const fs::path file = dir / ("note " + std::to_string(i) + ".txt");
        writeFile(file, noteVersion(i, 0));
        reg += "[Note " + std::to_string(i) + "]\nComponent=1\nFileName=" + file.string() + "\n";
    }
    writeFile(dir / "quorvane.ini", reg);
    return reg;
}

// One trial: start the child, wait for it to begin, kill it after `delayUs`.
// Returns a description of what is wrong, empty when all is well.
std::atomic<int> trialsWithNewContent{0};

std::string trial(const std::string& mode, const fs::path& dir, int delayUs) {
    const std::string original = makeFolder(dir);
    int out[2];
    if (pipe(out) != 0) return "pipe";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string child = std::string(QUORVANE_CRASH_CHILD);
    std::string d = dir.string();
    char* argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>(mode.c_str()), d.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, child.c_str(), &fa, nullptr, argv, environ) != 0) return "spawn";
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(out[0]);
        return "child did not start";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);

    std::string problems;
    bool changed = false;
    for (int i = 0; i < kNotes; ++i) {
        const std::string bytes = readFile(dir / ("note " + std::to_string(i) + ".txt"));
        changed |= versionOf(i, bytes) > 0;
        if (versionOf(i, bytes) < 0) problems += "note " + std::to_string(i) + " holds " + std::to_string(bytes.size()) + " bytes of no whole version; ";
    }
    // The registry: the original, then whole sections added one by one.
    const std::string reg = readFile(dir / "quorvane.ini");
    if (reg.compare(0, original.size(), original) != 0) {
        problems += "registry lost its start; ";
    } else {
        const qv::IniDocument doc = qv::IniDocument::parse(reg);
        const auto names = doc.sectionNames();
        for (size_t k = kNotes; k < names.size(); ++k) {
            if (names[k] != "Extra" + std::to_string(k - kNotes + 1) ||
                doc.readString(names[k], "FileName") != (dir / "extra.txt").string() ||
                !doc.readBool(names[k], "Component", false))
                problems += "registry section " + names[k] + " is not whole; ";
        }
        if (doc.serialize() != reg) problems += "registry does not read back; ";
    }
    if (changed) ++trialsWithNewContent;
    return problems;
}

void runTrials(const std::string& mode, int trials, int maxDelayUs) {
    const fs::path base = fs::temp_directory_path() / ("quorvane-crash-" + mode + "-" + std::to_string(getpid()));
    std::atomic<int> next{0}, failures{0};
    std::mutex m;
    std::vector<std::string> report;
    const int workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            std::mt19937 rng(1234 + w);
            for (int t; (t = next++) < trials;) {
                const int delay = std::uniform_int_distribution<int>(0, maxDelayUs)(rng);
                const fs::path dir = base / std::to_string(t);
                const std::string problem = trial(mode, dir, delay);
                if (!problem.empty()) {
                    ++failures;
                    std::lock_guard<std::mutex> lock(m);
                    report.push_back("trial " + std::to_string(t) + " (kill after " + std::to_string(delay) + " us): " + problem);
                }
                fs::remove_all(dir);
            }
        });
    for (auto& t : pool) t.join();
    fs::remove_all(base);
    for (const auto& r : report) ADD_FAILURE() << r;
    std::printf("%s: %d trials killed, %d of them after some note had been rewritten, %d with a file not whole\n",
                mode.c_str(), trials, trialsWithNewContent.exchange(0), failures.load());
    EXPECT_EQ(failures.load(), 0);
}

TEST(KilledWhileSaving, AutosaveLeavesEveryFileWhole) {
    runTrials("autosave", envInt("QUORVANE_CRASH_TRIALS", 200), 400000);
}

TEST(KilledWhileSaving, ExitLeavesEveryFileWhole) {
    runTrials("exit", envInt("QUORVANE_CRASH_TRIALS", 200) / 2, 150000);
}

}  // namespace
