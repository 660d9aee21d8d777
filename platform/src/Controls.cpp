/*
 * Keeps a tree of controls, held as parent pointers and child lists, in step with the peers that
 * show it. Setters that can alter reading direction or client width run their change inside
 * Relayout, which compares both before and after and passes the news on to peers, children and
 * owned menus. Rarely set properties live in a separately allocated extras block, created on first
 * need. Destruction releases peers first and unlinks from the tree afterwards.
 */
#include "vcl/Controls.h"

#include <algorithm>

#include "vcl/Menus.h"
#include "vcl/Widgets.h"

LEXORA_DEFINE_CLASS(TControl, TComponent,
                    c.Integer("Left", &TControl::GetLeft, &TControl::SetLeft)
                        .Integer("Top", &TControl::GetTop, &TControl::SetTop)
                        .Integer("Width", &TControl::GetWidth, &TControl::SetWidth)
                        .Integer("Height", &TControl::GetHeight, &TControl::SetHeight)
                        .Boolean("Visible", &TControl::GetVisible, &TControl::SetVisible, true)
                        .Reference<TPopupMenu>("PopupMenu", &TControl::GetPopupMenu,
                                               &TControl::SetPopupMenu));
LEXORA_DEFINE_CLASS(TWinControl, TControl);
LEXORA_DEFINE_CLASS(TGraphicControl, TControl);
LEXORA_DEFINE_CLASS(TScrollingWinControl, TWinControl);

TControl::~TControl() {
  // With the peer gone first, unlinking has no peer left to move. In this destructor the object is
  // no longer a TWinControl, so the dynamic_casts under Relayout yield null and no child list is
  // touched.
  ReleasePeer();
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  Relayout([&] { MoveUnder(parent); });
}

void TControl::MoveUnder(TWinControl* parent) {
  if (parent_) {
    // Controls mostly leave in the reverse order they came in: search from the back.
    auto& list = parent_->controls_;
    // erase needs a forward iterator, and base() points one past the element found, hence the
    // next. For A, B, C with B leaving, the search stops at B, next steps to A, and its base() is
    // B. The control must be in the list, or next would step beyond rend.
    list.erase(std::next(std::find(list.rbegin(), list.rend(), this)).base());
  }
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
  // An existing peer is told of its new parent; otherwise peers are created only once the new
  // parent has one.
  if (GetPeer())
    PeerChanged(TWidgetChange::Parent);
  else if (parent_ && parent_->GetPeer())
    CreatePeers(this);
}

void TControl::SetBound(int& field, int v) {
  Relayout([&] { ChangeShown(field, v, TWidgetChange::Bounds); });
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  Relayout([&] {
    // All four fields are set before the single notification, so the peer never sees half-changed
    // bounds.
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    PeerChanged(TWidgetChange::Bounds);
  });
}

int TControl::GetShownLeft() const {
  if (!parent_ || !parent_->IsRightToLeft()) return left_;
  return MirroredLeft(left_, width_, parent_->GetClientWidth());
}

TBiDiMode TControl::GetBiDiMode() const {
  // Reading extras_ unchecked relies on the flag being cleared only after GetExtras has run, as
  // both setters below do.
  if (!parentBiDiMode_) return extras_->bidiMode;
  return parent_ ? parent_->GetBiDiMode() : TBiDiMode::bdLeftToRight;
}

void TControl::SetBiDiMode(TBiDiMode mode) {
  Extras& extras = GetExtras();
  Relayout([&] {
    extras.bidiMode = mode;
    parentBiDiMode_ = false;
  });
}

void TControl::SetParentBiDiMode(bool v) {
  if (v == parentBiDiMode_) return;
  Extras& extras = GetExtras();
  Relayout([&] {
    // Must precede the flag change: it stores the mode in effect. A control inheriting
    // right-to-left thus keeps it when inheritance is switched off.
    extras.bidiMode = GetBiDiMode();
    parentBiDiMode_ = v;
  });
}

template <class Change>
void TControl::Relayout(Change change) {
  const TBiDiMode direction = GetBiDiMode();
  const int clientWidth = ContainerClientWidth();
  change();
  // A direction change already moves the children, so width matters only otherwise. Widening a
  // right-to-left container from 200 to 300 shifts where children show although their left_ stays
  // the same.
  if (GetBiDiMode() != direction)
    DirectionChanged();
  else if (IsRightToLeft() && ContainerClientWidth() != clientWidth)
    ChildrenMoved();
}

int TControl::ContainerClientWidth() const {
  auto* container = dynamic_cast<const TWinControl*>(this);
  // The constant -1 makes non-containers compare equal in Relayout.
  return container ? container->GetClientWidth() : -1;
}

void TControl::DirectionChanged() {
  PeerChanged(TWidgetChange::Direction);
  if (auto* container = dynamic_cast<TWinControl*>(this)) {
    // Every direct child is mirrored by this container's direction, even one with its own mode;
    // only inheriting children pass the change further down.
    ChildrenMoved();
    for (TControl* child : container->controls_)
      if (child->parentBiDiMode_) child->DirectionChanged();
  }
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* menu = dynamic_cast<TMenu*>(Components(i))) menu->DirectionChanged();
}

void TControl::ChildrenMoved() const {
  if (auto* container = dynamic_cast<const TWinControl*>(this))
    for (TControl* child : container->controls_) child->PeerChanged(TWidgetChange::Bounds);
}

void TControl::SetShownText(const AnsiString& v) {
  ChangeShown(text_, v, TWidgetChange::Caption);
}

void TControl::SetVisible(bool v) {
  ChangeShown(visible_, v, TWidgetChange::Visible);
}

void TControl::SetEnabled(bool v) {
  ChangeShown(enabled_, v, TWidgetChange::Enabled);
}

TControl::Extras& TControl::GetExtras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

const AnsiString& TControl::GetHint() const {
  static const AnsiString kNone;
  return extras_ ? extras_->hint : kNone;
}

void TControl::SetHint(const AnsiString& v) {
  // Clearing a hint that was never set allocates no extras.
  if (!extras_ && v.empty()) return;
  ChangeShown(GetExtras().hint, v, TWidgetChange::Hint);
}

const TNotifyEvent& TControl::GetOnClick() const {
  static const TNotifyEvent kNone;
  return extras_ ? extras_->onClick : kNone;
}

void TControl::SetOnClick(const TNotifyEvent& v) {
  if (!extras_ && v == TNotifyEvent()) return;
  GetExtras().onClick = v;
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == GetPopupMenu()) return;
  TPopupMenu*& popupMenu = GetExtras().popupMenu;
  if (popupMenu) RemoveFreeNotification(popupMenu);
  popupMenu = menu;
  if (popupMenu) FreeNotification(popupMenu);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  // Drops the pointer when the menu goes away, so it cannot dangle.
  if (operation == TOperation::opRemove && extras_ && component == extras_->popupMenu)
    extras_->popupMenu = nullptr;
  TComponent::Notification(component, operation);
}

void TControl::Click() {
  // A copy, since the handler may destroy this control.
  TNotifyEvent handler = GetOnClick();
  handler(this);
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
  // If the base call returns for a parent that cannot hold controls, container is null and the
  // control ends up without a parent.
  if (!container) TComponent::SetParentComponent(parent);
  SetParent(container);
}

TWinControl::~TWinControl() {
  // The native children go with the native container, before the platform's are detached.
  ReleasePeer();
  ReleasePeersInside(this);
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

void TWinControl::ReleasePeersInside(TWinControl* container) {
  for (TControl* control : container->controls_) {
    control->ReleasePeer();
    if (auto* inner = dynamic_cast<TWinControl*>(control)) ReleasePeersInside(inner);
  }
}

TControl* TWinControl::Controls(int i) const {
  // Negative values are rejected before the cast, which would wrap them to huge indexes.
  if (i < 0 || i >= ControlCount())
    throw EListError("Control index out of bounds (" + std::to_string(i) + ")");
  return controls_[static_cast<size_t>(i)];
}
