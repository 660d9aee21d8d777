// The standard controls: labels, buttons, check boxes, panels, edits and the three controls
// that hold string lists (combo box, list box, memo).
#pragma once

#include <memory>

#include "vcl/Controls.h"

class TCustomLabel : public TGraphicControl {
  LEXORA_CLASS(TCustomLabel)
 public:
  explicit TCustomLabel(TComponent* owner) : TGraphicControl(owner) {}
};
class TLabel : public TCustomLabel {
  LEXORA_CLASS(TLabel)
 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

class TCustomButton : public TWinControl {
  LEXORA_CLASS(TCustomButton)
 public:
  explicit TCustomButton(TComponent* owner) : TWinControl(owner) {}
};
class TButton : public TCustomButton {
  LEXORA_CLASS(TButton)
 public:
  explicit TButton(TComponent* owner) : TCustomButton(owner) {}
};

class TCustomCheckBox : public TWinControl {
  LEXORA_CLASS(TCustomCheckBox)
 public:
  explicit TCustomCheckBox(TComponent* owner) : TWinControl(owner) {}
  bool GetChecked() const { return checked_; }
  // A change of the check mark also runs OnClick, as a click on the box does.
  void SetChecked(bool v);

 private:
  bool checked_ = false;
};
class TCheckBox : public TCustomCheckBox {
  LEXORA_CLASS(TCheckBox)
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

class TCustomPanel : public TWinControl {
  LEXORA_CLASS(TCustomPanel)
 public:
  explicit TCustomPanel(TComponent* owner) : TWinControl(owner) {}
};
class TPanel : public TCustomPanel {
  LEXORA_CLASS(TPanel)
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

class TCustomGroupBox : public TWinControl {
  LEXORA_CLASS(TCustomGroupBox)
 public:
  explicit TCustomGroupBox(TComponent* owner) : TWinControl(owner) {}
};
class TGroupBox : public TCustomGroupBox {
  LEXORA_CLASS(TGroupBox)
 public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

class TCustomEdit : public TWinControl {
  LEXORA_CLASS(TCustomEdit)
 public:
  explicit TCustomEdit(TComponent* owner) : TWinControl(owner) {}
  // Run after a person changed the text in the window.
  const TNotifyEvent& GetOnChange() const { return onChange_; }
  void SetOnChange(const TNotifyEvent& v) { onChange_ = v; }
  virtual void Change();

 private:
  TNotifyEvent onChange_;
};
class TEdit : public TCustomEdit {
  LEXORA_CLASS(TEdit)
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

class TCustomComboBox : public TWinControl {
  LEXORA_CLASS(TCustomComboBox)
 public:
  explicit TCustomComboBox(TComponent* owner);
  // The control's own list; never null.
  TStrings* GetItems() const { return items_.get(); }
  void SetItems(TStrings* items) { items_->Assign(items); }
  // The index of the chosen item, or -1.
  int GetItemIndex() const { return itemIndex_; }
  // Chooses item `index` (-1: none); the text becomes the chosen item's.
  void SetItemIndex(int index);
  // Run after a person chose an item or typed a text.
  const TNotifyEvent& GetOnChange() const { return onChange_; }
  void SetOnChange(const TNotifyEvent& v) { onChange_ = v; }
  virtual void Change();

  // Tells the peer that the item list changed.
  void ItemsChanged() const;

 private:
  std::unique_ptr<TStrings> items_ = std::make_unique<TStringList>();
  int itemIndex_ = -1;
  TNotifyEvent onChange_;
};
class TComboBox : public TCustomComboBox {
  LEXORA_CLASS(TComboBox)
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

class TCustomListBox : public TWinControl {
  LEXORA_CLASS(TCustomListBox)
 public:
  explicit TCustomListBox(TComponent* owner);
  TStrings* GetItems() const { return items_.get(); }
  void SetItems(TStrings* items) { items_->Assign(items); }
  // The index of the selected item, or -1.
  int GetItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

  // Tells the peer that the item list changed.
  void ItemsChanged() const;

 private:
  std::unique_ptr<TStrings> items_ = std::make_unique<TStringList>();
  int itemIndex_ = -1;
};
class TListBox : public TCustomListBox {
  LEXORA_CLASS(TListBox)
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

// A multi-line edit; its text is its lines joined.
class TCustomMemo : public TCustomEdit {
  LEXORA_CLASS(TCustomMemo)
 public:
  explicit TCustomMemo(TComponent* owner);
  TStrings* GetLines() const { return lines_.get(); }
  void SetLines(TStrings* lines) { lines_->Assign(lines); }
  AnsiString GetText() const override { return lines_->GetText(); }
  void SetText(const AnsiString& v) override { lines_->SetText(v); }

 private:
  std::unique_ptr<TStrings> lines_ = std::make_unique<TStringList>();
};
class TMemo : public TCustomMemo {
  LEXORA_CLASS(TMemo)
 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};
