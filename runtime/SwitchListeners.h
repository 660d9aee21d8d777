// The callbacks a TQLexora calls once it has switched every form to another language file, so
// that texts an application sets in code (a status line, a title with a file name) follow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQLexora;

// Called with the component that has just switched.
using TLanguageSwitchListener = std::function<void(TQLexora&)>;
// Names an added listener for its removal. Never 0; one component never gives one out twice.
using TListenerId = std::uint64_t;

namespace lexora {

// The listeners of one component, in the order they were added.
//
// Notify may be re-entered and its listeners may change the list or end its owner:
// - a listener removed during a notification, itself or another, is not called from then on;
// - a listener added during a notification is called from the next notification on;
// - a listener that destroys the list (by destroying its component) ends the notification: no
//   later listener is called and nothing of the list is touched again;
// - a listener that switches again starts a notification of its own, which calls every listener
//   (that one too); the rest of the first notification follows it.
// Not copyable: listeners capture the component they listen to.
class SwitchListeners {
 public:
  SwitchListeners() = default;
  SwitchListeners(const SwitchListeners&) = delete;
  SwitchListeners& operator=(const SwitchListeners&) = delete;

  // Appends `listener`; an empty function is kept under its id but never called.
  TListenerId Add(TLanguageSwitchListener listener);
  // Removes the listener of `id`; an id that is not (or no longer) here changes nothing.
  void Remove(TListenerId id);
  // Calls every listener, in order, with `switched`. What a listener throws passes to the
  // caller at once: the listeners after it are not called for this switch; every listener,
  // the one that threw too, stays and is called at the next.
  void Notify(TQLexora& switched);

 private:
  struct Entry {
    TListenerId id;
    TLanguageSwitchListener call;
    bool removed = false;
  };

  // Shared with a running notification, so that a listener removed (or the list destroyed)
  // while it runs is freed only when that notification lets go of it.
  std::vector<std::shared_ptr<Entry>> entries_;
  TListenerId lastId_ = 0;
  // Expires with the list: a notification sees from it that a listener destroyed the list.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace lexora
