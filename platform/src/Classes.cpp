#include "vcl/Classes.h"

#include "ListIndex.h"
#include "kit/OpenIndex.h"
#include "vcl/SysUtils.h"
#include "vcl/Widgets.h"

#include <algorithm>
#include <map>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Names

namespace {

bool IsIdentStart(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsIdentPart(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

}  // namespace

// Accepts ASCII letters, digits and "_" only, with no digit in front, whatever the locale. The
// empty string is refused.
bool IsValidIdent(std::string_view s) {
  if (s.empty() || !IsIdentStart(s.front())) return false;
  return std::all_of(s.begin(), s.end(), IsIdentPart);
}

// ---------------------------------------------------------------------------------------------
// Class descriptors

TMetaClass::TMetaClass(AnsiString name, TClass parent, Factory factory)
    : name_(std::move(name)), parent_(parent), factory_(std::move(factory)) {
  // The parent's list is copied once, here. A property the parent publishes afterwards does not
  // reach this class, so a parent must be complete before a class is derived from it.
  if (parent_) all_ = parent_->all_;
}

// A class counts as inheriting from itself. A null `other` gives false, as the walk stops before
// comparing null.
bool TMetaClass::InheritsFrom(TClass other) const {
  for (TClass c = this; c; c = c->parent_)
    if (c == other) return true;
  return false;
}

TComponent* TMetaClass::CreateInstance(TComponent* owner) const {
  if (!factory_) throw EComponentError("Cannot create an instance of class " + name_);
  return factory_(owner);
}

const TPropInfo* TMetaClass::FindProperty(std::string_view name) const {
  // Searched from the most derived declaration back, so a redeclared name finds the newest.
  for (auto it = all_.rbegin(); it != all_.rend(); ++it)
    if (SameText((*it)->Name, name)) return *it;
  return nullptr;
}

void TMetaClass::Publish(TPropInfo info) {
  // Each entry has its own allocation, because all_ here and in descendants keeps raw pointers
  // that must stay valid while own_ grows.
  own_.push_back(std::make_unique<TPropInfo>(std::move(info)));
  all_.push_back(own_.back().get());
}

namespace {

// The mutex guards both containers. byName only points to descriptors, while derived owns those
// that DeriveClass makes.
struct ClassRegistry {
  std::mutex mutex;
  std::map<AnsiString, TClass> byName;  // keyed by the upper-cased name
  std::vector<std::unique_ptr<TMetaClass>> derived;
};

ClassRegistry& Registry() {
  static ClassRegistry* registry = new ClassRegistry;  // lives until the process ends
  return *registry;
}

}  // namespace

bool RegisterClass(TClass cls) {
  ClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  // emplace leaves an existing entry alone, so registering the same class twice is harmless, while
  // a second class whose name differs only in case is refused.
  auto [it, inserted] = r.byName.emplace(UpperCase(cls->ClassName()), cls);
  if (!inserted && it->second != cls)
    throw EComponentError("A class named " + cls->ClassName() + " is already registered");
  return true;
}

TClass FindClass(std::string_view name) {
  ClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(UpperCase(name));
  return it == r.byName.end() ? nullptr : it->second;
}

TClass DeriveClass(const AnsiString& name, TClass parent) {
  if (TClass existing = FindClass(name)) {
    // Asking again for a known name returns the existing class, provided it fits below `parent`;
    // its own parent may be a nearer descendant.
    if (!existing->InheritsFrom(parent))
      throw EComponentError("Class " + name + " exists and does not derive from " +
                            parent->ClassName());
    return existing;
  }
  if (!IsValidIdent(name)) throw EComponentError("\"" + name + "\" is not a valid class name");
  auto meta = std::make_unique<TMetaClass>(name, parent, TMetaClass::Factory{});
  TClass self = meta.get();
  // Without a creatable parent the factory stays empty, and CreateInstance throws for the new
  // class too.
  if (parent->IsCreatable()) {
    // An instance is one of the parent's native class that reports the derived class.
    meta->factory_ = [parent, self](TComponent* owner) {
      // Derivation can be stacked: if B derives from A and A from a native class, the inner call
      // makes the native object and adopts A, then this one adopts B.
      TComponent* instance = parent->CreateInstance(owner);
      instance->AdoptClass(self);
      return instance;
    };
  }
  {
    // The block ends the lock before RegisterClass, which takes the same mutex; holding it across
    // that call would deadlock.
    ClassRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    r.derived.push_back(std::move(meta));
  }
  RegisterClass(self);
  return self;
}

// ---------------------------------------------------------------------------------------------
// Objects

TClass TObject::StaticClass() {
  static const TMetaClass* meta = new TMetaClass("TObject", nullptr, {});
  return meta;
}

const AnsiString& TObject::ClassName() const {
  return ClassType()->ClassName();
}

void TObject::AdoptClass(TClass cls) {
  // The check is against the native C++ class and not the class adopted so far, so an object can
  // move from one derived class to another, but never to one its C++ type cannot stand for.
  if (!cls->InheritsFrom(NativeClass()))
    throw EComponentError("Class " + cls->ClassName() + " does not derive from " +
                          NativeClass()->ClassName());
  derived_ = cls;
}

LEXORA_DEFINE_CLASS(TPersistent, TObject);

// The end of the line for Assign: an override that does not know the source's class passes it up
// to here, and a null source is reported as "nil".
void TPersistent::Assign(const TPersistent* source) {
  throw EComponentError("Cannot assign a " + AnsiString(source ? source->ClassName() : "nil") +
                        " to a " + ClassName());
}

// ---------------------------------------------------------------------------------------------
// Published properties by name

const TPropInfo* GetPropInfo(const TObject* object, std::string_view name) {
  // A null object has no properties, which is why the functions below need no null check of their
  // own.
  return object ? object->ClassType()->FindProperty(name) : nullptr;
}

bool IsPublishedProp(const TObject* object, std::string_view name) {
  return GetPropInfo(object, name) != nullptr;
}

AnsiString GetStrProp(TObject* object, std::string_view name) {
  const TPropInfo* p = GetPropInfo(object, name);
  // A missing property and one of another kind both read as "", so a caller that must tell them
  // from an empty value has to look at GetPropInfo.
  if (!p || p->Kind != TPropKind::String) return AnsiString();
  return p->GetString(*object);
}

bool SetStrProp(TObject* object, std::string_view name, const AnsiString& value) {
  const TPropInfo* p = GetPropInfo(object, name);
  if (!p || p->Kind != TPropKind::String) return false;
  p->SetString(*object, value);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Components

LEXORA_DEFINE_CLASS(TComponent, TPersistent,
                    c.String("Name", &TComponent::GetName, &TComponent::SetName));

// The named components of one owner, found by name as FindComponent matches names; names are
// unique among siblings. A slot holds the place of its component in the owner's list and part
// of the hash of its name, so a probe reads a component's name only when the hashes agree,
// growing the index never touches the components, and a slot takes eight bytes.
class TComponent::NameIndex {
 public:
  // `components` is the owner's list, in which the slots keep places.
  TComponent* Find(std::string_view name, const std::vector<TComponent*>& components) const {
    const uint32_t hash = HashOfName(name);
    const Slot* found = slots_.Find(hash, [&](const Slot& slot) {
      return slot.hash == hash && SameText(components[slot.Place()]->name_, name);
    });
    return found ? components[found->Place()] : nullptr;
  }

  // Fetches the slot of `name` ahead of a look-up, an insert or a removal of it (OpenIndex),
  // when the index is large enough to wait for memory; a small one spends no hash on it.
  void Prefetch(std::string_view name) const {
    constexpr size_t kLarge = 4096;  // 64 KiB of slots and more
    if (slots_.Size() >= kLarge) slots_.Prefetch(HashOfName(name));
  }

  // Makes room for `count` more components; the only step that can fail (for want of memory).
  void Reserve(size_t count = 1) { slots_.Reserve(slots_.Size() + count, HashOf); }
  // Adds a named component, at its place in the owner's list, after Reserve().
  void Insert(const TComponent* component) {
    const uint32_t hash = HashOfName(component->name_);
    slots_.Insert(hash, Slot{hash, component->slot_ + 1});
  }
  void Remove(const TComponent* component) {
    const uint32_t placePlusOne = component->slot_ + 1;
    const Slot* found = slots_.Find(HashOfName(component->name_), [&](const Slot& slot) {
      return slot.placePlusOne == placePlusOne;
    });
    slots_.Remove(found, HashOf);
  }
  // Follows the components to the places in `components` that their slot_ now names.
  void Renumber(const std::vector<TComponent*>& components) {
    slots_.ForEachInUse(
        [&](Slot& slot) { slot.placePlusOne = components[slot.Place()]->slot_ + 1; });
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t placePlusOne = 0;  // 0: a free slot
    bool Free() const { return placePlusOne == 0; }
    size_t Place() const { return placePlusOne - 1; }
  };

  static uint32_t HashOfName(std::string_view name) {
    return static_cast<uint32_t>(TextHash(name));
  }
  static uint64_t HashOf(const Slot& slot) { return slot.hash; }

  lexora::kit::OpenIndex<Slot> slots_;
};

TComponent::TComponent(TComponent* owner) {
  // The owner's Notification runs while only the TComponent part of this object exists, so it must
  // not use the component as its derived class yet.
  if (owner) owner->InsertComponent(this);
}

namespace {
thread_local TDestructionWatch* innermostWatch = nullptr;
}  // namespace

TDestructionWatch::TDestructionWatch() : outer_(innermostWatch) {
  innermostWatch = this;
}

TDestructionWatch::~TDestructionWatch() {
  innermostWatch = outer_;
}

void TDestructionWatch::Tell(TComponent* component) {
  for (TDestructionWatch* watch = innermostWatch; watch; watch = watch->outer_)
    watch->Destroyed(component);
}

TComponent::~TComponent() {
  state_.Include(csDestroying);
  TDestructionWatch::Tell(this);
  ReleasePeer();
  while (links_ && !links_->freeNotifies.empty()) {
    TComponent* other = links_->freeNotifies.back();
    links_->freeNotifies.pop_back();
    other->Unlink(this);
    other->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetPeer(std::unique_ptr<TWidgetPeer> peer) {
  // The old peer goes first, so two native widgets never show one component.
  if (!links_ && !peer) return;
  std::unique_ptr<TWidgetPeer>& bound = GetLinks().peer;
  if (bound) {
    lexora::ForgetPeer(this);
    bound.reset();
  }
  bound = std::move(peer);
  if (bound) lexora::RememberPeer(this);
}

void TComponent::ReleasePeer() {
  SetPeer(nullptr);
}

void TComponent::PeerChanged(TWidgetChange change) const {
  if (TWidgetPeer* peer = GetPeer()) peer->Changed(change);
}

// The owner is a parameter because InsertComponent checks against the owner to be. Siblings may
// all be unnamed, and a component may change just the case of its own name.
void TComponent::ValidateName(const AnsiString& name, const TComponent* owner) const {
  if (name.empty()) return;
  if (!IsValidIdent(name)) throw EComponentError("\"" + name + "\" is not a valid component name");
  if (!owner) return;
  TComponent* clash = owner->FindComponent(name);
  if (clash && clash != this)
    throw EComponentError("A component named \"" + name + "\" already exists");
}

void TComponent::SetName(const AnsiString& name) {
  if (name == name_) return;
  ValidateName(name, owner_);
  // The copy and Reserve may run out of memory, so both come before the first change. After them
  // the old entry leaves under the old name and the new one enters under the new name.
  AnsiString renamed = name;
  NameIndex* index = owner_ ? &owner_->Names() : nullptr;
  if (index && !renamed.empty()) index->Reserve();
  if (index && !name_.empty()) index->Remove(this);
  name_.swap(renamed);
  if (index && !name_.empty()) index->Insert(this);
}

TComponent::Links& TComponent::GetLinks() {
  if (!links_) links_ = std::make_unique<Links>();
  return *links_;
}

TComponent::NameIndex& TComponent::Names() {
  Links& links = GetLinks();
  if (!links.names) links.names = std::make_unique<NameIndex>();
  return *links.names;
}

TComponent* TComponent::Components(int i) const {
  lexora::CheckListIndex(i, ComponentCount());
  Compact();
  return links_->components[static_cast<size_t>(i)];
}

int TComponent::GetComponentIndex() const {
  if (!owner_) return -1;
  owner_->Compact();
  return static_cast<int>(slot_);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty() || !links_ || !links_->names) return nullptr;
  return links_->names->Find(name, links_->components);
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_ == this) return;
  // Checked before the component leaves its old owner, so a name clash leaves it where it was.
  component->ValidateName(component->name_, this);
  if (component->owner_) component->owner_->RemoveComponent(component);
  Adopt(component);
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, TOperation::opInsert);
}

void TComponent::Adopt(TComponent* component) {
  const bool named = !component->name_.empty();
  if (named) Names().Reserve();
  std::vector<TComponent*>& components = GetLinks().components;
  components.push_back(component);
  component->slot_ = static_cast<uint32_t>(components.size() - 1);
  if (named) links_->names->Insert(component);
  component->owner_ = this;
}

void TComponent::PrefetchName(std::string_view name) const {
  if (links_ && links_->names) links_->names->Prefetch(name);
}

void TComponent::ReserveComponents(size_t count) {
  std::vector<TComponent*>& components = GetLinks().components;
  components.reserve(components.size() + count);
  Names().Reserve(count);
}

void TComponent::RemoveComponent(TComponent* component) {
  // Only ends the ownership; the component lives on, and deleting it is up to the caller.
  if (component->owner_ != this) return;
  Release(component);
  component->owner_ = nullptr;
  Notification(component, TOperation::opRemove);
}

void TComponent::Release(TComponent* component) {
  Links& links = *links_;
  if (!component->name_.empty()) links.names->Remove(component);
  if (component->slot_ + 1 < links.components.size()) {
    links.components[component->slot_] = nullptr;
    if (++links.holes > links.components.size() / 2) Compact();
    return;
  }
  links.components.pop_back();
  while (!links.components.empty() && links.components.back() == nullptr) {
    links.components.pop_back();
    --links.holes;
  }
}

void TComponent::Compact() const {
  if (!links_ || links_->holes == 0) return;
  std::vector<TComponent*>& components = links_->components;
  uint32_t kept = 0;
  for (TComponent* c : components)
    if (c) c->slot_ = kept++;
  if (links_->names) links_->names->Renumber(components);
  kept = 0;
  for (TComponent* c : components)
    if (c) components[kept++] = c;
  components.resize(kept);
  links_->holes = 0;
}

void TComponent::DestroyComponents() {
  // The slot of a component some places before the last is fetched while the last goes: in a
  // large index the removals would each wait for memory.
  constexpr size_t kAhead = 8;
  while (links_ && !links_->components.empty()) {
    const std::vector<TComponent*>& components = links_->components;
    if (components.size() > kAhead && links_->names)
      if (const TComponent* soon = components[components.size() - 1 - kAhead])
        links_->names->Prefetch(soon->name_);
    TComponent* last = components.back();
    RemoveComponent(last);
    delete last;
  }
}

void TComponent::SetDesigning(bool designing) {
  if (designing)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  if (!links_) return;
  for (TComponent* c : links_->components)
    if (c) c->SetDesigning(designing);
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this || IsLinked(component)) return;
  GetLinks().freeNotifies.push_back(component);
  component->GetLinks().freeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  // A destroyed component's watchers hear of it after its links are undone; then nothing is
  // searched.
  if (!component || !IsLinked(component)) return;
  Unlink(component);
  component->Unlink(this);
}

bool TComponent::IsLinked(const TComponent* other) const {
  // The link is mutual, so the shorter list tells: a component watched by thousands learns of
  // a link at the cost of a look at the other one's list.
  const bool mine = WatchCount() <= other->WatchCount();
  const TComponent* holder = mine ? this : other;
  if (holder->WatchCount() == 0) return false;
  const auto& shorter = holder->links_->freeNotifies;
  return std::find(shorter.begin(), shorter.end(), mine ? other : this) != shorter.end();
}

void TComponent::Unlink(TComponent* other) {
  // Links are mostly undone in the reverse order they were made in: search from the back.
  if (!links_) return;
  std::vector<TComponent*>& watched = links_->freeNotifies;
  auto it = std::find(watched.rbegin(), watched.rend(), other);
  if (it != watched.rend()) watched.erase(std::next(it).base());
}

void TComponent::Loaded() {
  state_.Exclude(csLoading);
}

void TComponent::SetParentComponent(TComponent* parent) {
  if (parent)
    throw EComponentError(ClassName() + " " + name_ + " cannot be placed inside " +
                          parent->ClassName() + " " + parent->GetName());
}

// Overrides need to pass the call on to here, or the link to the removed component stays.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove) RemoveFreeNotification(component);
}
