/*
 * Gives component editors defaults that do nothing, and a default editor that walks the
 * component's published properties. Its Edit wraps each property in an interface object and hands
 * it to EditProperty, until a flag passed by reference comes back false.
 */
#include "ide/DesignEditors.h"

namespace {

// A published property of one component, as offered to EditProperty.
class TComponentProperty : public TInterfacedObject<IProperty> {
 public:
  explicit TComponentProperty(const TPropInfo& info) : info_(info) {}
  AnsiString GetName() override { return info_.Name; }

 private:
  // A reference, not a copy: the property info must outlive this object.
  const TPropInfo& info_;
};

}  // namespace

TComponentEditor::TComponentEditor(TComponent* component, _di_IDesigner designer)
    : component_(component), designer_(std::move(designer)) {}

TComponentEditor::~TComponentEditor() = default;

void TComponentEditor::Edit() {
  if (GetVerbCount() > 0) ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(int) {}

AnsiString TComponentEditor::GetVerb(int) {
  return AnsiString();
}

int TComponentEditor::GetVerbCount() {
  return 0;
}

void TComponentEditor::Copy() {}

void TComponentEditor::PrepareItem(int, const _di_IMenuItem) {}

TDefaultEditor::TDefaultEditor(TComponent* component, _di_IDesigner designer)
    : TComponentEditor(component, std::move(designer)) {}

void TDefaultEditor::Edit() {
  if (!GetComponent()) return;
  for (const TPropInfo* info : GetComponent()->ClassType()->Properties()) {
    // Starts true for each property, so an EditProperty that leaves it alone lets the walk go on.
    bool Continue = true;
    EditProperty(_di_IProperty(new TComponentProperty(*info)), Continue);
    if (!Continue) return;
  }
}

void TDefaultEditor::EditProperty(const _di_IProperty, bool&) {}
