#pragma once
// The contents the crash child writes: every version of every note carries its own
// name and length, so a file that holds anything but one whole version is caught.
#include <string>

inline std::string noteVersion(int note, int version) {
    std::string s = "note " + std::to_string(note) + " version " + std::to_string(version) + "\n";
    const int lines = 300 + (note * 37 + version * 101) % 900;  // 10 to 40 KB
    for (int i = 0; i < lines; ++i)
        s += "line " + std::to_string(i) + " of note " + std::to_string(note) + " 中文 " + std::to_string(version) + "\n";
    s += "end\n";
    return s;
}

// -1 when the bytes are no whole version of that note.
inline int versionOf(int note, const std::string& bytes) {
    const std::string head = "note " + std::to_string(note) + " version ";
    if (bytes.compare(0, head.size(), head) != 0) return -1;
    const int v = std::atoi(bytes.c_str() + head.size());
    return noteVersion(note, v) == bytes ? v : -1;
}
