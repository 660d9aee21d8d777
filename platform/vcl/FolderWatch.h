// Following the files of one folder as they are written, renamed and removed (inotify), and the
// folder itself as it is removed and made again.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "vcl/System.h"

class TLoopSource;

enum class TFolderChange {
  Written,  // closed after writing, or renamed to this name (an editor's save)
  Gone,     // removed, or renamed away
  Lost,     // the system dropped changes; anything in the folder may have changed
  // The folder's own changes:
  FolderGone,  // the folder's name leads to no folder that can be watched (removed, renamed
               // away, a link to elsewhere removed): nothing is followed until it is back
  FolderBack,  // the name leads to a folder again, perhaps another one than before (a copy, a
               // link to another folder): anything in it may have changed
};

struct TFolderEvent {
  AnsiString Name;  // the bare file name; empty for Lost and the folder's own changes
  TFolderChange Change;
  int Error = 0;  // FolderGone: why the folder cannot be watched (ENOENT when it is not there)
  bool operator==(const TFolderEvent&) const = default;
};

// Watches one folder. With a widget backend installed the backend's main loop drives it: once
// changes stop coming for `settleMilliseconds`, the handler gets them, so the steps of one save
// (write a temporary file, rename it over the old one) arrive together. Without a backend, or
// to not wait, CheckNow hands over what happened so far.
//
// In one batch each name appears once, with its last change, in the order first seen; the
// folder's own changes are kept in their order (a repeat in a row once).
//
// The folder is watched by its name: its parent is watched too, so that when the folder is
// removed, renamed away or replaced (by a copy, a link, another folder renamed in, as unpacking
// a delivery, a checkout or a sync do) the watch follows the name, with FolderGone while no
// folder is there and FolderBack when one is. A parent that is removed too is not followed.
// Every system call goes through the file seam (vcl/FileSystem.h).
class TFolderWatcher {
 public:
  using Handler = std::function<void(const std::vector<TFolderEvent>& events)>;

  // Raises EInOutError naming the folder or its parent when either cannot be watched.
  TFolderWatcher(const AnsiString& folder, Handler handler, int settleMilliseconds = 40);
  ~TFolderWatcher();
  TFolderWatcher(const TFolderWatcher&) = delete;
  TFolderWatcher& operator=(const TFolderWatcher&) = delete;

  const AnsiString& Folder() const { return folder_; }
  // Reads the changes so far and hands them to the handler, if there are any.
  void CheckNow();

 private:
  void Collect();
  void Take(int watch, uint32_t mask, const char* name);
  // Watches what the folder's name leads to now, and notes when that changed.
  void FollowTheName();
  void Note(const AnsiString& name, TFolderChange change, int error = 0);
  void Deliver();

  AnsiString folder_;
  AnsiString path_;    // what is watched: the folder, "." for ""
  AnsiString parent_;  // the folder that holds its name, absolute; empty for "/"
  AnsiString name_;    // the folder's name in `parent_`
  Handler handler_;
  int settleMilliseconds_;
  int descriptor_ = -1;
  int folderWatch_ = -1;  // -1 while the folder is gone
  int parentWatch_ = -1;  // -1 for "/", and once the parent is gone
  bool gone_ = false;     // FolderGone told, FolderBack not yet
  bool noted_ = false;    // a change noted since the backend last had the descriptor read
  std::vector<TFolderEvent> pending_;
  std::unique_ptr<TLoopSource> readable_;
  std::unique_ptr<TLoopSource> settle_;
};
