// Tests of the names in a synced folder: conflict copies and paths relative to the notes list.
#include "core/synced_folder.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Each row is a bare file name put through conflictCopyOf. Rows that should match pin down the
// stem, the extension and the stamp. The rest are near misses, such as a seven-digit date, a
// lower-case id, an empty stem or a directory in front, and must give no result at all.
TEST(ConflictCopies, AreRecognisedWithTheFileTheyCopy) {
  const struct {
    const char* name;
    const char* original;  // "" for a name that is no conflict copy
    // Compared only when original is not empty; in the rows that expect no match, the Syncthing
    // value merely fills the field.
    ConflictMaker maker;
    // One form for every maker, date and time joined by a dash: "2026-12-21 093012" in a name is
    // expected as "20261221-093012".
    const char* when;
  } cases[] = {
      {"shopping.sync-conflict-20261221-093012-ABCDEFG.txt", "shopping.txt", ConflictMaker::Syncthing, "20261221-093012"},
      {"quorvane.sync-conflict-20261221-093012-ABCDEFG.ini", "quorvane.ini", ConflictMaker::Syncthing, "20261221-093012"},
      {"a.b.sync-conflict-20261221-093012-Z9.txt", "a.b.txt", ConflictMaker::Syncthing, "20261221-093012"},
      {"noext.sync-conflict-20261221-093012-ABCDEFG", "noext", ConflictMaker::Syncthing, "20261221-093012"},
      {"購物.sync-conflict-20261221-093012-ABCDEFG.txt", "購物.txt", ConflictMaker::Syncthing, "20261221-093012"},
      // A copy of a copy names the copy it was made of.
      {"a.sync-conflict-20261221-093012-AAAAAAA.sync-conflict-20261222-101010-BBBBBBB.txt",
       "a.sync-conflict-20261221-093012-AAAAAAA.txt", ConflictMaker::Syncthing, "20261222-101010"},
      {"shopping (conflicted copy 2026-12-21 093012).txt", "shopping.txt", ConflictMaker::Nextcloud, "20261221-093012"},
      {"shopping (conflicted copy anna 2026-12-21 093012).txt", "shopping.txt", ConflictMaker::Nextcloud, "20261221-093012"},
      {"shopping_conflict-20261221-093012.txt", "shopping.txt", ConflictMaker::NextcloudOld, "20261221-093012"},
      {"shopping.quorvane-conflict-20261221-093012.txt", "shopping.txt", ConflictMaker::Quorvane, "20261221-093012"},
      {"shopping.quorvane-conflict-20261221-093012 2.txt", "shopping.txt", ConflictMaker::Quorvane, "20261221-093012"},
      {"shopping.quorvane-conflict-20261221-093012 12.txt", "shopping.txt", ConflictMaker::Quorvane, "20261221-093012"},
      // Near misses and the engines' own files.
      {"shopping.txt", "", ConflictMaker::Syncthing, ""},
      {"shopping.sync-conflict-2026122-093012-ABCDEFG.txt", "", ConflictMaker::Syncthing, ""},
      {"shopping.sync-conflict-20261221-093012.txt", "", ConflictMaker::Syncthing, ""},
      {"shopping.sync-conflict-20261221-093012-abcdefg.txt", "", ConflictMaker::Syncthing, ""},
      {".sync-conflict-20261221-093012-ABCDEFG.txt", "", ConflictMaker::Syncthing, ""},
      {".syncthing.shopping.sync-conflict-20261221-093012-ABCDEFG.txt.tmp", "", ConflictMaker::Syncthing, ""},
      {"~syncthing~shopping.sync-conflict-20261221-093012-ABCDEFG.txt.tmp", "", ConflictMaker::Syncthing, ""},
      {".~shopping_conflict-20261221-093012.txt", "", ConflictMaker::Syncthing, ""},
      {"shopping (conflicted copy).txt", "", ConflictMaker::Syncthing, ""},
      {"shopping (conflicted copy 2026-12-21).txt", "", ConflictMaker::Syncthing, ""},
      {"shopping_conflict-notes.txt", "", ConflictMaker::Syncthing, ""},
      {"shopping.quorvane-conflict-20261221-093012 x.txt", "", ConflictMaker::Syncthing, ""},
      {".shopping.txt.quorvane-AbC123.tmp", "", ConflictMaker::Syncthing, ""},
      {"dir/shopping.sync-conflict-20261221-093012-ABCDEFG.txt", "", ConflictMaker::Syncthing, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = conflictCopyOf(c.name);
    // Looks at the first character, since comparing the pointer with "" would compare addresses
    // and not text.
    if (!*c.original) {
      // The streamed part is evaluated only when the expectation fails, which is just when got
      // holds a value to read.
      EXPECT_FALSE(got.has_value()) << got->original;
    } else {
      // ASSERT leaves the test on failure, so the lines below never read an empty result; later
      // rows are then not run.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->original, c.original);
      EXPECT_EQ(got->maker, c.maker);
      EXPECT_EQ(got->when, c.when);
    }
  }
}

// A path is shortened only when it lies below the folder, compared by whole components: "Sync2"
// begins with "Sync" yet stays absolute. The folder itself, URLs (file: ones too) and paths
// already relative come back unchanged.
TEST(NotesListPaths, AFileUnderTheListsFolderIsRecordedRelativeToIt) {
  const struct {
    // A trailing slash makes no difference, and "/" works as a folder too: "/n.txt" becomes
    // "n.txt".
    const char* folder;
    const char* file;
    // Doubled slashes, "." and ".." are resolved first: in "//Sync/./sub/../n.txt" the "sub/.."
    // cancels out, leaving "n.txt".
    const char* recorded;
  } cases[] = {
      {"/home/anna/Sync", "/home/anna/Sync/shopping.txt", "shopping.txt"},
      {"/home/anna/Sync/", "/home/anna/Sync/sub/deeper/n.txt", "sub/deeper/n.txt"},
      {"/home/anna/Sync", "/home/anna//Sync/./sub/../n.txt", "n.txt"},
      {"/home/anna/Sync", "/home/anna/Sync2/n.txt", "/home/anna/Sync2/n.txt"},
      {"/home/anna/Sync", "/home/anna/n.txt", "/home/anna/n.txt"},
      {"/home/anna/Sync", "/home/anna/Sync", "/home/anna/Sync"},
      {"/home/anna/Sync", "https://example.org/page", "https://example.org/page"},
      {"/home/anna/Sync", "file:///home/anna/Sync/a.html", "file:///home/anna/Sync/a.html"},
      {"/home/anna/Sync", "already/relative.txt", "already/relative.txt"},
      {"/", "/n.txt", "n.txt"},
  };
  for (const auto& c : cases) {
    // Names both inputs, as rows differ in either one; the std::string is needed because two char
    // pointers cannot be added.
    SCOPED_TRACE(std::string(c.folder) + " | " + c.file);
    EXPECT_EQ(pathForNotesList(c.folder, c.file), c.recorded);
  }
}

}  // namespace
}  // namespace qv
