// Counted interfaces: interface identifiers, the root interface every interface derives from,
// the counted smart reference that holds one, the query that asks an object for another of its
// interfaces, and a base class that implements the counting for a list of interfaces.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vcl/System.h"

// A 128-bit interface identifier, written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in hex.
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::uint8_t D4[8] = {};

  // Reads the braced text form, hex digits in either case. Raises Exception naming the text
  // when it has another shape; a malformed literal in a constant expression does not compile.
  static constexpr TGUID Parse(std::string_view text);
  // The braced text form with upper-case hex digits.
  AnsiString ToString() const;

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

// Defined here, ahead of its first use in the identifiers below.
namespace lexora_detail {

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void ThrowMalformedGuid(std::string_view text);
[[noreturn]] void ThrowWrongInterfaceId(const TGUID& asked, const TGUID& expected);

}  // namespace lexora_detail

constexpr TGUID TGUID::Parse(std::string_view text) {
  // Positions of the hex digit pairs that make up the 16 bytes, in order.
  constexpr int kPairs[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
  const bool framed = text.size() == 38 && text[0] == '{' && text[9] == '-' && text[14] == '-' &&
                      text[19] == '-' && text[24] == '-' && text[37] == '}';
  if (!framed) lexora_detail::ThrowMalformedGuid(text);
  std::uint8_t bytes[16] = {};
  for (int i = 0; i < 16; ++i) {
    const int high = lexora_detail::HexDigit(text[kPairs[i]]);
    const int low = lexora_detail::HexDigit(text[kPairs[i] + 1]);
    if (high < 0 || low < 0) lexora_detail::ThrowMalformedGuid(text);
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  TGUID guid;
  guid.D1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
            (std::uint32_t{bytes[2]} << 8) | bytes[3];
  guid.D2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.D3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.D4[i] = bytes[8 + i];
  return guid;
}

// Results of QueryInterface.
using HResult = std::int32_t;
inline constexpr HResult S_OK = 0;
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_POINTER = static_cast<HResult>(0x80004003u);

// The root of every counted interface. An object lives as long as references are counted on
// it: AddRef adds one, Release removes one and destroys the object when none is left. Both
// return the count they leave. QueryInterface stores in *object a counted pointer to the
// interface named by `iid` (a pointer of exactly that interface type) and answers S_OK, or
// stores null and answers E_NOINTERFACE.
//
// Every interface declares its identifier and its base with LEXORA_INTERFACE.
class IInterface {
 public:
  static constexpr TGUID IID = TGUID::Parse("{C59D5866-4887-4B1D-8128-DBE5A5F525AE}");

  virtual HResult QueryInterface(const TGUID& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IInterface() = default;
};

// Inside an interface body: names its base interface and its identifier.
#define LEXORA_INTERFACE(BaseInterface, Guid) \
 public:                                      \
  using Base = BaseInterface;                 \
  static constexpr TGUID IID = TGUID::Parse(Guid);

// A counted reference to an interface of type T, or the empty reference. Taking a pointer or
// copying a reference counts one more reference; reassigning, Reset and destruction give the
// held one back. Using an empty reference through -> raises Exception.
template <class T>
class DelphiInterface {
 public:
  DelphiInterface() = default;
  DelphiInterface(std::nullptr_t) {}
  DelphiInterface(T* object) : object_(object) { Acquire(); }
  DelphiInterface(const DelphiInterface& other) : object_(other.object_) { Acquire(); }
  DelphiInterface(DelphiInterface&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)) {}
  // A reference to a derived interface converts to one to its base.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  DelphiInterface(const DelphiInterface<U>& other) : object_(other.get()) {
    Acquire();
  }
  ~DelphiInterface() { Reset(); }

  DelphiInterface& operator=(DelphiInterface other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  // Wraps a pointer whose reference was already counted for the caller, such as the one
  // QueryInterface hands out.
  static DelphiInterface Adopt(T* counted) {
    DelphiInterface reference;
    reference.object_ = counted;
    return reference;
  }

  T* get() const { return object_; }
  T* operator->() const {
    if (!object_) throw Exception("An empty interface reference was used");
    return object_;
  }
  bool IsEmpty() const { return object_ == nullptr; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives the held reference back and becomes empty.
  void Reset() {
    if (T* held = std::exchange(object_, nullptr)) held->Release();
  }

  friend bool operator==(const DelphiInterface& a, const DelphiInterface& b) {
    return a.object_ == b.object_;
  }

 private:
  void Acquire() {
    if (object_) object_->AddRef();
  }

  T* object_ = nullptr;
};

using _di_IInterface = DelphiInterface<IInterface>;

// Asks the object behind `source` for the interface named `iid`, which must be T's identifier
// (another one raises Exception). True, with `target` holding the answer, when the object
// answers to it; false, with `target` empty, when it does not or `source` is empty.
template <class T, class U>
bool Supports(const DelphiInterface<U>& source, const TGUID& iid, DelphiInterface<T>& target);

// The same with T's own identifier.
template <class T, class U>
bool Supports(const DelphiInterface<U>& source, DelphiInterface<T>& target) {
  return Supports(source, T::IID, target);
}

// Implements counting and QueryInterface for an object that implements `Interfaces`: it answers
// to each of them and to each of their bases. A new object has no reference counted; the first
// DelphiInterface that takes it keeps it alive. Destroy it only through Release.
template <class... Interfaces>
class TInterfacedObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");

 public:
  HResult QueryInterface(const TGUID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(AnswerAs<Interfaces, Interfaces>(iid, object) || ...)) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The number of references counted on the object now.
  std::uint32_t RefCount() const { return refs_; }

 protected:
  TInterfacedObject() = default;
  virtual ~TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;

 private:
  // Answers for interface I, reached from this object through the listed interface Path.
  template <class Path, class I>
  bool AnswerAs(const TGUID& iid, void** object) {
    if (iid == I::IID) {
      *object = static_cast<I*>(static_cast<Path*>(this));
      return true;
    }
    if constexpr (std::is_same_v<I, IInterface>) {
      return false;
    } else {
      return AnswerAs<Path, typename I::Base>(iid, object);
    }
  }

  std::atomic<std::uint32_t> refs_{0};
};

// ---------------------------------------------------------------------------------------------
// Implementation

template <class T, class U>
bool Supports(const DelphiInterface<U>& source, const TGUID& iid, DelphiInterface<T>& target) {
  if (iid != T::IID) lexora_detail::ThrowWrongInterfaceId(iid, T::IID);
  void* answer = nullptr;
  const bool answered = source && source->QueryInterface(iid, &answer) == S_OK && answer;
  target = answered ? DelphiInterface<T>::Adopt(static_cast<T*>(answer)) : DelphiInterface<T>();
  return answered;
}
