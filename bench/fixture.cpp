// Writes a folder of notes for the benchmarks:
//   DIR/quorvane.ini        the registry, one section per note
//   DIR/notes/NNNNN.txt     text notes of about --size bytes (default 2048), mixed Latin and CJK lines
//   DIR/web/NN.html         local web pages (web notes)
//   DIR/big.log             with --big MB: one text note that is a log file of that many MiB
//   DIR/quorvane.reminders  with --reminders N: N kept reminders, due from a day ahead on,
//                           spread over the text notes
//
// bench_fixture DIR [--text N] [--web M] [--size BYTES] [--big MB] [--sections-only] [--reminders N]
// Web notes are spread among the text notes, the first note being a web note when there are
// any, so that the tab shown first is a web page. --sections-only writes the registry of N
// text notes that all point at one shared file (to time the registry apart from the files).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>
#include <sys/stat.h>

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A deterministic text of about `size` bytes that looks like a real note.
std::string noteText(int n, size_t size) {
    static const char* const lines[] = {
        "買牛奶、雞蛋和麵包，週六上午記得去郵局寄包裹。",
        "Meeting with the design team moved to Thursday 14:00, room 3B.",
        "待辦：整理上個月的發票，報帳截止日是二十五號。",
        "Call the landlord about the heating; reference number 4471-A.",
        "讀書筆記：第七章討論分散式系統中的一致性與可用性取捨。",
        "TODO: renew the domain before it expires, check the DNS records too.",
        "電話：王小姐 0912-345-678，下午三點以後比較方便。",
        "Ideas for the weekend: hike the north trail, or visit the market.",
    };
    std::string out = "筆記 " + std::to_string(n) + "\n";
    unsigned k = static_cast<unsigned>(n) * 7u;
    while (out.size() < size) {
        out += lines[k % 8];
        out += ' ';
        out += std::to_string(k * 2654435761u % 100000u);
        out += '\n';
        k = k * 1103515245u + 12345u;
    }
    return out;
}

std::string webPage(int n) {
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "<p>段落 " + std::to_string(i) + "：這是一個本機網頁，用來當作網頁 note。Paragraph text for page " +
                std::to_string(n) + ".</p>\n";
    return "<!DOCTYPE html>\n<html lang=\"zh-Hant\"><head><meta charset=\"utf-8\"><title>網頁 " + std::to_string(n) +
           "</title></head>\n<body><h1>網頁 " + std::to_string(n) + "</h1>\n" + body + "</body></html>\n";
}

std::string logText(size_t size) {
    std::string out;
    out.reserve(size + 200);
    static const char* const levels[] = {"INFO ", "DEBUG", "WARN ", "INFO ", "ERROR", "INFO "};
    unsigned k = 1;
    char line[256];
    for (long i = 0; out.size() < size; ++i) {
        k = k * 1103515245u + 12345u;
        std::snprintf(line, sizeof line,
                      "2024-05-%02ld %02ld:%02ld:%02ld.%03ld %s [worker-%u] request %u handled in %u ms path=/api/items/%u\n",
                      1 + (i / 86400) % 28, (i / 3600) % 24, (i / 60) % 60, i % 60, i % 1000, levels[k % 6],
                      (k >> 8) % 16, k % 1000000u, (k >> 4) % 500u, (k >> 12) % 100000u);
        out += line;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_fixture DIR [--text N] [--web M] [--size BYTES] [--big MB] [--sections-only]\n");
        return 2;
    }
    const std::string dir = argv[1];
    int text = 0, web = 0;
    size_t size = 2048;
    double bigMiB = 0;
    bool sectionsOnly = false;
    int reminders = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "0";
        if (a == "--text") text = std::atoi(v), ++i;
        else if (a == "--web") web = std::atoi(v), ++i;
        else if (a == "--size") size = std::strtoul(v, nullptr, 10), ++i;
        else if (a == "--big") bigMiB = std::atof(v), ++i;
        else if (a == "--sections-only") sectionsOnly = true;
        else if (a == "--reminders") reminders = std::atoi(v), ++i;
        else {
            std::fprintf(stderr, "bench_fixture: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/notes").c_str(), 0755);
    mkdir((dir + "/web").c_str(), 0755);

    std::string ini;
    auto section = [&](const std::string& name, bool component, const std::string& file) {
        ini += "[" + name + "]\nComponent=" + (component ? "1" : "0") + "\nFileName=" + file + "\n";
    };
    if (sectionsOnly && !writeFile(dir + "/notes/shared.txt", noteText(0, size))) return 1;
    // One web note every (text / web) text notes, starting with a web note.
    const int every = web > 0 ? std::max(1, text / web) : 0;
    int t = 0, w = 0;
    while (t < text || w < web) {
        if (w < web && (t >= text || t >= w * every)) {
            char name[32];
            std::snprintf(name, sizeof name, "%02d.html", w);
            const std::string file = dir + "/web/" + name;
            if (!writeFile(file, webPage(w))) return 1;
            section("網頁 " + std::to_string(w + 1), false, file);
            ++w;
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "%05d.txt", t);
            const std::string file = sectionsOnly ? dir + "/notes/shared.txt" : dir + "/notes/" + name;
            if (!sectionsOnly && !writeFile(file, noteText(t, size))) return 1;
            section("筆記 " + std::to_string(t + 1), true, file);
            ++t;
        }
    }
    if (bigMiB > 0) {
        const std::string file = dir + "/big.log";
        if (!writeFile(file, logText(static_cast<size_t>(bigMiB * 1024 * 1024)))) return 1;
        section("記錄檔", true, file);
    }
    if (reminders > 0 && text > 0) {
        // Due a day from now and later, one second apart, each set for as long as it has left.
        const long long now = static_cast<long long>(std::time(nullptr));
        std::string kept = "quorvane-reminders 1\n";
        for (int i = 0; i < reminders; ++i) {
            const long long due = now + 86400 + i;
            const std::time_t tt = static_cast<std::time_t>(due);
            std::tm tm{};
            gmtime_r(&tt, &tm);
            char line[160];
            std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02d:%02d:%02d.000Z %lld 筆記 %d\n", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (86400LL + i) * 1000,
                          i % text + 1);
            kept += line;
        }
        if (!writeFile(dir + "/quorvane.reminders", kept)) return 1;
    }
    return writeFile(dir + "/quorvane.ini", ini) ? 0 : 1;
}
