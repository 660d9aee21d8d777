#include "vcl/Controls.h"

#include <algorithm>

LEXORA_DEFINE_CLASS(TControl, TComponent,
                    c.Integer("Left", &TControl::GetLeft, &TControl::SetLeft)
                        .Integer("Top", &TControl::GetTop, &TControl::SetTop)
                        .Integer("Width", &TControl::GetWidth, &TControl::SetWidth)
                        .Integer("Height", &TControl::GetHeight, &TControl::SetHeight)
                        .Boolean("Visible", &TControl::GetVisible, &TControl::SetVisible, true));
LEXORA_DEFINE_CLASS(TWinControl, TControl);
LEXORA_DEFINE_CLASS(TGraphicControl, TControl);
LEXORA_DEFINE_CLASS(TScrollingWinControl, TWinControl);

TControl::~TControl() {
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
}

TComponent* TControl::GetParentComponent() const {
  return parent_;
}

void TControl::SetParentComponent(TComponent* parent) {
  if (!parent) {
    SetParent(nullptr);
    return;
  }
  auto* container = dynamic_cast<TWinControl*>(parent);
  if (!container) TComponent::SetParentComponent(parent);
  SetParent(container);
}

TWinControl::~TWinControl() {
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

TControl* TWinControl::Controls(int i) const {
  if (i < 0 || i >= ControlCount())
    throw EListError("Control index out of bounds (" + std::to_string(i) + ")");
  return controls_[static_cast<size_t>(i)];
}
