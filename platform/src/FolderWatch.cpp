#include "vcl/FolderWatch.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "vcl/FileSystem.h"
#include "vcl/Widgets.h"

namespace {

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What the parent tells of the folder's name: made, renamed in, removed or renamed away.
constexpr uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;
// The watch of the folder no longer follows its name.
constexpr uint32_t kFolderLeft = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

lexora::FileOps& Ops() {
  return lexora::CurrentFileOps();
}

TFolderChange ChangeOf(uint32_t mask) {
  if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) return TFolderChange::Written;
  return TFolderChange::Gone;
}

struct NamedFolder {
  AnsiString path;    // absolute where the current folder can be named
  AnsiString parent;  // empty for "/"
  AnsiString name;
};

// Where the folder `folder` ("" for the current one) is found by its name. Its last name is not
// followed when it is a link: the link is what a replacement changes.
NamedFolder NameOf(const AnsiString& folder) {
  AnsiString path = lexora::AbsoluteFilePath(folder.empty() ? AnsiString(".") : folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  NamedFolder named{path, "", ""};
  auto split = [&] {
    const size_t slash = named.path.rfind('/');
    named.name = slash == AnsiString::npos ? named.path : named.path.substr(slash + 1);
    named.parent = slash == AnsiString::npos ? AnsiString(".")
                   : slash == 0              ? AnsiString(named.path == "/" ? "" : "/")
                                             : named.path.substr(0, slash);
  };
  split();
  AnsiString resolved;
  if ((named.name == "." || named.name == "..") &&
      Ops().RealPath(named.path.c_str(), resolved) == 0) {
    named.path = resolved;
    split();
  }
  return named;
}

}  // namespace

TFolderWatcher::TFolderWatcher(const AnsiString& folder, Handler handler, int settleMilliseconds)
    : folder_(folder), handler_(std::move(handler)), settleMilliseconds_(settleMilliseconds) {
  const NamedFolder named = NameOf(folder_);
  path_ = named.path;
  parent_ = named.parent;
  name_ = named.name;
  descriptor_ = Ops().WatchInit(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ < 0) lexora::ThrowInOutError(folder_, errno);
  folderWatch_ = Ops().AddWatch(descriptor_, path_.c_str(), kFolderEvents);
  if (folderWatch_ >= 0 && !parent_.empty())
    parentWatch_ = Ops().AddWatch(descriptor_, parent_.c_str(), kParentEvents);
  if (folderWatch_ < 0 || (!parent_.empty() && parentWatch_ < 0)) {
    const int error = errno;
    Ops().Close(descriptor_);
    lexora::ThrowInOutError(folderWatch_ < 0 ? folder_ : parent_, error);
  }
  if (TWidgetBackend* backend = GetWidgetBackend())
    readable_ = backend->WatchDescriptor(descriptor_, [this] {
      noted_ = false;
      Collect();
      if (!noted_) return;
      // Each new change restarts the wait, so a batch ends when the folder is quiet.
      settle_ = GetWidgetBackend()->StartTimer(settleMilliseconds_, [this] { Deliver(); });
    });
}

TFolderWatcher::~TFolderWatcher() {
  settle_.reset();
  readable_.reset();
  Ops().Close(descriptor_);
}

void TFolderWatcher::CheckNow() {
  Collect();
  Deliver();
}

void TFolderWatcher::Collect() {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got =
        lexora::RetryingEintr([&] { return Ops().Read(descriptor_, buffer, sizeof buffer); });
    if (got < 0 && errno != EAGAIN) Note("", TFolderChange::Lost);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      Take(event->wd, event->mask, event->len > 0 ? event->name : "");
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void TFolderWatcher::Take(int watch, uint32_t mask, const char* name) {
  if (mask & IN_Q_OVERFLOW) {
    Note("", TFolderChange::Lost);
    return FollowTheName();
  }
  if (watch == folderWatch_) {
    if (mask & IN_IGNORED) folderWatch_ = -1;  // the system has ended the watch
    if (mask & kFolderLeft) return FollowTheName();
    if (*name) Note(name, ChangeOf(mask));
  } else if (watch == parentWatch_) {
    if (mask & IN_IGNORED) parentWatch_ = -1;
    if (name_ == name) FollowTheName();
  }
  // Anything else comes from a watch of a folder that the name no longer leads to.
}

void TFolderWatcher::FollowTheName() {
  const int watch = Ops().AddWatch(descriptor_, path_.c_str(), kFolderEvents);
  if (watch < 0) {
    const int error = errno;
    if (folderWatch_ >= 0) Ops().RemoveWatch(descriptor_, folderWatch_);
    folderWatch_ = -1;
    if (!gone_) Note("", TFolderChange::FolderGone, error);
    gone_ = true;
    return;
  }
  if (watch == folderWatch_) return;  // the same folder as before
  // The name leads to another folder now, and the watch of the one it led to ends.
  if (folderWatch_ >= 0) Ops().RemoveWatch(descriptor_, folderWatch_);
  folderWatch_ = watch;
  gone_ = false;
  Note("", TFolderChange::FolderBack);
}

void TFolderWatcher::Note(const AnsiString& name, TFolderChange change, int error) {
  noted_ = true;
  if (name.empty()) {
    auto last = std::find_if(pending_.rbegin(), pending_.rend(),
                             [](const TFolderEvent& e) { return e.Name.empty(); });
    if (last == pending_.rend() || last->Change != change)
      pending_.push_back({name, change, error});
    return;
  }
  auto same = std::find_if(pending_.begin(), pending_.end(),
                           [&](const TFolderEvent& e) { return e.Name == name; });
  if (same != pending_.end())
    same->Change = change;
  else
    pending_.push_back({name, change, error});
}

void TFolderWatcher::Deliver() {
  settle_.reset();
  if (pending_.empty()) return;
  // Emptied before the call, so changes collected while the handler runs start a new batch.
  std::vector<TFolderEvent> events = std::exchange(pending_, {});
  handler_(events);
}
