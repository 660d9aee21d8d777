// Menus: a menu holds a tree of menu items; each item has a caption, a click handler and
// sub-items. A menu item destroys its sub-items when it is destroyed, whoever owns them, and a
// destroyed item leaves its parent.
#pragma once

#include <vector>

#include "vcl/Classes.h"

class TMenu;

enum TMenuItemAutoFlag { maAutomatic, maManual, maParent };

class TMenuItem : public TComponent {
  LEXORA_CLASS(TMenuItem)
 public:
  explicit TMenuItem(TComponent* owner) : TComponent(owner) {}
  ~TMenuItem() override;

  const AnsiString& GetCaption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  const AnsiString& GetHint() const { return hint_; }
  void SetHint(const AnsiString& v);
  bool GetChecked() const { return checked_; }
  void SetChecked(bool v);
  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool GetVisible() const { return visible_; }
  void SetVisible(bool v);
  TMenuItemAutoFlag GetAutoHotkeys() const { return autoHotkeys_; }
  void SetAutoHotkeys(TMenuItemAutoFlag v) { autoHotkeys_ = v; }
  const TNotifyEvent& GetOnClick() const { return onClick_; }
  void SetOnClick(const TNotifyEvent& v) { onClick_ = v; }

  // The item this one hangs under, or null.
  TMenuItem* GetParent() const { return parent_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The sub-item at index i; raises EListError when out of range.
  TMenuItem* Items(int i) const;
  int IndexOf(const TMenuItem* item) const;
  // Appends `item` as the last sub-item; it leaves its former parent item.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Detaches `item` without destroying it.
  void Remove(TMenuItem* item);
  // Destroys every sub-item.
  void Clear();
  // Runs the click handler with this item as sender.
  virtual void Click();
  // Tells the peers of this item and of every item under it that the direction they are shown
  // in (ShownRightToLeft, vcl/Widgets.h) changed.
  void DirectionChanged() const;

  // The menu whose top level this item is, when it is one.
  TMenu* GetMenu() const { return menu_; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;

 private:
  friend class TMenu;
  void Detach(std::vector<TMenuItem*>::iterator at);

  AnsiString caption_;
  AnsiString hint_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  TMenuItemAutoFlag autoHotkeys_ = maParent;
  TNotifyEvent onClick_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the unnamed top item of a menu
  std::vector<TMenuItem*> items_;
};

// A menu: its top-level items hang under Items(), an unnamed item the menu owns.
class TMenu : public TComponent {
  LEXORA_CLASS(TMenu)
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  TMenuItem* GetItems() const { return items_; }
  // Tells the peers of the menu and of its items that the direction of the form it belongs to
  // changed.
  void DirectionChanged() const;

 private:
  TMenuItem* items_;
};

class TMainMenu : public TMenu {
  LEXORA_CLASS(TMainMenu)
 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
};

class TPopupMenu : public TMenu {
  LEXORA_CLASS(TPopupMenu)
 public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
};
