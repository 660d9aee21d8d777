/*
 * Watches one folder through inotify and reports changes in batches. Collect drains the descriptor
 * into a pending list with one entry per name, and Deliver hands that list to the handler. With a
 * widget backend, a settle timer triggers delivery; without one, changes arrive only through
 * CheckNow.
 */
#include "vcl/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "vcl/FileSystem.h"
#include "vcl/Widgets.h"

namespace {

constexpr uint32_t kWatched = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

TFolderChange ChangeOf(uint32_t mask) {
  // Tested first: after a queue overflow, events are missing and no single name can be reported.
  if (mask & IN_Q_OVERFLOW) return TFolderChange::Lost;
  if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) return TFolderChange::Written;
  return TFolderChange::Gone;
}

}  // namespace

TFolderWatcher::TFolderWatcher(const AnsiString& folder, Handler handler, int settleMilliseconds)
    : folder_(folder), handler_(std::move(handler)), settleMilliseconds_(settleMilliseconds) {
  descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ < 0) lexora::ThrowInOutError(folder_, errno);
  if (inotify_add_watch(descriptor_, folder_.empty() ? "." : folder_.c_str(), kWatched) < 0) {
    // Saved first, because closing may overwrite errno.
    const int error = errno;
    lexora::CurrentFileOps().Close(descriptor_);
    lexora::ThrowInOutError(folder_, error);
  }
  if (TWidgetBackend* backend = GetWidgetBackend())
    readable_ = backend->WatchDescriptor(descriptor_, [this] {
      Collect();
      if (pending_.empty()) return;
      // Each new change restarts the wait, so a batch ends when the folder is quiet.
      settle_ = GetWidgetBackend()->StartTimer(settleMilliseconds_, [this] { Deliver(); });
    });
}

TFolderWatcher::~TFolderWatcher() {
  // Both callbacks capture this, so they go first, and the descriptor closes only after its watch
  // has ended.
  settle_.reset();
  readable_.reset();
  lexora::CurrentFileOps().Close(descriptor_);
}

void TFolderWatcher::CheckNow() {
  Collect();
  Deliver();
}

void TFolderWatcher::Collect() {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = lexora::RetryingEintr(
        [&] { return lexora::CurrentFileOps().Read(descriptor_, buffer, sizeof buffer); });
    // The descriptor is non-blocking, so a drained queue ends the loop here with an error result.
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW)
        Note("", TFolderChange::Lost);
      else if (event->len > 0)
        Note(event->name, ChangeOf(event->mask));
      // Records vary in length: len counts the name with its padding.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// The latest change wins: a file written and then deleted within one batch is reported once, as
// Gone.
void TFolderWatcher::Note(const AnsiString& name, TFolderChange change) {
  auto same = std::find_if(pending_.begin(), pending_.end(),
                           [&](const TFolderEvent& e) { return e.Name == name; });
  if (same != pending_.end())
    same->Change = change;
  else
    pending_.push_back({name, change});
}

void TFolderWatcher::Deliver() {
  settle_.reset();
  if (pending_.empty()) return;
  // Emptied before the call, so changes collected while the handler runs start a new batch.
  std::vector<TFolderEvent> events = std::exchange(pending_, {});
  handler_(events);
}
