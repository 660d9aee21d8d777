// Following the files of one folder as they are written, renamed and removed (inotify).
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
};

struct TFolderEvent {
  AnsiString Name;  // the bare file name; empty for Lost
  TFolderChange Change;
  bool operator==(const TFolderEvent&) const = default;
};

// Watches one folder. With a widget backend installed the backend's main loop drives it: once
// changes stop coming for `settleMilliseconds`, the handler gets them, so the steps of one save
// (write a temporary file, rename it over the old one) arrive together. Without a backend, or
// to not wait, CheckNow hands over what happened so far.
//
// In one batch each name appears once, with its last change, in the order first seen.
class TFolderWatcher {
 public:
  using Handler = std::function<void(const std::vector<TFolderEvent>& events)>;

  // Raises EInOutError naming the folder when it cannot be watched.
  TFolderWatcher(const AnsiString& folder, Handler handler, int settleMilliseconds = 40);
  ~TFolderWatcher();
  TFolderWatcher(const TFolderWatcher&) = delete;
  TFolderWatcher& operator=(const TFolderWatcher&) = delete;

  const AnsiString& Folder() const { return folder_; }
  // Reads the changes so far and hands them to the handler, if there are any.
  void CheckNow();

 private:
  void Collect();
  void Note(const AnsiString& name, TFolderChange change);
  void Deliver();

  AnsiString folder_;
  Handler handler_;
  int settleMilliseconds_;
  int descriptor_ = -1;
  std::vector<TFolderEvent> pending_;
  std::unique_ptr<TLoopSource> readable_;
  std::unique_ptr<TLoopSource> settle_;
};
