// A widget backend for tests: its peers write what they are told into one log, and each peer
// can play the native side of a person's action.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"
#include "vcl/Widgets.h"

namespace lexora_test {

inline std::string ChangeName(TWidgetChange change) {
  switch (change) {
    case TWidgetChange::Caption:
      return "Caption";
    case TWidgetChange::Hint:
      return "Hint";
    case TWidgetChange::Items:
      return "Items";
    case TWidgetChange::Bounds:
      return "Bounds";
    case TWidgetChange::Visible:
      return "Visible";
    case TWidgetChange::Enabled:
      return "Enabled";
    case TWidgetChange::Checked:
      return "Checked";
    case TWidgetChange::Parent:
      return "Parent";
    case TWidgetChange::Selection:
      return "Selection";
    case TWidgetChange::Direction:
      return "Direction";
  }
  return "?";
}

class RecordingBackend;

class RecordingPeer : public TWidgetPeer {
 public:
  RecordingPeer(RecordingBackend& backend, TComponent* component);
  ~RecordingPeer() override;
  void Changed(TWidgetChange change) override;
  TComponent* Component() const { return component_; }

 private:
  RecordingBackend& backend_;
  TComponent* component_;
};

// Peers are made for controls and forms, menus and menu items, except a menu's top item; each
// entry of the log reads "<name> <event>", the name of a component without one being its class.
class RecordingBackend : public TWidgetBackend {
 public:
  std::unique_ptr<TWidgetPeer> CreatePeer(TComponent* component) override {
    auto* item = dynamic_cast<TMenuItem*>(component);
    if (item && item->GetMenu()) return nullptr;
    if (!item && !dynamic_cast<TControl*>(component) && !dynamic_cast<TMenu*>(component))
      return nullptr;
    return std::make_unique<RecordingPeer>(*this, component);
  }
  void RunLoop() override {
    running = true;
    while (running && !script.empty()) {
      std::function<void()> step = std::move(script.front());
      script.erase(script.begin());
      step();
    }
    log.push_back(running ? "loop ran dry" : "loop quit");
    running = false;
  }
  void QuitLoop() override { running = false; }
  void ProcessMessages() override { log.push_back("processed"); }
  std::unique_ptr<TLoopSource> WatchDescriptor(int, std::function<void()>) override {
    return nullptr;
  }
  std::unique_ptr<TLoopSource> StartTimer(int, std::function<void()>) override { return nullptr; }

  static std::string NameOf(const TComponent* c) {
    return c->GetName().empty() ? c->ClassName() : c->GetName();
  }
  // The entries logged since the last call.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  std::map<const TComponent*, RecordingPeer*> peers;
  std::vector<std::function<void()>> script;  // what RunLoop does, one step per "event"
  bool running = false;
};

inline RecordingPeer::RecordingPeer(RecordingBackend& backend, TComponent* component)
    : backend_(backend), component_(component) {
  backend_.peers[component] = this;
  backend_.log.push_back(RecordingBackend::NameOf(component) + " bound");
}

inline RecordingPeer::~RecordingPeer() {
  backend_.peers.erase(component_);
  backend_.log.push_back(RecordingBackend::NameOf(component_) + " released");
}

inline void RecordingPeer::Changed(TWidgetChange change) {
  backend_.log.push_back(RecordingBackend::NameOf(component_) + " " + ChangeName(change));
}

// Installs a recording backend for the lifetime of the fixture object, headless again after.
class BackendInstalled {
 public:
  BackendInstalled() {
    auto owned = std::make_unique<RecordingBackend>();
    backend = owned.get();
    SetWidgetBackend(std::move(owned));
  }
  ~BackendInstalled() { SetWidgetBackend(nullptr); }
  RecordingBackend* backend;
};

}  // namespace lexora_test
