// The texts of a component tree (ComponentTexts.h) and the two walks between the tree and a
// language file that are made of them (WriteToIniComp and ReadFromIniComp of QLexora.h), with
// the test of a class by its name both walks share (ClassNames.h).
#include "ComponentTexts.h"

#include <iterator>
#include <utility>
#include <vector>

#include "ClassNames.h"
#include "QLexora.h"
#include "vcl/StdCtrls.h"

namespace {

// The plain-text properties, in the order both walks handle them.
constexpr const char* kPlainTexts[] = {"Caption", "Text", "Hint", "DisplayLabel"};

AnsiString KeyOf(const TComponent* c, const char* property) {
  return c->GetName() + "." + property;
}

// The string list a combo box, list box or memo shows, when `c` really is an instance of the
// platform class.
template <class PlatformClass>
TStrings* ListOf(TComponent* c) {
  auto* control = dynamic_cast<PlatformClass*>(c);
  if (!control) return nullptr;
  if constexpr (std::is_same_v<PlatformClass, TCustomMemo>)
    return control->GetLines();
  else
    return control->GetItems();
}

// A list a walk handles: shown by a component whose class passes the class-name test and
// publishes the property, and that really is an instance of the platform class of that name.
struct ListProperty {
  const char* className;
  const char* property;
  TStrings* (*cast)(TComponent*);

  bool FitsClassOf(const TComponent* c) const {
    return InheritsFromName(c, className) && IsPublishedProp(c, property);
  }
  TStrings* Find(TComponent* c) const { return FitsClassOf(c) ? cast(c) : nullptr; }
};

const ListProperty kLists[] = {
    {"TCustomComboBox", "Items", ListOf<TCustomComboBox>},
    {"TCustomListBox", "Items", ListOf<TCustomListBox>},
    {"TCustomMemo", "Lines", ListOf<TCustomMemo>},
};

bool IsFrame(const TComponent* c) {
  return InheritsFromName(c, "TCustomFrame");
}

void WriteOwnedComponent(const AnsiString& section, TComponent* c, TIniFile* file) {
  for (const char* p : kPlainTexts)
    if (IsPublishedProp(c, p)) file->WriteString(section, KeyOf(c, p), GetStrProp(c, p));
  for (const ListProperty& list : kLists)
    if (TStrings* items = list.Find(c))
      file->WriteString(section, KeyOf(c, list.property), items->GetCommaText());
}

// The applying walk. One slot is reused from text to text, so that the walk builds no text but
// the keys, in room it keeps; what a class publishes is looked up once per class and walk.
class AppliedTextWalk {
 public:
  explicit AppliedTextWalk(const std::function<void(const TTextSlot&)>& visit) : visit_(visit) {}

  // The count is read again on every step: a setter a visit calls may add or remove components.
  void Walk(TComponent* root) {
    AnsiString outer = std::exchange(slot_.Section, root->GetName());
    for (const char* p : {"Caption", "Hint"})
      if (IsPublishedProp(root, p)) Visit(root, p, nullptr);
    for (int i = 0; i < root->ComponentCount(); ++i) {
      TComponent* c = root->Components(i);
      const ClassTexts texts = TextsOf(c);
      if (texts.frame) Walk(c);
      for (size_t k = 0; k < std::size(kPlainTexts); ++k)
        if (texts.plain[k]) Visit(c, kPlainTexts[k], nullptr);
      for (size_t k = 0; k < std::size(kLists); ++k)
        if (texts.list[k])
          if (TStrings* items = kLists[k].cast(c)) Visit(c, kLists[k].property, items);
    }
    slot_.Section = std::move(outer);
  }

 private:
  // What a class publishes of the texts the walk handles.
  struct ClassTexts {
    bool frame = false;
    bool plain[std::size(kPlainTexts)] = {};
    bool list[std::size(kLists)] = {};
  };

  ClassTexts TextsOf(const TComponent* c) {
    const TClass cls = c->ClassType();
    for (const auto& [known, texts] : classes_)
      if (known == cls) return texts;
    ClassTexts texts;
    texts.frame = IsFrame(c);
    for (size_t k = 0; k < std::size(kPlainTexts); ++k)
      texts.plain[k] = IsPublishedProp(c, kPlainTexts[k]);
    for (size_t k = 0; k < std::size(kLists); ++k) texts.list[k] = kLists[k].FitsClassOf(c);
    classes_.emplace_back(cls, texts);
    return texts;
  }

  void Visit(TComponent* c, const char* property, TStrings* list) {
    slot_.Key.assign(c->GetName()).append(".").append(property);
    slot_.Component = c;
    slot_.Property = property;
    slot_.List = list;
    visit_(slot_);
  }

  const std::function<void(const TTextSlot&)>& visit_;
  TTextSlot slot_{};
  std::vector<std::pair<TClass, ClassTexts>> classes_;  // a form has few
};

}  // namespace

bool ApplyText(const TTextSlot& slot, const TIniFile& file) {
  AnsiString value = file.ReadString(slot.Section, slot.Key, "");
  if (value.empty()) return false;
  if (slot.List)
    slot.List->SetCommaText(value);
  else
    SetStrProp(slot.Component, slot.Property, value);
  return true;
}

bool InheritsFromName(const TObject* object, std::string_view name) {
  if (!object) return false;
  for (TClass c = object->ClassType(); c; c = c->ClassParent())
    if (c->ClassName() == name) return true;
  return false;
}

void WriteToIniComp(TComponent* root, TIniFile* file) {
  const AnsiString section = root->GetName();
  if (IsPublishedProp(root, "Caption")) {
    AnsiString caption = GetStrProp(root, "Caption");
    if (!caption.empty()) file->WriteString(section, section + ".Caption", caption);
  }
  // The count is read again on every step: a property getter may add or remove components.
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    if (c->GetName().empty()) continue;
    if (IsFrame(c)) {
      WriteToIniComp(c, file);
      continue;
    }
    WriteOwnedComponent(section, c, file);
  }
}

void ForEachAppliedText(TComponent* root, const std::function<void(const TTextSlot&)>& visit) {
  AppliedTextWalk(visit).Walk(root);
}

void ReadFromIniComp(TComponent* root, TIniFile* file) {
  ForEachAppliedText(root, [file](const TTextSlot& slot) { ApplyText(slot, *file); });
}

AnsiString TTextSlot::CurrentText() const {
  return List ? List->GetCommaText() : GetStrProp(Component, Property);
}
