/*
 * Publishes the properties of the standard controls and keeps their state in step with their
 * peers. The TCustom classes publish nothing here; the final classes choose what the form reader
 * and writer see. Combo boxes, list boxes and memos subscribe to their own string lists in their
 * constructors, so an edit of the list reaches the peer without a call to the control. For the
 * first two, the chosen index is corrected on the way.
 */
#include "vcl/StdCtrls.h"

#include "vcl/Widgets.h"

LEXORA_DEFINE_CLASS(TCustomLabel, TGraphicControl);
LEXORA_DEFINE_CLASS(TLabel, TCustomLabel,
                    c.String("Caption", &TLabel::GetCaption, &TLabel::SetCaption)
                        .String("Hint", &TLabel::GetHint, &TLabel::SetHint));

LEXORA_DEFINE_CLASS(TCustomButton, TWinControl);
LEXORA_DEFINE_CLASS(TButton, TCustomButton,
                    c.String("Caption", &TButton::GetCaption, &TButton::SetCaption)
                        .String("Hint", &TButton::GetHint, &TButton::SetHint));

LEXORA_DEFINE_CLASS(TCustomCheckBox, TWinControl);
LEXORA_DEFINE_CLASS(TCheckBox, TCustomCheckBox,
                    c.String("Caption", &TCheckBox::GetCaption, &TCheckBox::SetCaption)
                        .String("Hint", &TCheckBox::GetHint, &TCheckBox::SetHint)
                        .Boolean("Checked", &TCheckBox::GetChecked, &TCheckBox::SetChecked));

LEXORA_DEFINE_CLASS(TCustomPanel, TWinControl);
LEXORA_DEFINE_CLASS(TPanel, TCustomPanel,
                    c.String("Caption", &TPanel::GetCaption, &TPanel::SetCaption)
                        .String("Hint", &TPanel::GetHint, &TPanel::SetHint));

LEXORA_DEFINE_CLASS(TCustomGroupBox, TWinControl);
LEXORA_DEFINE_CLASS(TGroupBox, TCustomGroupBox,
                    c.String("Caption", &TGroupBox::GetCaption, &TGroupBox::SetCaption)
                        .String("Hint", &TGroupBox::GetHint, &TGroupBox::SetHint));

LEXORA_DEFINE_CLASS(TCustomEdit, TWinControl);
LEXORA_DEFINE_CLASS(TEdit, TCustomEdit,
                    c.String("Text", &TEdit::GetText, &TEdit::SetText)
                        .String("Hint", &TEdit::GetHint, &TEdit::SetHint));

LEXORA_DEFINE_CLASS(TCustomComboBox, TWinControl);
LEXORA_DEFINE_CLASS(TComboBox, TCustomComboBox,
                    c.String("Text", &TComboBox::GetText, &TComboBox::SetText)
                        .String("Hint", &TComboBox::GetHint, &TComboBox::SetHint)
                        .List("Items", &TComboBox::GetItems, &TComboBox::SetItems));

LEXORA_DEFINE_CLASS(TCustomListBox, TWinControl);
LEXORA_DEFINE_CLASS(TListBox, TCustomListBox,
                    c.String("Hint", &TListBox::GetHint, &TListBox::SetHint)
                        .List("Items", &TListBox::GetItems, &TListBox::SetItems));

LEXORA_DEFINE_CLASS(TCustomMemo, TCustomEdit);
LEXORA_DEFINE_CLASS(TMemo, TCustomMemo,
                    c.String("Hint", &TMemo::GetHint, &TMemo::SetHint)
                        .List("Lines", &TMemo::GetLines, &TMemo::SetLines));

namespace {

// An item index that names an item of `items`, or -1.
int ClampedIndex(int index, const TStrings& items) {
  return index >= 0 && index < items.Count() ? index : -1;
}

// Has `control` hear of each change of `items`, keeping its chosen `index` on an item.
template <class Control>
void FollowItems(Control* control, TStrings& items, int& index) {
  // The callback keeps references to the control's list and index, so it must not run after the
  // control is gone. The index is corrected before the peer hears of the change: with item 4
  // chosen, cutting the list to three items makes it -1.
  items.SetOnChange([control, &items, &index] {
    index = ClampedIndex(index, items);
    control->ItemsChanged();
  });
}

}  // namespace

void TCustomCheckBox::SetChecked(bool v) {
  // Leaving early keeps Click from running when nothing changes; a real change made from code does
  // call Click.
  if (checked_ == v) return;
  ChangeShown(checked_, v, TWidgetChange::Checked);
  Click();
}

void TCustomEdit::Change() {
  // Called through a copy, so a handler that replaces onChange_ or destroys the control does not
  // destroy the function being run.
  TNotifyEvent handler = onChange_;
  handler(this);
}

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
  // Needs items_ to exist already when the constructor body starts.
  FollowItems(this, *items_, itemIndex_);
}

void TCustomComboBox::SetItemIndex(int index) {
  // Out of range means no choice: with three items, 3 and -7 both become -1.
  index = ClampedIndex(index, *items_);
  if (index == itemIndex_) return;
  // Stored before SetText, so whatever the new text sets off sees the new index. Clearing the
  // choice leaves the text as it was.
  itemIndex_ = index;
  if (index >= 0) SetText(items_->Strings(index));
  PeerChanged(TWidgetChange::Selection);
}

void TCustomComboBox::Change() {
  TNotifyEvent handler = onChange_;
  handler(this);
}

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
  FollowItems(this, *items_, itemIndex_);
}

void TCustomListBox::SetItemIndex(int index) {
  // An index off the list clears the choice, as in the combo box, but there is no text to carry
  // along.
  ChangeShown(itemIndex_, ClampedIndex(index, *items_), TWidgetChange::Selection);
}

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner) {
  // A memo has no chosen item to correct, so its peer is told directly.
  lines_->SetOnChange([this] { PeerChanged(TWidgetChange::Items); });
}

// Called by the list's callback once the index is valid again.
void TCustomComboBox::ItemsChanged() const {
  PeerChanged(TWidgetChange::Items);
}

void TCustomListBox::ItemsChanged() const {
  PeerChanged(TWidgetChange::Items);
}
