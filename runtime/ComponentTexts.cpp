// The texts of a component tree (ComponentTexts.h) and the two walks between the tree and a
// language file that are made of them (WriteToIniComp and ReadFromIniComp of QLexora.h), with
// the test of a class by its name both walks share (ClassNames.h).
#include "ComponentTexts.h"

#include "ClassNames.h"
#include "QLexora.h"
#include "vcl/StdCtrls.h"

namespace {

// The plain-text properties, in the order both walks handle them.
constexpr const char* kPlainTexts[] = {"Caption", "Text", "Hint", "DisplayLabel"};

AnsiString KeyOf(const TComponent* c, const char* property) {
  return c->GetName() + "." + property;
}

// The string list a combo box, list box or memo shows, when `c` passes the class-name test,
// publishes the property and really is an instance of the platform class of that name.
template <class PlatformClass>
TStrings* ListOf(TComponent* c, const char* className, const char* property) {
  if (!InheritsFromName(c, className) || !IsPublishedProp(c, property)) return nullptr;
  auto* control = dynamic_cast<PlatformClass*>(c);
  if (!control) return nullptr;
  if constexpr (std::is_same_v<PlatformClass, TCustomMemo>)
    return control->GetLines();
  else
    return control->GetItems();
}

struct ListProperty {
  TStrings* (*find)(TComponent*);
  const char* property;
};

const ListProperty kLists[] = {
    {[](TComponent* c) { return ListOf<TCustomComboBox>(c, "TCustomComboBox", "Items"); }, "Items"},
    {[](TComponent* c) { return ListOf<TCustomListBox>(c, "TCustomListBox", "Items"); }, "Items"},
    {[](TComponent* c) { return ListOf<TCustomMemo>(c, "TCustomMemo", "Lines"); }, "Lines"},
};

bool IsFrame(const TComponent* c) {
  return InheritsFromName(c, "TCustomFrame");
}

void WriteOwnedComponent(const AnsiString& section, TComponent* c, TIniFile* file) {
  for (const char* p : kPlainTexts)
    if (IsPublishedProp(c, p)) file->WriteString(section, KeyOf(c, p), GetStrProp(c, p));
  for (const ListProperty& list : kLists)
    if (TStrings* items = list.find(c))
      file->WriteString(section, KeyOf(c, list.property), items->GetCommaText());
}

// The slots of one component that the applying walk looks up in `section`.
void VisitOwnedComponent(const AnsiString& section, TComponent* c,
                         const std::function<void(const TTextSlot&)>& visit) {
  for (const char* p : kPlainTexts)
    if (IsPublishedProp(c, p)) visit(TTextSlot{section, KeyOf(c, p), c, p, nullptr});
  for (const ListProperty& list : kLists)
    if (TStrings* items = list.find(c))
      visit(TTextSlot{section, KeyOf(c, list.property), c, list.property, items});
}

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
  const AnsiString section = root->GetName();
  for (const char* p : {"Caption", "Hint"})
    if (IsPublishedProp(root, p)) visit(TTextSlot{section, KeyOf(root, p), root, p, nullptr});
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    if (IsFrame(c)) ForEachAppliedText(c, visit);
    VisitOwnedComponent(section, c, visit);
  }
}

void ReadFromIniComp(TComponent* root, TIniFile* file) {
  ForEachAppliedText(root, [file](const TTextSlot& slot) { ApplyText(slot, *file); });
}

AnsiString TTextSlot::CurrentText() const {
  return List ? List->GetCommaText() : GetStrProp(Component, Property);
}
