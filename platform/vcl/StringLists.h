// String lists: TStrings, the ordered list of strings that list boxes, combo boxes and memos
// show, and comma text, its one-line form in a language file. vcl/Classes.h includes this
// header, so either may be included for them.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"

// An ordered list of strings. Duplicates and empty strings are kept; nothing is sorted.
class TStrings : public TPersistent {
  LEXORA_CLASS(TStrings)
 public:
  TStrings() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at index i; raises EListError when i is out of range.
  const AnsiString& Strings(int i) const;
  const AnsiString& operator[](int i) const { return Strings(i); }
  void Put(int i, const AnsiString& s);
  // Appends s and returns its index.
  int Add(const AnsiString& s);
  void Insert(int i, const AnsiString& s);
  void Delete(int i);
  void Clear();
  // The index of the first item equal to s byte by byte, or -1.
  int IndexOf(std::string_view s) const;
  const std::vector<AnsiString>& Items() const { return items_; }

  // Comma text, the one-line form of the list (see EncodeCommaText / DecodeCommaText).
  AnsiString GetCommaText() const;
  void SetCommaText(const AnsiString& text);
  // The items joined, each followed by "\n"; setting splits at LF, CRLF or CR.
  AnsiString GetText() const;
  void SetText(const AnsiString& text);

  // Copies the items of another list; any other source raises EComponentError.
  void Assign(const TPersistent* source) override;
  void Assign(const TStrings& source) { Assign(&source); }

  // Called after each change of the items; a call that leaves them as they were (setting the
  // comma text they already have, say) calls nothing. Used by the control that owns the list.
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  void Replace(std::vector<AnsiString> items);
  void Changed();

  std::vector<AnsiString> items_;
  std::function<void()> onChange_;
};

class TStringList : public TStrings {
  LEXORA_CLASS(TStringList)
};

// Encodes a list as comma text: a list of exactly one empty item gives `""`; otherwise the items
// in order, separated by commas, where an item holding a comma, a double quote or a byte from
// 1 to 32 is put between double quotes with its double quotes doubled, and every other item
// (the empty one included) is written unchanged.
AnsiString EncodeCommaText(const std::vector<AnsiString>& items);
// Decodes comma text: bytes 1 to 32 outside quotes separate items as commas do and are skipped;
// a quoted item runs to the next double quote that is not doubled (or to the end of the text
// when it is never closed); a comma that ends the text adds a last, empty item.
std::vector<AnsiString> DecodeCommaText(std::string_view text);
