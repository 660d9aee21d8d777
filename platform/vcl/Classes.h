// The component model: classes described at run time, published properties by name,
// string lists with their comma text, and components that own components.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vcl/System.h"

class TObject;
class TPersistent;
class TComponent;
class TStrings;
class TMetaClass;
class TWidgetPeer;
enum class TWidgetChange;

// A class reference: the run-time descriptor of a class. Every class of the model has exactly
// one descriptor, chained to its parent's.
using TClass = const TMetaClass*;

// ---------------------------------------------------------------------------------------------
// Events

// A notify event: an object plus one of its member functions taking the sender, the shape of
// every click handler. Empty by default; calling an empty event does nothing. Two events are
// equal when they name the same object and the same member function.
class TNotifyEvent {
 public:
  using Method = void (TObject::*)(TObject* sender);

  TNotifyEvent() = default;
  template <class T>
  TNotifyEvent(T* object, void (T::*method)(TObject*))
      : object_(object), method_(static_cast<Method>(method)) {}

  TObject* Object() const { return object_; }
  explicit operator bool() const { return object_ != nullptr && method_ != nullptr; }
  void operator()(TObject* sender) const {
    if (*this) (object_->*method_)(sender);
  }
  bool operator==(const TNotifyEvent& other) const {
    return object_ == other.object_ && method_ == other.method_;
  }

 private:
  TObject* object_ = nullptr;
  Method method_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Published properties

enum class TPropKind { String, StringList, Integer, Boolean, Component, Event };

// One published property of a class: its name, its kind and how to read and write it on an
// instance. Only the accessors of its kind are set. `SetList` is set when the class has a
// write accessor for a list property; without one, a list is changed through `GetList`.
struct TPropInfo {
  AnsiString Name;
  TPropKind Kind = TPropKind::String;
  std::function<AnsiString(TObject&)> GetString;
  std::function<void(TObject&, const AnsiString&)> SetString;
  std::function<int(TObject&)> GetInteger;  // also Boolean, as 0 or 1
  std::function<void(TObject&, int)> SetInteger;
  std::function<TStrings*(TObject&)> GetList;
  std::function<void(TObject&, TStrings*)> SetList;
  std::function<TComponent*(TObject&)> GetComponent;
  std::function<void(TObject&, TComponent*)> SetComponent;
  std::function<TNotifyEvent(TObject&)> GetEvent;
  std::function<void(TObject&, const TNotifyEvent&)> SetEvent;
  TClass ReferenceClass = nullptr;  // Component kind: the class a referenced object must have
  int DefaultInteger = 0;           // Integer and Boolean: the value a stored form omits
};

// ---------------------------------------------------------------------------------------------
// Class descriptors

// The run-time description of a class: name, parent, a factory for component classes and the
// published properties. Descriptors of C++ classes are built once, on first use, by the class's
// StaticClass(); descriptors of classes known only by name (a stored form naming a form class
// that has no C++ code) are made by DeriveClass and live as long as the process.
class TMetaClass {
 public:
  using Factory = std::function<TComponent*(TComponent* owner)>;

  TMetaClass(AnsiString name, TClass parent, Factory factory);
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;

  const AnsiString& ClassName() const { return name_; }
  TClass ClassParent() const { return parent_; }
  // True when this class is `other` or derives from it.
  bool InheritsFrom(TClass other) const;
  // Whether CreateInstance can make an object of this class.
  bool IsCreatable() const { return static_cast<bool>(factory_); }
  // Makes a new component of this class owned by `owner`. Raises EComponentError when the
  // class cannot be instantiated.
  TComponent* CreateInstance(TComponent* owner) const;

  // Every published property: the parent's first, then this class's own, each group in
  // declaration order. A stored form assigns properties in this order.
  const std::vector<const TPropInfo*>& Properties() const { return all_; }
  // The published property of that name, compared without regard to ASCII letter case, or null.
  const TPropInfo* FindProperty(std::string_view name) const;

  // Adds a published property of this class; used while the descriptor is built.
  void Publish(TPropInfo info);

 private:
  friend TClass DeriveClass(const AnsiString& name, TClass parent);

  AnsiString name_;
  TClass parent_;
  Factory factory_;
  std::vector<std::unique_ptr<TPropInfo>> own_;
  std::vector<const TPropInfo*> all_;
};

// Describes the published properties of class T, one short call per property.
template <class T>
class TClassBuilder {
 public:
  explicit TClassBuilder(TMetaClass& meta) : meta_(meta) {}

  template <class Get, class Set>
  TClassBuilder& String(const char* name, Get get, Set set) {
    TPropInfo p = Named(name, TPropKind::String);
    p.GetString = [get](TObject& o) { return AnsiString(std::invoke(get, Self(o))); };
    p.SetString = [set](TObject& o, const AnsiString& v) { std::invoke(set, Self(o), v); };
    return Add(std::move(p));
  }
  template <class Get, class Set>
  TClassBuilder& Integer(const char* name, Get get, Set set, int defaultValue = 0) {
    TPropInfo p = Named(name, TPropKind::Integer);
    p.GetInteger = [get](TObject& o) { return static_cast<int>(std::invoke(get, Self(o))); };
    p.SetInteger = [set](TObject& o, int v) { std::invoke(set, Self(o), v); };
    p.DefaultInteger = defaultValue;
    return Add(std::move(p));
  }
  template <class Get, class Set>
  TClassBuilder& Boolean(const char* name, Get get, Set set, bool defaultValue = false) {
    TPropInfo p = Named(name, TPropKind::Boolean);
    p.GetInteger = [get](TObject& o) { return std::invoke(get, Self(o)) ? 1 : 0; };
    p.SetInteger = [set](TObject& o, int v) { std::invoke(set, Self(o), v != 0); };
    p.DefaultInteger = defaultValue ? 1 : 0;
    return Add(std::move(p));
  }
  // A string-list property changed in place through the list that `get` returns.
  template <class Get>
  TClassBuilder& List(const char* name, Get get) {
    TPropInfo p = Named(name, TPropKind::StringList);
    p.GetList = [get](TObject& o) -> TStrings* { return std::invoke(get, Self(o)); };
    return Add(std::move(p));
  }
  // A string-list property with a write accessor that takes a list to copy.
  template <class Get, class Set>
  TClassBuilder& List(const char* name, Get get, Set set) {
    List(name, get);
    own_last().SetList = [set](TObject& o, TStrings* v) { std::invoke(set, Self(o), v); };
    return *this;
  }
  // A reference to another component of class R (or derived), or null.
  template <class R, class Get, class Set>
  TClassBuilder& Reference(const char* name, Get get, Set set) {
    TPropInfo p = Named(name, TPropKind::Component);
    p.GetComponent = [get](TObject& o) -> TComponent* { return std::invoke(get, Self(o)); };
    p.SetComponent = [set](TObject& o, TComponent* v) {
      std::invoke(set, Self(o), dynamic_cast<R*>(v));
    };
    p.ReferenceClass = R::StaticClass();
    return Add(std::move(p));
  }
  template <class Get, class Set>
  TClassBuilder& Event(const char* name, Get get, Set set) {
    TPropInfo p = Named(name, TPropKind::Event);
    p.GetEvent = [get](TObject& o) { return TNotifyEvent(std::invoke(get, Self(o))); };
    p.SetEvent = [set](TObject& o, const TNotifyEvent& v) { std::invoke(set, Self(o), v); };
    return Add(std::move(p));
  }

 private:
  static T& Self(TObject& o) { return static_cast<T&>(o); }
  static TPropInfo Named(const char* name, TPropKind kind) {
    TPropInfo p;
    p.Name = name;
    p.Kind = kind;
    return p;
  }
  TClassBuilder& Add(TPropInfo p) {
    meta_.Publish(std::move(p));
    return *this;
  }
  TPropInfo& own_last() { return const_cast<TPropInfo&>(*meta_.Properties().back()); }

  TMetaClass& meta_;
};

// Builds the descriptor of class T, whose parent class is `parent`; `publish` names T's own
// published properties. Component classes constructible from an owner get a factory.
template <class T, class Publish>
TMetaClass* BuildMetaClass(const char* name, TClass parent, Publish publish) {
  TMetaClass::Factory factory;
  if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                std::is_constructible_v<T, TComponent*>) {
    factory = [](TComponent* owner) -> TComponent* { return new T(owner); };
  }
  auto* meta = new TMetaClass(name, parent, std::move(factory));
  TClassBuilder<T> builder(*meta);
  publish(builder);
  return meta;
}

// Declares the class-reference members of a class of the model, inside its body.
#define LEXORA_CLASS(Class)             \
 public:                                \
  static TClass StaticClass();          \
                                        \
 protected:                             \
  TClass NativeClass() const override { \
    return Class::StaticClass();        \
  }                                     \
                                        \
 private:

// Defines StaticClass() of Class with parent class Parent in a source file; the block after it
// receives `TClassBuilder<Class>& c` and publishes the class's own properties. The descriptor is
// registered by name, so stored forms can name the class.
#define LEXORA_DEFINE_CLASS(Class, Parent, ...)                                            \
  TClass Class::StaticClass() {                                                            \
    static const TMetaClass* meta =                                                        \
        BuildMetaClass<Class>(#Class, Parent::StaticClass(), [](TClassBuilder<Class>& c) { \
          (void)c;                                                                         \
          __VA_ARGS__;                                                                     \
        });                                                                                \
    return meta;                                                                           \
  }                                                                                        \
  static const bool lexora_registered_##Class = RegisterClass(Class::StaticClass())

// The class registry: every class that stored forms can name. Names are matched without regard
// to ASCII letter case. Registering a second, different class under a taken name raises
// EComponentError; registering the same class again is harmless. Returns true.
bool RegisterClass(TClass cls);
// The registered class of that name, or null.
TClass FindClass(std::string_view name);
// Makes (once) and registers a class named `name` whose parent is `parent`, for form and frame
// classes that exist only in stored forms. Instances are made by the parent's factory and
// report the new class. When a class of that name exists already, returns it if it derives
// from `parent`, else raises EComponentError.
TClass DeriveClass(const AnsiString& name, TClass parent);

// ---------------------------------------------------------------------------------------------
// Objects

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClass();
  // The object's class: the class it was created as, a derived class made by DeriveClass
  // included.
  TClass ClassType() const { return derived_ ? derived_ : NativeClass(); }
  const AnsiString& ClassName() const;
  bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }

  // Makes the object report `cls`, which must derive from its native class; used by the
  // factories of classes made by DeriveClass.
  void AdoptClass(TClass cls);

 protected:
  virtual TClass NativeClass() const { return TObject::StaticClass(); }

 private:
  TClass derived_ = nullptr;
};

// Objects that can copy the state of another object of a compatible class.
class TPersistent : public TObject {
  LEXORA_CLASS(TPersistent)
 public:
  // Copies `source` into this object. Raises EComponentError when the classes do not fit.
  virtual void Assign(const TPersistent* source);
};

// ---------------------------------------------------------------------------------------------
// Published properties by name (the run-time type information the walks use)

// Whether the object's class publishes a property of that name (any kind). False for null.
bool IsPublishedProp(const TObject* object, std::string_view name);
// The published property of that name, or null.
const TPropInfo* GetPropInfo(const TObject* object, std::string_view name);
// The text of a published string property; the empty text when the object publishes no string
// property of that name.
AnsiString GetStrProp(TObject* object, std::string_view name);
// Sets a published string property; returns false (and changes nothing) when the object
// publishes no string property of that name.
bool SetStrProp(TObject* object, std::string_view name, const AnsiString& value);

// ---------------------------------------------------------------------------------------------
// Components

enum TComponentStateFlag {
  csLoading,       // being restored from a stored form; cleared by Loaded
  csReading,       // its properties are being read from a stored form
  csWriting,       // being written to a stored form
  csDestroying,    // its destructor has started
  csDesigning,     // being edited in a form designer
  csInline,        // a frame placed inline on a form
  csSubComponent,  // part of its owner's own make-up (a menu's top item): never stored itself
};

// A set of component state flags.
class TComponentState {
 public:
  bool Contains(TComponentStateFlag f) const { return (bits_ & Bit(f)) != 0; }
  void Include(TComponentStateFlag f) { bits_ = static_cast<uint8_t>(bits_ | Bit(f)); }
  void Exclude(TComponentStateFlag f) { bits_ = static_cast<uint8_t>(bits_ & ~Bit(f)); }

 private:
  static unsigned Bit(TComponentStateFlag f) { return 1u << static_cast<unsigned>(f); }
  uint8_t bits_ = 0;  // one byte, so that a control's flags fit in the bytes after it
};

enum class TOperation { opInsert, opRemove };

// A named object that can own other components. The owner destroys what it owns (the last
// inserted first) and a destroyed component leaves its owner's list. Owned components keep
// their insertion order, which is the order every walk and every stored form uses.
//
// An owner keeps an index of its components' names, so naming, finding by name, inserting and
// removing a component cost the same with ten siblings as with a million, and destroying an
// owner costs time linear in what it owns, whatever order its components go in.
class TComponent : public TPersistent {
  LEXORA_CLASS(TComponent)
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* GetOwner() const { return owner_; }
  const AnsiString& GetName() const { return name_; }
  // Empty, or an identifier (letters, digits, underscore; not starting with a digit) that no
  // other component of the same owner bears, compared without regard to ASCII letter case.
  // Anything else raises EComponentError naming the value.
  void SetName(const AnsiString& name);

  int ComponentCount() const {
    return links_ ? static_cast<int>(links_->components.size() - links_->holes) : 0;
  }
  // The owned component at index i (0 to ComponentCount()-1); raises EListError otherwise.
  TComponent* Components(int i) const;
  // The index of this component in its owner's list, or -1 without owner.
  int GetComponentIndex() const;
  // The owned component of that name (ASCII case-insensitive), or null.
  TComponent* FindComponent(std::string_view name) const;
  // Takes ownership of `component`, appending it; it leaves its former owner. Raises
  // EComponentError when its name clashes with one already owned.
  void InsertComponent(TComponent* component);
  // Gives up ownership of `component` without destroying it.
  void RemoveComponent(TComponent* component);
  // Has the processor fetch what finding an owned component named `name` reads first, ahead of
  // naming or finding one so: a caller that names many in a row, such as a restore, hides the
  // wait for memory of each. Changes nothing.
  void PrefetchName(std::string_view name) const;
  // Makes room for `count` more owned components, so that inserting (and naming) them moves
  // nothing already owned: for a caller that knows how many are coming, such as a restore.
  void ReserveComponents(size_t count);
  // Destroys every owned component, the last one first.
  void DestroyComponents();

  const TComponentState& ComponentState() const { return state_; }
  // Sets or clears csDesigning on this component and everything it owns; components inserted
  // later into a designing owner are designing too.
  void SetDesigning(bool designing);
  // Used by the stored-form reader and the designer to mark restoration.
  void IncludeState(TComponentStateFlag f) { state_.Include(f); }
  void ExcludeState(TComponentStateFlag f) { state_.Exclude(f); }

  // Asks to be told (through Notification with opRemove) when `component` is destroyed. The
  // link is mutual: `component` is told too if this one goes first.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Called once restoration from a stored form is complete; clears csLoading.
  virtual void Loaded();

  // Visual or menu nesting, separate from ownership. A stored form nests a component inside
  // its parent component's block; components without one sit directly in their root's block.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // Makes `parent` the component's parent when its class accepts one; raises EComponentError
  // when it does not fit.
  virtual void SetParentComponent(TComponent* parent);

  // The native counterpart the widget seam (vcl/Widgets.h) bound to this component, or null
  // while it is headless.
  TWidgetPeer* GetPeer() const { return links_ ? links_->peer.get() : nullptr; }
  // Binds `peer`, replacing (and destroying) any earlier one; null unbinds.
  void SetPeer(std::unique_ptr<TWidgetPeer> peer);
  // Destroys the peer, if any; the component carries on headless.
  void ReleasePeer();

 protected:
  // Told when a watched component is destroyed, and when this component gains or loses an
  // owned component.
  virtual void Notification(TComponent* component, TOperation operation);
  // Tells the peer, if any, that something it shows changed.
  void PeerChanged(TWidgetChange change) const;
  // Stores `value` in `field` and tells the peer, unless the field holds that value already.
  template <class T>
  void ChangeShown(T& field, const T& value, TWidgetChange change) {
    if (field == value) return;
    field = value;
    PeerChanged(change);
  }

 private:
  class NameIndex;

  bool IsLinked(const TComponent* other) const;
  void Unlink(TComponent* other);
  void ValidateName(const AnsiString& name, const TComponent* owner) const;
  NameIndex& Names();
  void Adopt(TComponent* component);
  void Release(TComponent* component);
  // Closes the holes that components removed from the middle of the list left.
  void Compact() const;

  // What only an owner or a watched or watching component uses, made on first use: most
  // components of a large form own none and watch none.
  struct Links {
    // The owned components in insertion order. A component removed from anywhere but the end
    // leaves a null hole, closed on the next look by index (or once holes are half the list);
    // the last entry is never a hole.
    std::vector<TComponent*> components;
    size_t holes = 0;
    std::unique_ptr<NameIndex> names;  // the owned components that have a name; made on demand
    std::vector<TComponent*> freeNotifies;
    std::unique_ptr<TWidgetPeer> peer;  // headless components have none
  };
  Links& GetLinks();
  size_t WatchCount() const { return links_ ? links_->freeNotifies.size() : 0; }

  TComponent* owner_ = nullptr;
  AnsiString name_;
  std::unique_ptr<Links> links_;
  // Last, so that a derived class's first small members take the bytes after them.
  uint32_t slot_ = 0;  // the place in the owner's list, holes included
  TComponentState state_;
};

// While it exists, told of every component destroyed on the thread that made it, as the
// component's own destructor starts: for a caller that runs other code over many components
// and must know which of them that code destroyed, without watching each one. Watches nest;
// the latest is told first.
class TDestructionWatch {
 public:
  TDestructionWatch();
  virtual ~TDestructionWatch();
  TDestructionWatch(const TDestructionWatch&) = delete;
  TDestructionWatch& operator=(const TDestructionWatch&) = delete;

 protected:
  virtual void Destroyed(TComponent* component) = 0;

 private:
  friend class TComponent;
  // Tells the watches of this thread that `component` is being destroyed.
  static void Tell(TComponent* component);

  TDestructionWatch* outer_;
};

// Whether s is a valid component or property name.
bool IsValidIdent(std::string_view s);

// The string lists are a part of the component model of their own (TStrings is a TPersistent).
#include "vcl/StringLists.h"  // IWYU pragma: export
