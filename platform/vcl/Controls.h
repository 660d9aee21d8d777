// Visual controls: position, size, the text they show and their visual parent. Visual nesting
// (Parent) is separate from ownership (Owner); the translation walks use ownership only.
#pragma once

#include <memory>
#include <vector>

#include "vcl/Classes.h"

class TWinControl;
class TPopupMenu;

// The direction a control's texts read in and the controls inside it are laid out in.
enum class TBiDiMode { bdLeftToRight, bdRightToLeft };

// Where a control `width` pixels wide whose designed left edge is `left` stands across a
// right-to-left parent whose client area is `clientWidth` pixels wide: its right edge lies
// `left` pixels from the client area's right edge. The one mirroring rule of controls, their
// parts and menus, for the window backend and the previews alike.
inline constexpr int MirroredLeft(int left, int width, int clientWidth) {
  return clientWidth - left - width;
}

class TControl : public TComponent {
  LEXORA_CLASS(TControl)
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  ~TControl() override;

  TWinControl* GetParent() const { return parent_; }
  // Moves the control under another visual parent (or none); it leaves its former parent.
  void SetParent(TWinControl* parent);

  int GetLeft() const { return left_; }
  void SetLeft(int v) { SetBound(left_, v); }
  int GetTop() const { return top_; }
  void SetTop(int v) { SetBound(top_, v); }
  int GetWidth() const { return width_; }
  void SetWidth(int v) { SetBound(width_, v); }
  int GetHeight() const { return height_; }
  void SetHeight(int v) { SetBound(height_, v); }
  // All four at once, told to the peer as one change.
  void SetBounds(int left, int top, int width, int height);
  // The left edge at which the control is shown in its parent's client area: Left, or in a
  // right-to-left parent Left mirrored (MirroredLeft), recomputed whenever the control's or the
  // parent's width changes. The stored bounds are the designed ones in either direction.
  int GetShownLeft() const;

  // The control's direction: its own once SetBiDiMode was called, else (ParentBiDiMode, the
  // default) its parent's; a control without a parent reads left to right. Not stored with the
  // form: the language shown decides it. A change tells the peers of the control and of every
  // control inside that follows it, and moves their children to their mirrored places.
  TBiDiMode GetBiDiMode() const;
  void SetBiDiMode(TBiDiMode mode);
  bool GetParentBiDiMode() const { return parentBiDiMode_; }
  // Back to following the parent (true), or keeping the direction shown now as its own.
  void SetParentBiDiMode(bool v);
  bool IsRightToLeft() const { return GetBiDiMode() == TBiDiMode::bdRightToLeft; }

  bool GetVisible() const { return visible_; }
  void SetVisible(bool v);
  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool v);

  // Caption and Text are the same text, as in the framework; each class publishes the name
  // under which it shows it.
  const AnsiString& GetCaption() const { return text_; }
  void SetCaption(const AnsiString& v) { SetShownText(v); }
  virtual AnsiString GetText() const { return text_; }
  virtual void SetText(const AnsiString& v) { SetShownText(v); }
  const AnsiString& GetHint() const;
  void SetHint(const AnsiString& v);

  // The menu that opens on a right click, or null; not owned, but watched.
  TPopupMenu* GetPopupMenu() const { return extras_ ? extras_->popupMenu : nullptr; }
  void SetPopupMenu(TPopupMenu* menu);

  // Run when the control is clicked (a button pressed, a check box toggled, ...).
  const TNotifyEvent& GetOnClick() const;
  void SetOnClick(const TNotifyEvent& v);
  virtual void Click();

  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void SetBound(int& field, int v);
  void SetShownText(const AnsiString& v);
  // Runs `change`, then tells the peers what it moved: the children of a right-to-left control
  // whose width changed, and every control whose direction changed.
  template <class Change>
  void Relayout(Change change);
  void MoveUnder(TWinControl* parent);
  // The client width of a control that holds others, or -1.
  int ContainerClientWidth() const;
  void DirectionChanged();
  void ChildrenMoved() const;

  // First, in the bytes after the component's own.
  bool visible_ = true;
  bool enabled_ = true;
  bool parentBiDiMode_ = true;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  AnsiString text_;
  // What most controls leave unset, made when first set: the labels of a large form carry
  // none of it.
  struct Extras {
    AnsiString hint;
    TPopupMenu* popupMenu = nullptr;
    TNotifyEvent onClick;
    TBiDiMode bidiMode = TBiDiMode::bdLeftToRight;  // the own one, while !parentBiDiMode_
  };
  Extras& GetExtras();
  std::unique_ptr<Extras> extras_;
};

// A control that can hold other controls.
class TWinControl : public TControl {
  LEXORA_CLASS(TWinControl)
 public:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  // Child controls are not owned through the parent; they are detached, not destroyed.
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const;
  // The width of the area the controls inside are placed in, from its left edge; a mirrored
  // child's place counts from its right edge.
  virtual int GetClientWidth() const { return GetWidth(); }

 private:
  friend class TControl;
  static void ReleasePeersInside(TWinControl* container);
  std::vector<TControl*> controls_;
};

class TGraphicControl : public TControl {
  LEXORA_CLASS(TGraphicControl)
 public:
  explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
};

class TScrollingWinControl : public TWinControl {
  LEXORA_CLASS(TScrollingWinControl)
 public:
  explicit TScrollingWinControl(TComponent* owner) : TWinControl(owner) {}
};
