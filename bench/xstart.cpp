// Starts a program on the X display and measures it from the outside:
//  - start-up: from just before exec to the moment its first top-level window became
//    viewable, told by the X server's map events (no polling of the window);
//  - first drawn: from the same moment to the first drawing into that window, told by the
//    X server's DAMAGE extension (printed as drawn_ms when the server has it);
//  - memory: VmRSS and VmHWM summed over the program and every process below it;
//  - idle: context switches of all threads of the process tree over a quiet period;
//  - whether a browser library is mapped or a browser process runs;
//  - optionally the same again after the pointer was moved onto the window.
// Every process of the run is gone when this program ends (it is their subreaper).
//
// bench_xstart [options] -- program [arguments]
//   --dir DIR        working folder of the program
//   --settle MS      wait after the window appeared, before the readings (default 2000)
//   --rss            read memory, processes and the program's open descriptors after the settle time
//   --idle MS        count wake-ups over MS after the readings
//   --hover X,Y      then move the pointer to X,Y in the window's coordinates ...
//   --after MS       ... and read memory and processes again MS later (default 5000)
//   --timeout MS     give up when no window appeared by then (default 30000)
// Prints one line of key=value pairs; exits 1 when the program ended or showed no window.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void sleepMs(double ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string readText(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The value of "Key:" in a /proc status file, 0 when absent.
long long statusField(const std::string& status, const char* key) {
    const std::string k = std::string("\n") + key + ":";
    const size_t at = ("\n" + status).find(k);
    if (at == std::string::npos) return 0;
    return std::atoll(status.c_str() + at + k.size() - 1);
}

// Fields of /proc/PID/stat after the command name; index 0 is the state (field 3).
std::vector<std::string> statFields(const std::string& stat) {
    std::vector<std::string> out;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return out;
    size_t i = close + 2;
    while (i < stat.size()) {
        size_t j = stat.find(' ', i);
        if (j == std::string::npos) j = stat.size();
        out.push_back(stat.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::vector<pid_t> numericEntries(const std::string& dir) {
    std::vector<pid_t> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        const long v = std::strtol(e->d_name, &end, 10);
        if (end && *end == '\0' && v > 0) out.push_back(static_cast<pid_t>(v));
    }
    closedir(d);
    return out;
}

// Every process below this one (the program, its children, orphans handed to us).
std::vector<pid_t> processTree() {
    std::map<pid_t, std::vector<pid_t>> children;
    for (pid_t p : numericEntries("/proc")) {
        const std::vector<std::string> f = statFields(readText("/proc/" + std::to_string(p) + "/stat"));
        if (f.size() > 1) children[static_cast<pid_t>(std::atol(f[1].c_str()))].push_back(p);
    }
    std::vector<pid_t> out;
    std::vector<pid_t> todo{getpid()};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        for (pid_t c : children[p]) {
            out.push_back(c);
            todo.push_back(c);
        }
    }
    return out;
}

struct TreeReading {
    long long rssKiB = 0;
    long long hwmKiB = 0;
    int processes = 0;
    int browserProcesses = 0;
    bool browserMapped = false;  // a WebEngine library in the program's own maps
    int descriptors = 0;         // open in the program itself
    long long switches = 0;      // voluntary + involuntary, all threads
    long long cpuTicks = 0;      // user + system
};

TreeReading readTree(pid_t program) {
    TreeReading r;
    for (pid_t p : processTree()) {
        const std::string base = "/proc/" + std::to_string(p);
        const std::string status = readText(base + "/status");
        if (status.empty()) continue;
        ++r.processes;
        r.rssKiB += statusField(status, "VmRSS");
        r.hwmKiB += statusField(status, "VmHWM");
        std::string comm = readText(base + "/comm");
        if (comm.rfind("QtWebEngineProc", 0) == 0) ++r.browserProcesses;
        const std::vector<std::string> f = statFields(readText(base + "/stat"));
        if (f.size() > 12) r.cpuTicks += std::atoll(f[11].c_str()) + std::atoll(f[12].c_str());
        for (pid_t t : numericEntries(base + "/task")) {
            const std::string ts = readText(base + "/task/" + std::to_string(t) + "/status");
            r.switches += statusField(ts, "voluntary_ctxt_switches") + statusField(ts, "nonvoluntary_ctxt_switches");
        }
    }
    r.browserMapped = readText("/proc/" + std::to_string(program) + "/maps").find("WebEngine") != std::string::npos;
    r.descriptors = int(numericEntries("/proc/" + std::to_string(program) + "/fd").size());
    return r;
}

void removeFolder(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const std::string p = dir + "/" + e->d_name;
            struct stat st {};
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeFolder(p);
            else
                unlink(p.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Ends the program and everything it started, and waits until all of it is gone.
void endAll(pid_t program) {
    kill(-program, SIGKILL);
    for (pid_t p : processTree()) kill(p, SIGKILL);
    while (true) {
        const pid_t w = waitpid(-1, nullptr, 0);
        if (w < 0 && errno == ECHILD) break;
        if (w < 0 && errno != EINTR) break;
    }
}

class X {
public:
    bool open() {
        c_ = xcb_connect(nullptr, nullptr);
        if (!c_ || xcb_connection_has_error(c_)) return false;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        fcntl(xcb_get_file_descriptor(c_), F_SETFD, FD_CLOEXEC);
        const char* name = "_NET_WM_PID";
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (a) {
            pidAtom_ = a->atom;
            free(a);
        }
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &mask);
        openDamage();
        sync();
        return true;
    }
    bool hasDamage() const { return damageEvent_ >= 0; }
    bool drawn() const { return client_ && drawnAt() > 0; }
    double drawnAt() const {
        const auto it = drawn_.find(client_);
        return it == drawn_.end() ? 0 : it->second;
    }

    void warp(int x, int y) {
        xcb_warp_pointer(c_, XCB_NONE, screen_->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
        sync();
    }
    int screenHeight() const { return screen_->height_in_pixels; }

    // Handles queued events; true once the program's window is viewable.
    bool pump(pid_t program) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
            handle(ev, program);
            free(ev);
            if (viewable_) return true;
        }
        return viewable_;
    }
    int fd() const { return xcb_get_file_descriptor(c_); }
    bool broken() const { return xcb_connection_has_error(c_) != 0; }
    xcb_window_t client() const { return client_; }

    // The window's place on the screen.
    bool rootPosition(xcb_window_t w, int& x, int& y) {
        xcb_translate_coordinates_reply_t* r =
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, screen_->root, 0, 0), nullptr);
        if (!r) return false;
        x = r->dst_x;
        y = r->dst_y;
        free(r);
        return true;
    }

private:
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    uint8_t mapState(xcb_window_t w) {
        xcb_get_window_attributes_reply_t* r =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        if (!r) return XCB_MAP_STATE_UNMAPPED;
        const uint8_t s = r->map_state;
        free(r);
        return s;
    }

    long pidOf(xcb_window_t w) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        long pid = -1;
        if (r && xcb_get_property_value_length(r) == 4) pid = *static_cast<uint32_t*>(xcb_get_property_value(r));
        free(r);
        return pid;
    }

    // The DAMAGE extension, spoken through xcb's raw requests (its own library may be
    // missing): version 1.1 asked for, then one damage object on the program's window.
    static xcb_extension_t* damageExtension() {
        static xcb_extension_t ext = {"DAMAGE", 0};
        return &ext;
    }
    void openDamage() {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, damageExtension());
        if (!ext || !ext->present) return;
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t wantMajor, wantMinor;
        } out{0, 0, 0, 1, 1};
        xcb_protocol_request_t req{2, damageExtension(), 0 /* QueryVersion */, 0};
        iovec parts[4];
        parts[2].iov_base = &out;
        parts[2].iov_len = sizeof out;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        const unsigned seq = xcb_send_request(c_, XCB_REQUEST_CHECKED, parts + 2, &req);
        xcb_generic_error_t* err = nullptr;
        void* reply = xcb_wait_for_reply(c_, seq, &err);
        free(err);
        if (!reply) return;
        free(reply);
        damageEvent_ = ext->first_event;
    }
    void watchDrawing(xcb_window_t w) {
        if (damageEvent_ < 0) return;
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint32_t damage, drawable;
            uint8_t level, pad[3];
        } out{0, 0, 0, xcb_generate_id(c_), w, 3 /* NonEmpty */, {0, 0, 0}};
        xcb_protocol_request_t req{2, damageExtension(), 1 /* Create */, 1};
        iovec parts[4];
        parts[2].iov_base = &out;
        parts[2].iov_len = sizeof out;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        xcb_send_request(c_, 0, parts + 2, &req);
        xcb_flush(c_);
    }

    void recheck() {
        if (client_ && mapState(client_) == XCB_MAP_STATE_VIEWABLE) viewable_ = true;
    }

    void consider(xcb_window_t w, pid_t program) {
        if (client_ || pidOf(w) != program) return;
        client_ = w;
        recheck();
    }

    void handle(xcb_generic_event_t* ev, pid_t program) {
        if (damageEvent_ >= 0 && (ev->response_type & ~0x80) == damageEvent_) {
            uint32_t drawable = 0;  // the damaged window, after type, level and sequence
            std::memcpy(&drawable, reinterpret_cast<const char*>(ev) + 4, 4);
            drawn_.emplace(drawable, nowMs());  // the first drawing only
            return;
        }
        switch (ev->response_type & ~0x80) {
        case XCB_CREATE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
            if (e->parent != screen_->root || e->override_redirect) break;
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, e->window, XCB_CW_EVENT_MASK, &mask);
            watched_.insert(e->window);
            watchDrawing(e->window);  // before it can be mapped and drawn
            // Mapped before we asked to hear of it: take it now.
            if (mapState(e->window) != XCB_MAP_STATE_UNMAPPED) consider(e->window, program);
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
            if (e->event == e->window && watched_.count(e->window))
                consider(e->window, program);
            else if (client_)
                recheck();  // the window manager's frame around it, perhaps
            break;
        }
        default:
            break;
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    std::set<xcb_window_t> watched_;
    xcb_window_t client_ = 0;
    bool viewable_ = false;
    int damageEvent_ = -1;
    std::map<xcb_window_t, double> drawn_;  // the first drawing into each window
};

int usage() {
    std::fprintf(stderr,
                 "usage: bench_xstart [--dir DIR] [--settle MS] [--rss] [--idle MS] [--hover X,Y] [--after MS]"
                 " [--timeout MS] -- program [arguments]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    double settle = 2000, idle = 0, after = 5000, timeout = 30000;
    bool rss = false, hover = false;
    int hoverX = 50, hoverY = 20;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--dir") {
            dir = next();
        } else if (a == "--settle") {
            settle = std::atof(next());
        } else if (a == "--rss") {
            rss = true;
        } else if (a == "--idle") {
            idle = std::atof(next());
        } else if (a == "--hover") {
            hover = true;
            if (std::sscanf(next(), "%d,%d", &hoverX, &hoverY) != 2) return usage();
        } else if (a == "--after") {
            after = std::atof(next());
        } else if (a == "--timeout") {
            timeout = std::atof(next());
        } else {
            return usage();
        }
    }
    if (i >= argc) return usage();
    char** command = argv + i;

    X x;
    if (!x.open()) {
        std::fprintf(stderr, "bench_xstart: no X display\n");
        return 1;
    }
    x.warp(1, x.screenHeight() - 2);  // the pointer away from the corners the windows use
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    // A runtime folder of its own: the single-instance lock of one run never meets the next.
    char runtime[] = "/tmp/quorvane-bench-rt.XXXXXX";
    if (!mkdtemp(runtime)) {
        std::perror("mkdtemp");
        return 1;
    }

    const double t0 = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        execvp(command[0], command);
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    setpgid(pid, pid);

    double mapped = -1;
    int status = 0;
    bool ended = false;
    while (true) {
        if (x.pump(pid)) {
            mapped = nowMs();
            break;
        }
        if (x.broken()) break;
        pollfd p{x.fd(), POLLIN, 0};
        poll(&p, 1, 20);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (nowMs() - t0 > timeout) break;
    }
    if (mapped < 0) {
        std::fprintf(stderr, "bench_xstart: %s\n", ended ? "the program ended without a window" : "no window appeared");
        if (!ended) endAll(pid);
        removeFolder(runtime);
        return 1;
    }
    // The first drawing into the window, when the server tells of it.
    while (x.hasDamage() && !x.drawn() && !x.broken() && nowMs() - t0 < timeout) {
        x.pump(pid);
        if (x.drawn()) break;
        pollfd p{x.fd(), POLLIN, 0};
        poll(&p, 1, 20);
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    std::printf("startup_ms=%.2f", mapped - t0);
    if (x.drawn()) std::printf(" drawn_ms=%.2f", x.drawnAt() - t0);

    if (rss || idle > 0 || hover) {
        sleepMs(std::max(0.0, mapped + settle - nowMs()));
        const TreeReading r = readTree(pid);
        std::printf(" rss_kib=%lld hwm_kib=%lld procs=%d browser_procs=%d browser_mapped=%d fds=%d", r.rssKiB, r.hwmKiB,
                    r.processes, r.browserProcesses, r.browserMapped ? 1 : 0, r.descriptors);
        if (idle > 0) {
            const TreeReading a = readTree(pid);
            sleepMs(idle);
            const TreeReading b = readTree(pid);
            std::printf(" wakeups=%lld cpu_ticks=%lld", b.switches - a.switches, b.cpuTicks - a.cpuTicks);
        }
        if (hover) {
            int wx = 0, wy = 0;
            if (x.rootPosition(x.client(), wx, wy)) {
                x.warp(wx + hoverX, wy + hoverY);
                sleepMs(after);
                const TreeReading s = readTree(pid);
                std::printf(" shown_rss_kib=%lld shown_hwm_kib=%lld shown_procs=%d shown_browser_procs=%d"
                            " shown_browser_mapped=%d",
                            s.rssKiB, s.hwmKiB, s.processes, s.browserProcesses, s.browserMapped ? 1 : 0);
            }
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    endAll(pid);
    removeFolder(runtime);
    return 0;
}
