#pragma once
// Writing files so that no reader, and no start after a crash or a power cut, ever sees a
// part of one. Every file the program writes goes through the one routine here:
// settings.json, Controller Pak dumps, firmware downloads and the unpacked example skins.
//
// The routine: the data goes to a new temporary file in the target's own folder, which is
// flushed and synced to disk, then renamed over the target; the folder is synced after the
// rename so that the new name lasts as well. A failure, or an AtomicFile dropped before its
// commit, removes the temporary file and leaves the old target as it was.
//
// A crash before the rename can leave the temporary file behind. Its name has one fixed
// form, ".<target name>.tmp-<process id>-<n>", and the folder an archive is unpacked into
// one too, "<target name>.partial-<process id>-<n>", so that remove_temp_leftovers can
// take away exactly those of earlier runs and nothing else. A long target name is cut at
// a character boundary in both, so that a name in UTF-8 stays UTF-8.
//
// Folders are a different matter from files: a user's own folder may well carry a name
// like "Zelda.mpk.partial-2023-11". A file writer therefore only ever removes temporary
// files; unpack folders are swept only beside a TempFolder's target, which is one of the
// program's own folders ("skins" beside the program).

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

class AtomicFile {
 public:
  // Whether open first removes the temporary files that earlier runs left for the same
  // target (never a folder: see remove_temp_leftovers). A writer that fills a folder of
  // its own has nothing to remove.
  enum class Leftovers { remove, keep };

  AtomicFile() = default;
  ~AtomicFile();  // an uncommitted file is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the new content of the file at path: makes missing parent folders and the
  // temporary file. Refuses a target that is no regular file (a folder, a link, a device,
  // a FIFO) and an existing file that the user may not write, so that a read-only
  // settings file stays as it is. The new file keeps an existing file's permissions,
  // owner and group (as far as the system lets this process give a file away), and the
  // temporary file is never more readable than that file meanwhile.
  // Returns the reason on failure.
  std::optional<std::string> open(const std::string& path, Leftovers leftovers = Leftovers::remove);

  // The temporary file, for a writer that streams into it; -1 before open.
  int fd() const { return fd_; }

  std::optional<std::string> write(std::string_view data);

  // Syncs the data, renames the temporary file over the target and syncs the folder.
  std::optional<std::string> commit();

 private:
  void discard();

  int fd_ = -1;
  std::string tmp_;     // the temporary file while it exists
  std::string target_;
  std::string folder_;
  bool had_target_ = false;  // the target existed: its mode, owner and group carry over
  mode_t mode_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  dev_t dev_ = 0;       // the temporary file's identity while it is being written
  ino_t ino_ = 0;
};

// The whole of data as the new content of the file at path, through AtomicFile. A link at
// path is written through to the file it names, so that a linked settings file stays
// linked. Returns the reason on failure.
std::optional<std::string> write_file_atomic(const std::string& path, std::string_view data);

// Renames from to to, replacing what is there, and syncs the folder of to afterwards.
std::optional<std::string> rename_synced(const std::string& from, const std::string& to);

// A new, empty folder beside a target folder, to be filled and then renamed to the target
// when complete; removed with its contents when dropped before that.
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Makes the folder (and the target's missing parents), after removing the unpack
  // folders and temporary files that earlier runs left for the same target. Since that
  // removes folders, the target's parent must be one of the program's own folders.
  // Returns the reason on failure.
  std::optional<std::string> create_beside(const std::string& target);
  const std::string& path() const { return path_; }
  // Renames the folder to target, which must not exist yet, and syncs the parent folder.
  std::optional<std::string> rename_to(const std::string& target);

 private:
  void discard();

  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// What a sweep of leftovers takes: temporary files only, or unpack folders as well. The
// latter only in the program's own folders, where no folder of the user's belongs.
enum class Sweep { files, files_and_folders };

// Removes from folder the temporary files (and with Sweep::files_and_folders the unpack
// folders) of the forms above that are left over from earlier runs: made by a process
// that has ended, or by this one and no longer in use. Only entries that really are a
// regular file or a folder count (a link of such a name is left alone and never
// followed), and only those made for target_name when it is not empty. Nothing is
// reported: what cannot be removed stays. A folder is removed after the bookkeeping of
// the entries in use is let go, so that a file write elsewhere never waits for it.
void remove_temp_leftovers(const std::string& folder, Sweep sweep, const std::string& target_name = "");

// Test seam: while set, AtomicFile::commit fails just before the rename, as a crash between
// writing and renaming would.
void set_atomic_write_fail_before_rename_for_tests(bool fail);

// Test seam: called with the path of each leftover folder just before it is removed, on the
// sweeping thread. An empty function removes the hook.
void set_leftover_folder_removal_hook_for_tests(std::function<void(const std::string& path)> hook);

}  // namespace tavrel
