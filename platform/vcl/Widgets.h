// The widget seam: how forms, controls and menus reach a native toolkit.
//
// Without a backend every component is headless: properties are plain data and nothing is
// shown. An application may install one backend (SetWidgetBackend, or LoadWidgetBackend by
// name); from then on every form that is shown, and every control and menu item placed under a
// shown one, is bound to a peer the backend makes. A component tells its peer of every change a
// person could see, and only of real changes: a setter given the value already held says
// nothing. The peer reads the new state from its component and pushes what differs from what
// the native widget shows. In the other direction a peer turns what a person does into the
// platform's own calls (Click, Change, SetChecked, SetText, Close), so a click in a window runs
// exactly the code a simulated click runs. What differs is who gets an exception it raises: the
// backend's event dispatch (its signal handlers, and the callbacks of its loop sources) lets
// none into the toolkit but gives it to Application->HandleException (vcl/Forms.h), and its
// main loop goes on; a simulated click lets it out to its caller.
#pragma once

#include <functional>
#include <memory>

#include "vcl/System.h"

class TComponent;

// What changed on a component bound to a peer.
enum class TWidgetChange {
  Caption,  // Caption or Text (the same text on a control)
  Hint,     // the tooltip
  Items,    // the item list of a combo box or list box, or the lines of a memo
  Bounds,   // Left, Top, Width or Height
  Visible,
  Enabled,
  Checked,    // a check box's or a menu item's check mark
  Parent,     // moved under another visual parent or menu item, or detached from it
  Selection,  // the chosen item of a combo box or list box
  Direction,  // right to left or left to right (ShownRightToLeft); places follow as Bounds
};

// The native counterpart of one component. Made by the backend, owned by the component, and
// destroyed with it (or when the backend is removed). Its component outlives it.
class TWidgetPeer {
 public:
  virtual ~TWidgetPeer() = default;
  virtual void Changed(TWidgetChange change) = 0;
};

// A source of the toolkit's main loop (a watched descriptor, a timer); removed when destroyed.
class TLoopSource {
 public:
  virtual ~TLoopSource() = default;
};

// A native toolkit.
class TWidgetBackend {
 public:
  virtual ~TWidgetBackend() = default;

  // The peer of `component`, placed into the peer of its visual parent (or its form, for a
  // main menu), or null for components the backend does not show. Called parent first.
  virtual std::unique_ptr<TWidgetPeer> CreatePeer(TComponent* component) = 0;

  // Runs the main loop until QuitLoop is called from inside it.
  virtual void RunLoop() = 0;
  virtual void QuitLoop() = 0;
  // Handles every pending event, then returns.
  virtual void ProcessMessages() = 0;

  // Calls `ready` from the main loop each time `descriptor` can be read; it stays watched after
  // `ready` raised.
  virtual std::unique_ptr<TLoopSource> WatchDescriptor(int descriptor,
                                                       std::function<void()> ready) = 0;
  // Calls `fire` once from the main loop after `milliseconds`.
  virtual std::unique_ptr<TLoopSource> StartTimer(int milliseconds, std::function<void()> fire) = 0;
};

// Installs `backend` (null: headless again). Every peer made by the previous backend is
// released first, so components are never left bound to a backend that is gone.
void SetWidgetBackend(std::unique_ptr<TWidgetBackend> backend);
// The installed backend, or null.
TWidgetBackend* GetWidgetBackend();
// Loads the backend library "libLexora<name>.so.<major>", of the platform's own major version
// (looked for beside the platform library, then on the loader's path), and installs the backend it
// makes. `argc`/`argv` go to the toolkit, which may take its own options out of them. Raises
// Exception saying what is missing when the library cannot be loaded or the toolkit cannot start
// (no display, for instance).
void LoadWidgetBackend(const AnsiString& name, int* argc, char*** argv);

// The entry point a backend library exports under this name: makes the backend, or returns null
// and puts the reason into `error`.
extern "C" {
typedef TWidgetBackend* (*TWidgetBackendEntry)(int* argc, char*** argv, AnsiString* error);
}
inline constexpr const char* kWidgetBackendEntry = "LexoraCreateWidgetBackend";

// Binds `component` to a peer when a backend is installed and it has none: first its visual
// parent, then itself, then everything placed inside it (controls, menus, menu items, the
// components of inline frames).
void CreatePeers(TComponent* component);

namespace lexora {
// Whether `component` is shown right to left: a control by its BiDiMode, a menu and its items
// by the control that owns the menu (a form, for its main menu and popup menus).
bool ShownRightToLeft(const TComponent* component);

// The seam's list of bound components, kept by TComponent::SetPeer.
void RememberPeer(TComponent* component);
void ForgetPeer(TComponent* component);
}  // namespace lexora
