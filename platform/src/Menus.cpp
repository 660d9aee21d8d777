#include "vcl/Menus.h"

#include <algorithm>

#include "vcl/Widgets.h"

LEXORA_DEFINE_CLASS(TMenuItem, TComponent,
                    c.String("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption)
                        .String("Hint", &TMenuItem::GetHint, &TMenuItem::SetHint)
                        .Event("OnClick", &TMenuItem::GetOnClick, &TMenuItem::SetOnClick));
LEXORA_DEFINE_CLASS(TMenu, TComponent);
LEXORA_DEFINE_CLASS(TMainMenu, TMenu);
LEXORA_DEFINE_CLASS(TPopupMenu, TMenu);

TMenuItem::~TMenuItem() {
  ReleasePeer();
  Clear();
  if (parent_) parent_->Remove(this);
}

TMenuItem* TMenuItem::Items(int i) const {
  if (i < 0 || i >= Count())
    throw EListError("Menu index out of bounds (" + std::to_string(i) + ")");
  return items_[static_cast<size_t>(i)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) {
  Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) throw EComponentError("A menu item cannot be inserted here");
  // Climbs from this item to the root: taking in one of its own ancestors would turn the tree into
  // a cycle.
  for (TMenuItem* p = this; p; p = p->parent_)
    if (p == item) throw EComponentError("A menu item cannot be inserted under itself");
  if (index < 0 || index > Count())
    throw EListError("Menu index out of bounds (" + std::to_string(index) + ")");
  if (item->parent_) {
    TMenuItem* former = item->parent_;
    // Moved without a detach in between, so a peer is placed once, at its new index.
    former->items_.erase(std::find(former->items_.begin(), former->items_.end(), item));
    // Taking the item out of this same list shortens it: moving A to index 3 in A, B, C leaves two
    // items, so the index becomes 2, the end.
    index = std::min(index, Count());
  }
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  // An item without a peer gets one now only if this item, or the menu it is the root of, already
  // has one.
  if (item->GetPeer())
    item->PeerChanged(TWidgetChange::Parent);
  else if (GetPeer() || (menu_ && menu_->GetPeer()))
    CreatePeers(item);
}

void TMenuItem::Remove(TMenuItem* item) {
  // Clear removes the last item first: search from the back.
  auto it = std::find(items_.rbegin(), items_.rend(), item);
  if (it == items_.rend()) return;
  // A reverse iterator's base() lies one element further on, so stepping once before converting
  // gives the iterator to the found item itself.
  Detach(std::next(it).base());
}

void TMenuItem::Detach(std::vector<TMenuItem*>::iterator at) {
  // Read before the erase, which invalidates the iterator.
  TMenuItem* item = *at;
  items_.erase(at);
  item->parent_ = nullptr;
  item->PeerChanged(TWidgetChange::Parent);
}

void TMenuItem::SetCaption(const AnsiString& v) {
  ChangeShown(caption_, v, TWidgetChange::Caption);
}

void TMenuItem::SetHint(const AnsiString& v) {
  ChangeShown(hint_, v, TWidgetChange::Hint);
}

void TMenuItem::SetChecked(bool v) {
  ChangeShown(checked_, v, TWidgetChange::Checked);
}

void TMenuItem::SetEnabled(bool v) {
  ChangeShown(enabled_, v, TWidgetChange::Enabled);
}

void TMenuItem::SetVisible(bool v) {
  ChangeShown(visible_, v, TWidgetChange::Visible);
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();  // each one removes itself
}

void TMenuItem::Click() {
  // A copy, since the handler may destroy this item (a rescan rebuilding the menu does).
  TNotifyEvent handler = onClick_;
  handler(this);
}

void TMenuItem::DirectionChanged() const {
  PeerChanged(TWidgetChange::Direction);
  for (const TMenuItem* item : items_) item->DirectionChanged();
}

TComponent* TMenuItem::GetParentComponent() const {
  if (!parent_) return nullptr;
  // The root item is hidden behind its menu, so top-level items report the TMenu;
  // SetParentComponent maps a TMenu back to its root item.
  if (parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  if (!parent) {
    if (parent_) parent_->Remove(this);
  } else if (auto* menu = dynamic_cast<TMenu*>(parent)) {
    menu->GetItems()->Add(this);
  } else if (auto* item = dynamic_cast<TMenuItem*>(parent)) {
    item->Add(this);
  } else {
    TComponent::SetParentComponent(parent);
  }
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {
  items_->menu_ = this;
  // The form writer skips components in this state, so the root item is not written as an object
  // of its own.
  items_->IncludeState(csSubComponent);
}

TMenu::~TMenu() {
  ReleasePeer();
}

void TMenu::DirectionChanged() const {
  PeerChanged(TWidgetChange::Direction);
  items_->DirectionChanged();
}
