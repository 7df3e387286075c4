// libFuzzer target for the kept-reminders file.
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/reminder_fuzz.cpp core/reminder_file.cpp core/text_note.cpp -o reminder_fuzz
//   ./reminder_fuzz tests/fuzz/corpus/reminders
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/reminder_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qv::ReminderFileContents read = qv::parseReminderFile(bytes);
  // Whatever was read is written and read back the same, with nothing left over.
  const std::string written = qv::serializeReminderFile(read.entries);
  const qv::ReminderFileContents again = qv::parseReminderFile(written);
  if (!(again.entries == read.entries) || !again.unreadable.empty() || again.version != qv::kReminderFileVersion)
    std::abort();
  for (const qv::StoredReminder& e : read.entries) {
    std::int64_t ms = 0;
    if (e.intervalMs == 0 || e.note.empty() || !qv::parseUtc(qv::formatUtc(e.dueWallMs), ms) || ms != e.dueWallMs)
      std::abort();
  }
  for (const auto& u : read.unreadable)
    if (u.line == 0 || u.text.size() > 80) std::abort();
  return 0;
}
