// The one routine every written file goes through, and the removal of what crashed runs
// left: exactly the temporary files of earlier runs, and their unpack folders only where
// the program unpacks; never a user's folder, never anything that is still being
// written, never through a link.

#include "platform/atomic_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip_unpack.h"
#include "temp_dir.h"
#include "test_files.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::names_in;
using test::read_file;
using test::write_file;

// A process id that no process has: the kernel hands out ids below pid_max.
std::string ended_pid() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  long max = 0;
  in >> max;
  EXPECT_GT(max, 1);
  return std::to_string(max);
}

std::string own_pid() { return std::to_string(::getpid()); }

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const fs::path target = dir / "a" / "b" / "file.bin";
  ASSERT_FALSE(write_file_atomic(target.string(), "first"));  // missing folders are made
  EXPECT_EQ(read_file(target), "first");
  ::chmod(target.c_str(), 0640);

  AtomicFile file;
  ASSERT_FALSE(file.open(target.string()));
  ASSERT_FALSE(file.write("sec"));
  ASSERT_FALSE(file.write("ond"));
  EXPECT_EQ(read_file(target), "first");  // nothing shows before the commit
  EXPECT_EQ(names_in(target.parent_path()).size(), 2u);
  ASSERT_FALSE(file.commit());
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"file.bin"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the file keeps its permissions

  {
    AtomicFile dropped;
    ASSERT_FALSE(dropped.open(target.string()));
    ASSERT_FALSE(dropped.write("never"));
  }
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"file.bin"});

  // A name near the file system's limit leaves room for the temporary name.
  const std::string long_name(250, 'n');
  EXPECT_FALSE(write_file_atomic((target.parent_path() / long_name).string(), "long"));
  EXPECT_EQ(read_file(target.parent_path() / long_name), "long");
  fs::remove(target.parent_path() / long_name);

  set_atomic_write_fail_before_rename_for_tests(true);
  EXPECT_TRUE(write_file_atomic(target.string(), "crash"));
  set_atomic_write_fail_before_rename_for_tests(false);
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"file.bin"});
}

TEST(AtomicFile, OnlyRegularFilesAreReplaced) {
  TempDir dir;
  write_file(dir / "real.txt", "real");
  ASSERT_EQ(::symlink((dir / "real.txt").c_str(), (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");

  // A link is written through by write_file_atomic and stays a link.
  ASSERT_FALSE(write_file_atomic((dir / "link.txt").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "real.txt"), "new");

  // The routine itself puts nothing in place of a link, a FIFO, a device or a folder.
  for (const fs::path& p : {dir / "link.txt", dir / "pipe", fs::path("/dev/null"), dir / "folder"}) {
    SCOPED_TRACE(p.string());
    AtomicFile file;
    EXPECT_TRUE(file.open(p.string()));
  }
  EXPECT_TRUE(write_file_atomic((dir / "pipe").string(), "x"));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "link.txt", "pipe", "real.txt"}));
}

TEST(TempLeftovers, OnlyOurOwnFromEarlierRunsGo) {
  TempDir dir, outside;
  const std::string gone = ended_pid();
  write_file(outside / "keep.txt", "outside");
  // What this process is writing right now stays, however the folder is spelt.
  AtomicFile busy;
  ASSERT_FALSE(busy.open((dir / "busy.bin").string()));
  TempFolder busy_folder;
  ASSERT_FALSE(busy_folder.create_beside((dir / "." / "skins").string()));

  struct Entry {
    std::string name;
    enum Kind { file, folder, link_to_file, link_to_folder } kind;
    bool removed;
  };
  const std::vector<Entry> entries = {
      {".fw.bin.tmp-" + gone + "-0", Entry::file, true},
      {".settings.json.tmp-" + gone + "-12", Entry::file, true},
      {".a.tmp-b.tmp-" + gone + "-3", Entry::file, true},
      {".fw.bin.tmp-" + own_pid() + "-999999", Entry::file, true},  // this process, not in use
      {"skins.partial-" + gone + "-0", Entry::folder, true},
      {".fw.bin.tmp-1-0", Entry::file, false},  // a running process
      {"skins.partial-1-0", Entry::folder, false},
      {"fw.bin.tmp-" + gone + "-0", Entry::file, false},  // not hidden: not our name
      {".fw.bin.tmp-" + gone + "-0.bak", Entry::file, false},
      {".fw.bin.tmp-" + gone + "-", Entry::file, false},
      {".fw.bin.tmp--0", Entry::file, false},
      {".tmp-" + gone + "-0", Entry::file, false},
      {".fw.bin.part-" + gone + "-0", Entry::file, false},
      {"skins.partial-" + gone + "-0x", Entry::folder, false},
      {"notes.txt", Entry::file, false},
      {".fw.bin.tmp-" + gone + "-1", Entry::folder, false},  // a folder with a file's name
      {"skins.partial-" + gone + "-1", Entry::file, false},  // a file with a folder's name
      {".ln.tmp-" + gone + "-0", Entry::link_to_file, false},
      {"skins.partial-" + gone + "-2", Entry::link_to_folder, false},
  };
  for (const Entry& e : entries) {
    const fs::path p = dir / e.name;
    switch (e.kind) {
      case Entry::file: write_file(p, "x"); break;
      case Entry::folder:
        fs::create_directory(p);
        write_file(p / "inner.png", "x");
        // A link inside a leftover folder goes with it; what it names stays.
        fs::create_directory_symlink(outside.path(), p / "out");
        break;
      case Entry::link_to_file: fs::create_symlink(outside / "keep.txt", p); break;
      case Entry::link_to_folder: fs::create_directory_symlink(outside.path(), p); break;
    }
  }
  const std::vector<std::string> made = names_in(dir.path());

  remove_temp_leftovers((dir / "." / "").string(), Sweep::files_and_folders);

  std::vector<std::string> want;
  for (const std::string& n : made) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == n; });
    if (it == entries.end() || !it->removed) want.push_back(n);
  }
  EXPECT_EQ(names_in(dir.path()), want);
  EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(read_file(outside / "keep.txt"), "outside");

  ASSERT_FALSE(busy.write("done"));
  ASSERT_FALSE(busy.commit());
  EXPECT_EQ(read_file(dir / "busy.bin"), "done");
  EXPECT_TRUE(fs::is_directory(busy_folder.path()));
}

TEST(TempLeftovers, AWriteClearsThoseOfItsOwnTargetOnly) {
  TempDir dir;
  const std::string gone = ended_pid();
  write_file(dir / ("." + std::string("dump.mpk.tmp-") + gone + "-0"), "half");
  write_file(dir / ("." + std::string("other.mpk.tmp-") + gone + "-0"), "half");
  ASSERT_FALSE(write_file_atomic((dir / "dump.mpk").string(), "whole"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".other.mpk.tmp-" + gone + "-0", "dump.mpk"}));

  // A long name's temporary files carry its first 200 bytes.
  const std::string long_name(250, 'n');
  write_file(dir / ("." + long_name.substr(0, 200) + ".tmp-" + gone + "-0"), "half");
  ASSERT_FALSE(write_file_atomic((dir / long_name).string(), "whole"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".other.mpk.tmp-" + gone + "-0", "dump.mpk", long_name}));
}

// The entries of a folder that are not `except`: the temporary files of a write in progress.
std::vector<std::string> names_besides(const fs::path& dir, const std::string& except) {
  std::vector<std::string> out = names_in(dir);
  out.erase(std::remove(out.begin(), out.end(), except), out.end());
  return out;
}

// Whether every character of s is whole, well-formed UTF-8.
bool whole_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    const std::size_t more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
                                         : (lead & 0xF8) == 0xF0   ? 3
                                                                    : 4;
    if (more == 4 || s.size() - i <= more) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

TEST(TempLeftovers, AFileWriterNeverRemovesAFolder) {
  TempDir dir;
  const std::string gone = ended_pid();
  // A user's folders whose names look like unpack folders of earlier runs, beside the
  // files that the program writes there: a Controller Pak dump, a settings file, a
  // firmware download.
  const std::vector<std::string> user_folders = {
      "Zelda.mpk.partial-2023-11",
      "Zelda.mpk.partial-" + gone + "-0",
      "settings.json.partial-" + gone + "-0",
      "fw.bin.partial-" + gone + "-0",
  };
  for (const std::string& name : user_folders) {
    fs::create_directory(dir / name);
    write_file(dir / name / "save.txt", "mine");
  }
  const std::string stray = ".Zelda.mpk.tmp-" + gone + "-0";
  write_file(dir / stray, "half");

  ASSERT_FALSE(write_file_atomic((dir / "Zelda.mpk").string(), "dump"));
  EXPECT_FALSE(fs::exists(dir / stray));  // its own stray temporary file goes
  ASSERT_FALSE(write_file_atomic((dir / "settings.json").string(), "{}"));
  // The firmware download's sweep of its folder, for every target.
  write_file(dir / stray, "half");
  remove_temp_leftovers(dir.str(), Sweep::files);
  EXPECT_FALSE(fs::exists(dir / stray));

  for (const std::string& name : user_folders) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(dir / name / "save.txt"), "mine");
  }
  EXPECT_EQ(names_in(dir.path()).size(), user_folders.size() + 2);
}

TEST(TempLeftovers, ALeftoverFolderIsRemovedWithoutHoldingUpFileWrites) {
  TempDir app;
  const std::string gone = ended_pid();
  const fs::path crashed = app / ("skins.partial-" + gone + "-0");
  fs::create_directories(crashed / "a");
  write_file(crashed / "a" / "skin.xml", "<ski");

  // While the sweep is about to remove the folder, a settings write beside it finishes:
  // the sweep holds nothing that a file write waits for. The wait is bounded only so
  // that a write that does wait fails the test instead of hanging it.
  int hooked = 0;
  std::future<std::optional<std::string>> write;
  bool written_meanwhile = false;
  set_leftover_folder_removal_hook_for_tests([&](const std::string& path) {
    ++hooked;
    EXPECT_EQ(fs::path(path).filename(), crashed.filename());
    write = std::async(std::launch::async, [&] { return write_file_atomic((app / "settings.json").string(), "{}"); });
    written_meanwhile = write.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  });
  TempFolder unpack;
  const auto error = unpack.create_beside((app / "skins").string());
  set_leftover_folder_removal_hook_for_tests({});
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(hooked, 1);
  EXPECT_TRUE(written_meanwhile);
  ASSERT_TRUE(write.valid());
  EXPECT_FALSE(write.get());
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_EQ(read_file(app / "settings.json"), "{}");
}

TEST(AtomicFile, TemporaryNamesOfLongNamesStayWholeUtf8) {
  TempDir dir;
  const std::string gone = ended_pid();
  // Names of 70 and more characters of two, three and four bytes, each shifted by a few
  // ASCII letters so that the cut for the temporary name falls at every byte of one.
  const std::vector<std::string> characters = {"\xC3\xA9", "\xE5\xAD\x97", "\xF0\x9F\x8E\xAE"};
  for (const std::string& character : characters) {
    for (std::size_t shift = 0; shift < character.size(); ++shift) {
      std::string name(shift, 'a');
      while (name.size() < 210) name += character;
      name += ".mpk";
      SCOPED_TRACE(name);
      AtomicFile file;
      ASSERT_FALSE(file.open((dir / name).string()));
      const std::vector<std::string> temporary = names_besides(dir.path(), name);
      ASSERT_EQ(temporary.size(), 1u);
      EXPECT_TRUE(whole_utf8(temporary[0])) << temporary[0];
      EXPECT_LE(temporary[0].size(), std::size_t{NAME_MAX});

      // What a crash of an earlier run left for this name is found again by its form.
      std::string left = temporary[0];
      const std::string own = "-" + own_pid() + "-";
      left.replace(left.rfind(own), own.size(), "-" + gone + "-");
      write_file(dir / left, "half");
      ASSERT_FALSE(file.write("whole"));
      ASSERT_FALSE(file.commit());
      ASSERT_FALSE(write_file_atomic((dir / name).string(), "again"));
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
      EXPECT_EQ(read_file(dir / name), "again");
      fs::remove(dir / name);
    }
  }
}

TEST(AtomicFile, TheReplacedFileKeepsModeOwnerAndGroup) {
  TempDir dir;
  const fs::path target = dir / "settings.json";
  const bool root = ::geteuid() == 0;
  // Another user's file, as root finds it when run once by hand.
  const uid_t uid = root ? 12345 : ::geteuid();
  const gid_t gid = root ? 23456 : ::getegid();
  for (const mode_t mode : {0600u, 0640u, 0664u, 0200u}) {
    SCOPED_TRACE(mode);
    write_file(target, "old");
    ASSERT_EQ(::chown(target.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);

    AtomicFile file;
    ASSERT_FALSE(file.open(target.string()));
    const std::vector<std::string> temporary = names_besides(dir.path(), "settings.json");
    ASSERT_EQ(temporary.size(), 1u);
    struct stat tmp {};
    ASSERT_EQ(::stat((dir / temporary[0]).c_str(), &tmp), 0);
    // Never more readable than the target, and by no one but this process's user.
    EXPECT_EQ(tmp.st_mode & 0444 & ~mode, 0u) << std::oct << (tmp.st_mode & 07777);
    EXPECT_EQ(tmp.st_mode & 0077, 0u) << std::oct << (tmp.st_mode & 07777);
    ASSERT_FALSE(file.write("new"));
    ASSERT_FALSE(file.commit());

    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    EXPECT_EQ(read_file(target), "new");
  }
  if (!root) GTEST_SKIP() << "giving a file to another user needs root; mode and own user checked";
}

// A ZIP archive of one file, built in memory.
std::string one_file_zip(const std::string& name, const std::string& data) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
  zip_close(z);
  std::string out;
  zip_stat_t st;
  zip_source_stat(src, &st);
  out.resize(st.size);
  zip_source_open(src);
  zip_source_read(src, out.data(), st.size);
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

TEST(TempLeftovers, UnpackingClearsTheFoldersOfCrashedUnpacksBesideItsTarget) {
  TempDir app;
  const std::string gone = ended_pid();
  const fs::path crashed = app / ("skins.partial-" + gone + "-0");
  fs::create_directories(crashed / "half");
  write_file(crashed / "half" / "skin.xml", "<ski");
  const fs::path other = app / ("themes.partial-" + gone + "-0");  // beside another target
  fs::create_directory(other);

  const std::string zip = one_file_zip("a/skin.xml", "<skin/>");
  ASSERT_FALSE(zip.empty());
  const ZipUnpackResult r = unpack_zip_to_folder(zip, (app / "skins").string());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_file(app / "skins" / "a" / "skin.xml"), "<skin/>");
  EXPECT_EQ(names_in(app.path()), (std::vector<std::string>{"skins", "themes.partial-" + gone + "-0"}));

  // Into an existing folder the files are merged, and again nothing is left beside it.
  const ZipUnpackResult again = unpack_zip_to_folder(one_file_zip("b/skin.xml", "<b/>"), (app / "skins").string());
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(names_in(app / "skins"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names_in(app.path()), (std::vector<std::string>{"skins", "themes.partial-" + gone + "-0"}));
}

}  // namespace
}  // namespace tavrel
