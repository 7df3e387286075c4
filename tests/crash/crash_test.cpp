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

pid_t spawnChild(const std::string& mode, const fs::path& dir, int* readEnd) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string child = std::string(QUORVANE_CRASH_CHILD);
    std::string d = dir.string();
    char* argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>(mode.c_str()), d.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, child.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    *readEnd = out[0];
    return pid;
}

// Names in dir that begin with a dot: temporary files.
std::vector<std::string> hiddenFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".", 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

// The program started again on the folder, to its loaded notes.
bool startAgain(const fs::path& dir) {
    int out = -1;
    const pid_t pid = spawnChild("start", dir, &out);
    if (pid < 0) return false;
    char buf[64];
    while (read(out, buf, sizeof buf) > 0) {
    }
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::atomic<int> trialsWithLeftovers{0};

// One trial: start the child, wait for it to begin, kill it after `delayUs`.
// Returns a description of what is wrong, empty when all is well.
std::atomic<int> trialsWithNewContent{0};

std::string trial(const std::string& mode, const fs::path& dir, int delayUs) {
    const std::string original = makeFolder(dir);
    int out = -1;
    const pid_t pid = spawnChild(mode, dir, &out);
    if (pid < 0) return "spawn";
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(out);
        return "child did not start";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);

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
    // What the kill left beside the notes goes at the next start, and only that.
    if (!hiddenFiles(dir).empty()) ++trialsWithLeftovers;
    if (!startAgain(dir)) problems += "the next start failed; ";
    for (const std::string& n : hiddenFiles(dir)) problems += "left behind after the next start: " + n + "; ";
    for (int i = 0; i < kNotes; ++i)
        if (!fs::exists(dir / ("note " + std::to_string(i) + ".txt"))) problems += "note file gone; ";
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
    std::printf("%s: %d trials killed, %d of them after some note had been rewritten, %d with a temporary file "
                "beside the notes, %d with a file not whole or a temporary file after the next start\n",
                mode.c_str(), trials, trialsWithNewContent.exchange(0), trialsWithLeftovers.exchange(0),
                failures.load());
    EXPECT_EQ(failures.load(), 0);
}

TEST(KilledWhileSaving, AutosaveLeavesEveryFileWhole) {
    runTrials("autosave", envInt("QUORVANE_CRASH_TRIALS", 200), 400000);
}

TEST(KilledWhileSaving, ExitLeavesEveryFileWhole) {
    runTrials("exit", envInt("QUORVANE_CRASH_TRIALS", 200) / 2, 150000);
}

// Steady typing, 8 keys a second, killed at a random moment: how long the typed text
// not yet on disk had been typed. The file holds the keys in the order typed; a key
// is at risk from the moment it was typed until the save that holds it.
struct TypingResult {
    std::string problem;
    long long atRiskMs = 0;
    int typed = 0;
};

// Every trial typed and came through whole; the longest span at risk and the keys typed.
void checkTypingTrials(const std::vector<TypingResult>& results, long long& longest, int& keys) {
    for (size_t t = 0; t < results.size(); ++t) {
        const TypingResult& r = results[t];
        EXPECT_EQ(r.problem, "") << "trial " << t;
        EXPECT_GT(r.typed, 20) << "trial " << t << ": the keys did not come";
        longest = std::max(longest, r.atRiskMs);
        keys += r.typed;
    }
}

// A note of about `bytes` of lines, the keys typed at its start.
std::string bigText(std::size_t bytes) {
    std::string s;
    s.reserve(bytes + 64);
    for (int i = 0; s.size() < bytes; ++i) s += "line " + std::to_string(i) + " of a big note\n";
    return s;
}

TypingResult typingTrial(const fs::path& dir, int typingMs, const std::string& before = std::string()) {
    TypingResult r;
    fs::create_directories(dir);
    writeFile(dir / "typed.txt", before);
    writeFile(dir / "quorvane.ini", "[Typed]\nComponent=1\nFileName=" + (dir / "typed.txt").string() + "\n");
    int out = -1;
    const pid_t pid = spawnChild("typing", dir, &out);
    if (pid < 0) {
        r.problem = "spawn";
        return r;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> keyTimes;
    std::string pending;
    bool started = false;
    Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) break;
        char buf[256];
        const ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, size_t(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            if (line == "go" && !started) {
                started = true;
                end = Clock::now() + std::chrono::milliseconds(typingMs);
            } else if (line.rfind("k ", 0) == 0) {
                keyTimes.push_back(Clock::now());
            }
        }
    }
    kill(pid, SIGKILL);
    const Clock::time_point killed = Clock::now();
    waitpid(pid, nullptr, 0);
    close(out);
    if (!started) {
        r.problem = "child did not start";
        return r;
    }
    std::string saved = readFile(dir / "typed.txt");
    r.typed = int(keyTimes.size());
    // The keys went in before the note's old text, which stays whole after them.
    if (saved.size() < before.size() || saved.compare(saved.size() - before.size(), before.size(), before) != 0) {
        r.problem = "the note's old text is not whole after the keys";
        return r;
    }
    saved.resize(saved.size() - before.size());
    std::string expected;
    for (size_t i = 0; i < saved.size(); ++i) expected += char('a' + i % 26);
    if (saved != expected || int(saved.size()) > r.typed + 1)
        r.problem = "the file holds " + std::to_string(saved.size()) + " bytes that are not the keys typed";
    else if (int(saved.size()) < r.typed)
        r.atRiskMs = std::chrono::duration_cast<std::chrono::milliseconds>(killed - keyTimes[saved.size()]).count();
    return r;
}

TEST(KilledWhileTyping, LittleTypedTextIsEverAtRisk) {
    const fs::path base = fs::temp_directory_path() / ("quorvane-crash-typing-" + std::to_string(getpid()));
    const int trials = std::max(4, envInt("QUORVANE_CRASH_TRIALS", 200) / 25);
    std::vector<TypingResult> results(static_cast<size_t>(trials));
    std::vector<std::thread> pool;
    std::mt19937 rng(99);
    std::vector<int> spans;
    for (int t = 0; t < trials; ++t) spans.push_back(std::uniform_int_distribution<int>(5000, 9000)(rng));
    for (int t = 0; t < trials; ++t)
        pool.emplace_back([&, t] { results[size_t(t)] = typingTrial(base / std::to_string(t), spans[size_t(t)]); });
    for (auto& th : pool) th.join();
    fs::remove_all(base);
    long long longest = 0;
    int keys = 0;
    checkTypingTrials(results, longest, keys);
    std::printf("typing: %d trials of 5 to 9 s at 8 keys a second (%d keys), killed; longest span of typed text "
                "at risk %lld ms\n",
                trials, keys, longest);
    // The save comes at most 2 s after the first unsaved key; the rest is room for a
    // busy machine. Without that bound every key typed is at risk.
    EXPECT_LT(longest, 4000);
}

// The same into a 20 MB note: its text is taken at once from the copy the edits keep,
// so steady typing is written as on a small note.
TEST(KilledWhileTyping, LittleTypedTextIsAtRiskInA20MBNote) {
    const fs::path base = fs::temp_directory_path() / ("quorvane-crash-typing-big-" + std::to_string(getpid()));
    const int trials = std::max(3, envInt("QUORVANE_CRASH_TRIALS", 200) / 50);
    const std::string big = bigText(20u << 20);
    std::vector<TypingResult> results(static_cast<size_t>(trials));
    std::mt19937 rng(7);
    std::vector<int> spans;
    for (int t = 0; t < trials; ++t) spans.push_back(std::uniform_int_distribution<int>(5000, 9000)(rng));
    // One after another: each copy holds a 20 MB note, and side by side on a small
    // machine they would wait for each other more than for the disk.
    for (int t = 0; t < trials; ++t) results[size_t(t)] = typingTrial(base / std::to_string(t), spans[size_t(t)], big);
    fs::remove_all(base);
    long long longest = 0;
    int keys = 0;
    checkTypingTrials(results, longest, keys);
    std::printf("typing into a 20 MB note: %d trials of 5 to 9 s at 8 keys a second (%d keys), killed; longest span "
                "of typed text at risk %lld ms\n",
                trials, keys, longest);
    EXPECT_LT(longest, 4000);
}

}  // namespace
