/*
 * Keeps callbacks in the order added and calls them from a snapshot, so that one may add, remove
 * or notify again meanwhile.
 */
#include "SwitchListeners.h"

#include <algorithm>

namespace lexora {

TListenerId SwitchListeners::Add(TLanguageSwitchListener listener) {
  entries_.push_back(std::make_shared<Entry>(Entry{++lastId_, std::move(listener)}));
  return lastId_;
}

void SwitchListeners::Remove(TListenerId id) {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [id](const std::shared_ptr<Entry>& e) { return e->id == id; });
  if (found == entries_.end()) return;
  (*found)->removed = true;
  // A running Notify still holds this entry in its snapshot; only the flag set above stops the
  // call.
  entries_.erase(found);
}

void SwitchListeners::Notify(TQLexora& switched) {
  if (entries_.empty()) return;
  // The listeners as they are now; the snapshot, not the list, keeps the running one alive.
  const std::vector<std::shared_ptr<Entry>> snapshot = entries_;
  const std::weak_ptr<char> alive = alive_;
  for (const std::shared_ptr<Entry>& entry : snapshot) {
    // Tested before each entry through locals alone, since the previous call may have destroyed
    // this object.
    if (alive.expired()) return;
    if (entry->removed || !entry->call) continue;
    entry->call(switched);
  }
}

}  // namespace lexora
