// The GTK 3 backend of the widget seam: forms are top-level windows whose client area is a
// GtkFixed holding the controls at their stored bounds; containers nest their own GtkFixed.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "GtkText.h"
#include "vcl/Forms.h"
#include "vcl/Look.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/Widgets.h"

namespace lexora::gtk {
namespace {

// Set while peers push state into widgets or are torn down, so that the signals GTK emits
// for it are not taken for what a person did.
int quiet = 0;

class Quiet {
 public:
  Quiet() { ++quiet; }
  ~Quiet() { --quiet; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

// What the toolkit calls instead of `Handler` (a signal handler or a main-loop source's
// callback, which may run any of the program's handlers): an exception cannot unwind through
// GTK's C frames, so one that `Handler` lets out goes to the application, and the toolkit gets
// `Otherwise` back.
template <auto Handler, auto Otherwise = 0>
struct Guarded;

template <class Result, class... Args, Result (*Handler)(Args...), auto Otherwise>
struct Guarded<Handler, Otherwise> {
  static Result Call(Args... args) noexcept {
    try {
      return Handler(args...);
    } catch (...) {
      Application->HandleException(std::current_exception());
    }
    if constexpr (!std::is_void_v<Result>) return static_cast<Result>(Otherwise);
  }
};

// X windows cannot be larger than 32767 pixels, nor placed further out; sizes and places are
// kept well inside, so an absurd stored value is shown as large as the toolkit allows.
constexpr int kLargest = 30000;

int Size(int v) {
  return std::clamp(v, 0, kLargest);
}

int Clamped(int v) {
  return std::clamp(v, -kLargest, kLargest);
}

// A widget the peer holds a reference of its own to, so it stays valid (if destroyed) until
// the peer lets go, whatever its native parent does meanwhile.
GtkWidget* Held(GtkWidget* widget) {
  g_object_ref_sink(widget);
  return widget;
}

// GTK's text direction for a component: what a right-to-left form shows runs right to left.
GtkTextDirection DirectionOf(const TComponent* component) {
  return lexora::ShownRightToLeft(component) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR;
}

// Sets the direction of `widget` and of GTK's own widgets inside it (a button's label, a
// scrolled window's bars, a combo box's entry and button). Controls placed in a client area and
// the items of a menu are peers of their own, which set theirs.
void SetDirection(GtkWidget* widget, GtkTextDirection direction) {
  gtk_widget_set_direction(widget, direction);
  if (GTK_IS_FIXED(widget) || GTK_IS_MENU_SHELL(widget) || !GTK_IS_CONTAINER(widget)) return;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        SetDirection(child, static_cast<GtkTextDirection>(GPOINTER_TO_INT(data)));
      },
      GINT_TO_POINTER(direction));
}

// ---------------------------------------------------------------------------------------------
// Peers

class Peer : public TWidgetPeer {
 public:
  explicit Peer(TComponent* component) : component_(component) {}
  ~Peer() override {
    Quiet q;
    for (gpointer instance : held_) g_signal_handlers_disconnect_by_data(instance, this);
    if (outer_) gtk_widget_destroy(outer_);
    for (gpointer instance : held_) g_object_unref(instance);
  }

  void Changed(TWidgetChange change) override {
    Quiet q;
    Push(change);
  }
  // Where the controls placed inside this one go, or null for controls that hold none.
  virtual GtkFixed* Client() const { return nullptr; }
  GtkWidget* Outer() const { return outer_; }

 protected:
  virtual void Push(TWidgetChange change) = 0;

  // Makes `widget` the one placed into the parent, named like the component.
  void SetOuter(GtkWidget* widget) {
    outer_ = Hold(widget);
    if (!component_->GetName().empty()) gtk_widget_set_name(outer_, component_->GetName().c_str());
  }
  GtkWidget* Hold(GtkWidget* widget) {
    held_.push_back(Held(widget));
    return widget;
  }
  // Connects a handler that gets this peer; `instance` must be held by the peer.
  template <auto Handler, auto Otherwise = 0>
  void Connect(gpointer instance, const char* signal) {
    g_signal_connect(instance, signal, G_CALLBACK((&Guarded<Handler, Otherwise>::Call)), this);
  }
  void HoldObject(gpointer object) { held_.push_back(g_object_ref(object)); }

  TComponent* component_;

 private:
  GtkWidget* outer_ = nullptr;
  std::vector<gpointer> held_;  // each with a reference of the peer's
};

Peer* PeerOf(TComponent* component) {
  return component ? static_cast<Peer*>(component->GetPeer()) : nullptr;
}

// Pushes a text only when it differs from the one last pushed.
class ShownText {
 public:
  bool Update(const std::string& text) {
    if (pushed_ && text == text_) return false;
    text_ = text;
    pushed_ = true;
    return true;
  }

 private:
  std::string text_;
  bool pushed_ = false;
};

// A control: placed at its bounds in the client area of its visual parent.
class ControlPeer : public Peer {
 public:
  explicit ControlPeer(TControl* control) : Peer(control), control_(control) {}

  void Start() {
    Quiet q;
    for (TWidgetChange change :
         {TWidgetChange::Caption, TWidgetChange::Hint, TWidgetChange::Items, TWidgetChange::Checked,
          TWidgetChange::Selection, TWidgetChange::Enabled, TWidgetChange::Visible,
          TWidgetChange::Direction, TWidgetChange::Bounds})
      Push(change);
    Place();
    Connect<&ControlPeer::OnButtonPress>(Outer(), "button-press-event");
  }

 protected:
  void Push(TWidgetChange change) override {
    switch (change) {
      case TWidgetChange::Bounds:
        PushBounds();
        break;
      case TWidgetChange::Visible:
        gtk_widget_set_visible(Outer(), control_->GetVisible());
        break;
      case TWidgetChange::Enabled:
        gtk_widget_set_sensitive(Outer(), control_->GetEnabled());
        break;
      case TWidgetChange::Hint:
        PushHint();
        break;
      case TWidgetChange::Parent:
        Place();
        break;
      case TWidgetChange::Direction:
        PushDirection();
        break;
      default:
        PushContent(change);
        break;
    }
  }
  virtual void PushContent(TWidgetChange) {}
  virtual void PushDirection() { SetDirection(Outer(), DirectionOf(control_)); }
  virtual void Resized(int /*width*/, int /*height*/) {}

  TControl* control_;

 private:
  void PushBounds() {
    const int w = Size(control_->GetWidth()), h = Size(control_->GetHeight());
    gtk_widget_set_size_request(Outer(), w, h);
    Resized(w, h);
    if (GtkWidget* fixed = gtk_widget_get_parent(Outer()); fixed && GTK_IS_FIXED(fixed))
      gtk_fixed_move(GTK_FIXED(fixed), Outer(), Clamped(control_->GetShownLeft()),
                     Clamped(control_->GetTop()));
  }
  void PushHint() {
    if (hint_.Update(control_->GetHint()))
      gtk_widget_set_tooltip_text(
          Outer(), control_->GetHint().empty() ? nullptr : ValidUtf8(control_->GetHint()).c_str());
  }
  void Place() {
    if (GtkWidget* old = gtk_widget_get_parent(Outer()))
      gtk_container_remove(GTK_CONTAINER(old), Outer());
    Peer* parent = PeerOf(control_->GetParent());
    if (GtkFixed* client = parent ? parent->Client() : nullptr)
      gtk_fixed_put(client, Outer(), Clamped(control_->GetShownLeft()),
                    Clamped(control_->GetTop()));
  }
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, ControlPeer* self) {
    if (quiet || event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY)
      return FALSE;
    TPopupMenu* popup = self->control_->GetPopupMenu();
    Peer* menu = PeerOf(popup);
    if (!menu) return FALSE;
    gtk_menu_popup_at_pointer(GTK_MENU(menu->Outer()), reinterpret_cast<GdkEvent*>(event));
    return TRUE;
  }

  ShownText hint_;
};

// Labels show their caption with its mnemonic; a label has no window of its own, so an event
// box around it takes the right click.
class LabelPeer : public ControlPeer {
 public:
  explicit LabelPeer(TControl* control) : ControlPeer(control) {
    SetOuter(gtk_event_box_new());
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(Outer()), FALSE);
    label_ = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    gtk_container_add(GTK_CONTAINER(Outer()), label_);
    gtk_widget_show(label_);
  }

 protected:
  void PushContent(TWidgetChange change) override {
    if (change == TWidgetChange::Caption && caption_.Update(control_->GetCaption()))
      gtk_label_set_text_with_mnemonic(GTK_LABEL(label_),
                                       ValidUtf8(MnemonicLabel(control_->GetCaption())).c_str());
  }

 private:
  GtkWidget* label_;
  ShownText caption_;
};

class ButtonPeer : public ControlPeer {
 public:
  // The caption is a label of the peer's own: setting a button's label would make a new one
  // each time.
  explicit ButtonPeer(TControl* control, GtkWidget* button) : ControlPeer(control) {
    SetOuter(button);
    label_ = gtk_label_new(nullptr);
    // A long caption is cut at the button's width, not allowed to widen it.
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_), button);
    if (GTK_IS_CHECK_BUTTON(button)) gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_container_add(GTK_CONTAINER(button), label_);
    gtk_widget_show(label_);
    Connect<&ButtonPeer::OnClicked>(button, GTK_IS_TOGGLE_BUTTON(button) ? "toggled" : "clicked");
  }

 protected:
  void PushContent(TWidgetChange change) override {
    if (change == TWidgetChange::Caption && caption_.Update(control_->GetCaption()))
      gtk_label_set_text_with_mnemonic(GTK_LABEL(label_),
                                       ValidUtf8(MnemonicLabel(control_->GetCaption())).c_str());
    auto* check = dynamic_cast<TCustomCheckBox*>(control_);
    if (change == TWidgetChange::Checked && check)
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Outer()), check->GetChecked());
  }

 private:
  static void OnClicked(GtkWidget* widget, ButtonPeer* self) {
    if (quiet) return;
    if (auto* check = dynamic_cast<TCustomCheckBox*>(self->control_))
      check->SetChecked(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
    else
      self->control_->Click();
  }

  GtkWidget* label_;
  ShownText caption_;
};

class EditPeer : public ControlPeer {
 public:
  explicit EditPeer(TCustomEdit* edit) : ControlPeer(edit), edit_(edit) {
    SetOuter(gtk_entry_new());
    gtk_entry_set_width_chars(GTK_ENTRY(Outer()), 1);
    Connect<&EditPeer::OnChanged>(Outer(), "changed");
  }

 protected:
  void PushContent(TWidgetChange change) override {
    if (change == TWidgetChange::Caption && text_.Update(edit_->GetText()))
      gtk_entry_set_text(GTK_ENTRY(Outer()), ValidUtf8(edit_->GetText()).c_str());
  }

 private:
  static void OnChanged(GtkEditable* entry, EditPeer* self) {
    if (quiet) return;
    std::string typed = gtk_entry_get_text(GTK_ENTRY(entry));
    self->text_.Update(typed);
    self->edit_->SetText(typed);
    self->edit_->Change();
  }

  TCustomEdit* edit_;
  ShownText text_;
};

// A memo: a text view in a scrolled window; its text is the lines joined by line breaks.
class MemoPeer : public ControlPeer {
 public:
  explicit MemoPeer(TCustomMemo* memo) : ControlPeer(memo), memo_(memo) {
    SetOuter(gtk_scrolled_window_new(nullptr, nullptr));
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(Outer()), GTK_SHADOW_IN);
    view_ = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view_), GTK_WRAP_WORD_CHAR);
    const int margin = lexora::look::kEditInset - lexora::look::kBorderWidth;
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view_), margin);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view_), margin);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view_), margin);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view_), margin);
    gtk_container_add(GTK_CONTAINER(Outer()), view_);
    gtk_widget_show(view_);
    HoldObject(Buffer());
    Connect<&MemoPeer::OnChanged>(Buffer(), "changed");
  }

 protected:
  void PushContent(TWidgetChange change) override {
    if (change != TWidgetChange::Items) return;
    const std::string shown = Joined();
    if (text_.Update(shown)) gtk_text_buffer_set_text(Buffer(), ValidUtf8(shown).c_str(), -1);
  }

 private:
  GtkTextBuffer* Buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)); }
  std::string Joined() const {
    std::string text;
    const TStrings* lines = memo_->GetLines();
    for (int i = 0; i < lines->Count(); ++i) {
      if (i > 0) text += '\n';
      text += lines->Strings(i);
    }
    return text;
  }
  static void OnChanged(GtkTextBuffer* buffer, MemoPeer* self) {
    if (quiet) return;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string typed = text;
    g_free(text);
    self->text_.Update(typed);
    self->memo_->GetLines()->SetText(typed);
    self->memo_->Change();
  }

  TCustomMemo* memo_;
  GtkWidget* view_;
  ShownText text_;
};

// A combo box with an entry, as the framework's combo box lets a person type a text.
class ComboPeer : public ControlPeer {
 public:
  explicit ComboPeer(TCustomComboBox* combo) : ControlPeer(combo), combo_(combo) {
    SetOuter(gtk_combo_box_text_new_with_entry());
    gtk_entry_set_width_chars(Entry(), 1);
    HoldObject(Entry());
    Connect<&ComboPeer::OnChosen>(Outer(), "changed");
    Connect<&ComboPeer::OnTyped>(Entry(), "changed");
  }

 protected:
  void PushContent(TWidgetChange change) override {
    auto* box = GTK_COMBO_BOX_TEXT(Outer());
    if (change == TWidgetChange::Items && items_.Update(combo_->GetItems()->GetCommaText())) {
      gtk_combo_box_text_remove_all(box);
      for (const AnsiString& item : combo_->GetItems()->Items())
        gtk_combo_box_text_append_text(box, ValidUtf8(item).c_str());
      PushText();
    }
    if (change == TWidgetChange::Selection)
      gtk_combo_box_set_active(GTK_COMBO_BOX(box), combo_->GetItemIndex());
    if (change == TWidgetChange::Caption) PushText();
  }

 private:
  GtkEntry* Entry() const { return GTK_ENTRY(gtk_bin_get_child(GTK_BIN(Outer()))); }
  void PushText() {
    const std::string text = ValidUtf8(combo_->GetText());
    if (text != gtk_entry_get_text(Entry())) gtk_entry_set_text(Entry(), text.c_str());
  }
  // An item chosen from the list; the entry shows it before this is called.
  static void OnChosen(GtkComboBox* box, ComboPeer* self) {
    const int chosen = gtk_combo_box_get_active(box);
    if (quiet || chosen < 0) return;
    self->combo_->SetItemIndex(chosen);
    self->combo_->Change();
  }
  // A text typed into the entry, which leaves no item chosen.
  static void OnTyped(GtkEntry* entry, ComboPeer* self) {
    if (quiet || gtk_combo_box_get_active(GTK_COMBO_BOX(self->Outer())) >= 0) return;
    self->combo_->SetItemIndex(-1);
    self->combo_->SetText(gtk_entry_get_text(entry));
    self->combo_->Change();
  }

  TCustomComboBox* combo_;
  ShownText items_;
};

class ListBoxPeer : public ControlPeer {
 public:
  explicit ListBoxPeer(TCustomListBox* list) : ControlPeer(list), list_(list) {
    SetOuter(gtk_scrolled_window_new(nullptr, nullptr));
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(Outer()), GTK_SHADOW_IN);
    // An item too wide for a row is cut, as a caption too wide for its control is.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Outer()), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    box_ = gtk_list_box_new();
    gtk_container_add(GTK_CONTAINER(Outer()), box_);
    gtk_widget_show(box_);
    Connect<&ListBoxPeer::OnSelected>(box_, "row-selected");
  }

 protected:
  void PushContent(TWidgetChange change) override {
    if (change == TWidgetChange::Items && items_.Update(list_->GetItems()->GetCommaText())) {
      gtk_container_foreach(
          GTK_CONTAINER(box_), [](GtkWidget* row, gpointer) { gtk_widget_destroy(row); }, nullptr);
      for (const AnsiString& item : list_->GetItems()->Items()) {
        GtkWidget* label = gtk_label_new(ValidUtf8(item).c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_widget_show(label);
        gtk_list_box_insert(GTK_LIST_BOX(box_), label, -1);
      }
      PushDirection();
    }
    if (change == TWidgetChange::Items || change == TWidgetChange::Selection) {
      GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(box_), list_->GetItemIndex());
      gtk_list_box_select_row(GTK_LIST_BOX(box_), row);
    }
  }

 private:
  static void OnSelected(GtkListBox*, GtkListBoxRow* row, ListBoxPeer* self) {
    if (quiet) return;
    self->list_->SetItemIndex(row ? gtk_list_box_row_get_index(row) : -1);
    self->list_->Click();
  }

  TCustomListBox* list_;
  GtkWidget* box_;
  ShownText items_;
};

// Containers place their controls in a GtkFixed of their own, at the same coordinates as the
// framework: a group box's or panel's frame is drawn behind the controls, over the whole box.
class ContainerPeer : public ControlPeer {
 public:
  ContainerPeer(TControl* control, bool framed, bool labelled) : ControlPeer(control) {
    SetOuter(gtk_event_box_new());
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(Outer()), FALSE);
    fixed_ = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(Outer()), fixed_);
    gtk_widget_show(fixed_);
    if (!framed) return;
    frame_ = gtk_frame_new(nullptr);
    gtk_fixed_put(GTK_FIXED(fixed_), frame_, 0, 0);
    gtk_widget_show(frame_);
    if (labelled) {
      GtkWidget* label = gtk_label_new(nullptr);
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      gtk_frame_set_label_widget(GTK_FRAME(frame_), label);
    } else {
      gtk_frame_set_shadow_type(GTK_FRAME(frame_), GTK_SHADOW_OUT);
      centred_ = gtk_label_new(nullptr);
      gtk_label_set_ellipsize(GTK_LABEL(centred_), PANGO_ELLIPSIZE_END);
      gtk_container_add(GTK_CONTAINER(frame_), centred_);
    }
  }
  GtkFixed* Client() const override { return GTK_FIXED(fixed_); }

 protected:
  void PushContent(TWidgetChange change) override {
    if (change != TWidgetChange::Caption || !frame_ || !caption_.Update(control_->GetCaption()))
      return;
    const std::string caption = ValidUtf8(MnemonicLabel(control_->GetCaption()));
    GtkWidget* label = centred_ ? centred_ : gtk_frame_get_label_widget(GTK_FRAME(frame_));
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label), caption.c_str());
    gtk_widget_set_visible(label, !caption.empty());
  }
  void Resized(int width, int height) override {
    if (frame_) gtk_widget_set_size_request(frame_, width, height);
  }
  // The frame lies in the client area, behind the controls.
  void PushDirection() override {
    ControlPeer::PushDirection();
    if (frame_) SetDirection(frame_, DirectionOf(control_));
  }

 private:
  GtkWidget* fixed_;
  GtkWidget* frame_ = nullptr;
  GtkWidget* centred_ = nullptr;
  ShownText caption_;
};

// A form: a top-level window holding its menu bar above a GtkFixed client area.
class FormPeer : public Peer {
 public:
  explicit FormPeer(TCustomForm* form) : Peer(form), form_(form) {
    SetOuter(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(Outer()), box_);
    fixed_ = gtk_fixed_new();
    gtk_box_pack_end(GTK_BOX(box_), fixed_, TRUE, TRUE, 0);
    gtk_widget_show(fixed_);
    gtk_widget_show(box_);
    Connect<&FormPeer::OnDelete, TRUE>(Outer(), "delete-event");
    Connect<&FormPeer::OnUnmap>(Outer(), "unmap");
    Connect<&FormPeer::OnConfigure>(Outer(), "configure-event");
    Quiet q;
    for (TWidgetChange change : {TWidgetChange::Caption, TWidgetChange::Hint, TWidgetChange::Bounds,
                                 TWidgetChange::Enabled, TWidgetChange::Direction})
      Push(change);
  }
  GtkFixed* Client() const override { return GTK_FIXED(fixed_); }
  void SetMenuBar(GtkWidget* bar) { gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0); }

 protected:
  void Push(TWidgetChange change) override {
    GtkWindow* window = GTK_WINDOW(Outer());
    switch (change) {
      case TWidgetChange::Caption:
        if (caption_.Update(form_->GetCaption()))
          gtk_window_set_title(window, ValidUtf8(form_->GetCaption()).c_str());
        break;
      case TWidgetChange::Bounds:
        if (following_) break;
        // The window manager draws the frame and the caption bar around what GTK shows.
        gtk_window_set_default_size(
            window, std::max(Size(lexora::look::ClientWidth(form_->GetWidth())), 1),
            std::max(Size(lexora::look::ClientHeight(form_->GetHeight(), false)), 1));
        gtk_window_move(window, Clamped(form_->GetLeft()), Clamped(form_->GetTop()));
        break;
      case TWidgetChange::Visible:
        gtk_widget_set_visible(Outer(), form_->GetShowing());
        break;
      case TWidgetChange::Enabled:
        gtk_widget_set_sensitive(Outer(), form_->GetEnabled());
        break;
      case TWidgetChange::Direction:
        SetDirection(Outer(), DirectionOf(form_));
        break;
      default:
        break;
    }
  }

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, FormPeer* self) {
    if (!quiet) self->form_->Close();
    return TRUE;  // the form decides; its peer hides the window
  }
  // The first size a shown window gets is the one the form asked for, or what its content
  // needs; a later change not pushed by a peer is the window being resized, and the form takes
  // its new outer size.
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, FormPeer* self) {
    const bool resized = self->configured_ &&
                         (event->width != self->shownWidth_ || event->height != self->shownHeight_);
    self->configured_ = true;
    self->shownWidth_ = event->width;
    self->shownHeight_ = event->height;
    if (resized && !quiet) self->Follow(event->width, event->height);
    return FALSE;  // GTK goes on to lay the window out at that size
  }
  static void OnUnmap(GtkWidget*, FormPeer* self) { self->configured_ = false; }
  // Sets the form's size from the client area the window shows, without pushing it back.
  void Follow(int clientWidth, int clientHeight) {
    using namespace lexora::look;
    const int width = clientWidth + 2 * kFrameWidth;
    const int height = clientHeight + 2 * kFrameWidth + kCaptionBarHeight;
    if (width == form_->GetWidth() && height == form_->GetHeight()) return;
    following_ = true;
    try {
      form_->SetBounds(form_->GetLeft(), form_->GetTop(), width, height);
    } catch (...) {
      following_ = false;
      throw;
    }
    following_ = false;
  }

  TCustomForm* form_;
  GtkWidget* box_;
  GtkWidget* fixed_;
  ShownText caption_;
  bool following_ = false;   // while the form takes the size the window was resized to
  bool configured_ = false;  // since the window was last shown
  int shownWidth_ = 0, shownHeight_ = 0;
};

// A menu: a main menu is its form's menu bar, a popup menu a menu that opens where clicked.
class MenuPeer : public Peer {
 public:
  explicit MenuPeer(TMenu* menu) : Peer(menu) {
    const bool bar = dynamic_cast<TMainMenu*>(menu) != nullptr;
    SetOuter(bar ? gtk_menu_bar_new() : gtk_menu_new());
    Push(TWidgetChange::Direction);
    if (!bar) return;
    auto* form = dynamic_cast<FormPeer*>(PeerOf(menu->GetOwner()));
    if (form) form->SetMenuBar(Outer());
    gtk_widget_show(Outer());
  }
  GtkMenuShell* Shell() const { return GTK_MENU_SHELL(Outer()); }

 protected:
  void Push(TWidgetChange change) override {
    if (change == TWidgetChange::Direction) SetDirection(Outer(), DirectionOf(component_));
  }
};

// A menu item. Its kind (separator for the caption "-", check item while checked, plain item)
// decides the GTK class; a change of kind makes a new widget in the old one's place.
class MenuItemPeer : public Peer {
 public:
  explicit MenuItemPeer(TMenuItem* item) : Peer(item), item_(item) {
    Quiet q;
    Build();
  }
  ~MenuItemPeer() override {
    Quiet q;
    if (submenu_) {
      gtk_widget_destroy(submenu_);
      g_object_unref(submenu_);
    }
    if (widget_) {
      g_signal_handlers_disconnect_by_data(widget_, this);
      Unplace();
      gtk_widget_destroy(widget_);
      g_object_unref(widget_);
    }
  }

  // The menu the sub-items go into, made on the first one.
  GtkMenuShell* Submenu() {
    if (!submenu_) {
      submenu_ = Held(gtk_menu_new());
      SetDirection(submenu_, DirectionOf(item_));
      if (kind_ != Kind::Separator) gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), submenu_);
    }
    return GTK_MENU_SHELL(submenu_);
  }
  // Lets go of the sub-menu once its last item is gone, so the item can be clicked again.
  void SubItemLeft() {
    if (!submenu_) return;
    GList* left = gtk_container_get_children(GTK_CONTAINER(submenu_));
    g_list_free(left);
    if (left) return;
    if (kind_ != Kind::Separator) gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), nullptr);
    g_object_unref(submenu_);
    submenu_ = nullptr;
  }

 protected:
  void Push(TWidgetChange change) override {
    switch (change) {
      case TWidgetChange::Caption:
      case TWidgetChange::Checked:
        if (KindNow() != kind_) {
          Unplace();
          Build();
        } else {
          PushCaption();
        }
        break;
      case TWidgetChange::Hint:
        PushHint();
        break;
      case TWidgetChange::Visible:
        gtk_widget_set_visible(widget_, item_->GetVisible());
        break;
      case TWidgetChange::Enabled:
        gtk_widget_set_sensitive(widget_, item_->GetEnabled());
        break;
      case TWidgetChange::Parent:
        Unplace();
        Place();
        break;
      case TWidgetChange::Direction:
        PushDirection();
        break;
      default:
        break;
    }
  }

 private:
  enum class Kind { Separator, Check, Plain };

  Kind KindNow() const {
    if (item_->GetCaption() == "-") return Kind::Separator;
    return item_->GetChecked() ? Kind::Check : Kind::Plain;
  }
  void Build() {
    if (widget_) {
      g_signal_handlers_disconnect_by_data(widget_, this);
      if (submenu_ && kind_ != Kind::Separator)
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), nullptr);
      gtk_widget_destroy(widget_);
      g_object_unref(widget_);
    }
    kind_ = KindNow();
    widget_ = Held(kind_ == Kind::Separator ? gtk_separator_menu_item_new()
                   : kind_ == Kind::Check   ? gtk_check_menu_item_new()
                                            : gtk_menu_item_new());
    if (!item_->GetName().empty()) gtk_widget_set_name(widget_, item_->GetName().c_str());
    if (kind_ != Kind::Separator) {
      gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget_), TRUE);
      if (submenu_) gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), submenu_);
      g_signal_connect(widget_, "activate", G_CALLBACK(&Guarded<&MenuItemPeer::OnActivate>::Call),
                       this);
    }
    caption_ = ShownText();
    hint_ = ShownText();
    PushCaption();
    PushHint();
    gtk_widget_set_visible(widget_, item_->GetVisible());
    gtk_widget_set_sensitive(widget_, item_->GetEnabled());
    PushDirection();
    Place();
  }
  void PushDirection() {
    SetDirection(widget_, DirectionOf(item_));
    if (submenu_) SetDirection(submenu_, DirectionOf(item_));
  }
  void PushCaption() {
    if (kind_ == Kind::Separator) return;
    if (kind_ == Kind::Check)
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget_), item_->GetChecked());
    if (caption_.Update(item_->GetCaption()))
      gtk_menu_item_set_label(GTK_MENU_ITEM(widget_),
                              ValidUtf8(MnemonicLabel(item_->GetCaption())).c_str());
  }
  void PushHint() {
    if (hint_.Update(item_->GetHint()))
      gtk_widget_set_tooltip_text(
          widget_, item_->GetHint().empty() ? nullptr : ValidUtf8(item_->GetHint()).c_str());
  }
  // The shell this item belongs in: its parent item's sub-menu, or the menu bar or popup menu
  // when it hangs at the top of a menu.
  GtkMenuShell* ShellNow() const {
    TMenuItem* parent = item_->GetParent();
    if (!parent) return nullptr;
    if (TMenu* menu = parent->GetMenu()) {
      auto* peer = dynamic_cast<MenuPeer*>(PeerOf(menu));
      return peer ? peer->Shell() : nullptr;
    }
    auto* peer = dynamic_cast<MenuItemPeer*>(PeerOf(parent));
    return peer ? peer->Submenu() : nullptr;
  }
  void Place() {
    GtkMenuShell* shell = ShellNow();
    if (!shell) return;
    // Siblings before this one that are shown already; later ones may not be bound yet.
    TMenuItem* parent = item_->GetParent();
    int index = 0;
    for (int i = 0; i < parent->IndexOf(item_); ++i)
      if (parent->Items(i)->GetPeer()) ++index;
    gtk_menu_shell_insert(shell, widget_, index);
    placedUnder_ = parent;
  }
  void Unplace() {
    if (GtkWidget* shell = gtk_widget_get_parent(widget_))
      gtk_container_remove(GTK_CONTAINER(shell), widget_);
    TMenuItem* former = std::exchange(placedUnder_, nullptr);
    if (auto* peer = former ? dynamic_cast<MenuItemPeer*>(PeerOf(former)) : nullptr)
      peer->SubItemLeft();
  }
  static void OnActivate(GtkMenuItem* widget, MenuItemPeer* self) {
    // An item with a sub-menu is activated to open it; only a leaf is a choice.
    if (quiet || gtk_menu_item_get_submenu(widget)) return;
    // GTK has toggled a check item already; the mark is Checked's, which a click leaves alone.
    if (GTK_IS_CHECK_MENU_ITEM(widget)) {
      Quiet q;
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), self->item_->GetChecked());
    }
    self->item_->Click();  // last: it may destroy the item and this peer
  }

  TMenuItem* item_;
  Kind kind_ = Kind::Plain;
  GtkWidget* widget_ = nullptr;
  GtkWidget* submenu_ = nullptr;
  TMenuItem* placedUnder_ = nullptr;
  ShownText caption_;
  ShownText hint_;
};

template <class P, class... Args>
std::unique_ptr<TWidgetPeer> Started(Args&&... args) {
  auto peer = std::make_unique<P>(std::forward<Args>(args)...);
  peer->Start();
  return peer;
}

std::unique_ptr<TWidgetPeer> ControlPeerFor(TControl* control) {
  if (auto* form = dynamic_cast<TCustomForm*>(control)) return std::make_unique<FormPeer>(form);
  if (!control->GetParent()) return nullptr;
  if (auto* memo = dynamic_cast<TCustomMemo*>(control)) return Started<MemoPeer>(memo);
  if (auto* edit = dynamic_cast<TCustomEdit*>(control)) return Started<EditPeer>(edit);
  if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) return Started<ComboPeer>(combo);
  if (auto* list = dynamic_cast<TCustomListBox*>(control)) return Started<ListBoxPeer>(list);
  if (dynamic_cast<TCustomCheckBox*>(control))
    return Started<ButtonPeer>(control, gtk_check_button_new());
  if (dynamic_cast<TCustomButton*>(control)) return Started<ButtonPeer>(control, gtk_button_new());
  if (dynamic_cast<TCustomLabel*>(control)) return Started<LabelPeer>(control);
  if (dynamic_cast<TCustomGroupBox*>(control)) return Started<ContainerPeer>(control, true, true);
  if (dynamic_cast<TCustomPanel*>(control)) return Started<ContainerPeer>(control, true, false);
  if (dynamic_cast<TWinControl*>(control)) return Started<ContainerPeer>(control, false, false);
  return Started<LabelPeer>(control);
}

// ---------------------------------------------------------------------------------------------
// Main loop

class GSourceHandle : public TLoopSource {
 public:
  explicit GSourceHandle(std::function<void()> call) : call_(std::move(call)) {}
  ~GSourceHandle() override {
    if (id_) g_source_remove(id_);
  }
  static gboolean Repeat(gpointer self) {
    static_cast<GSourceHandle*>(self)->call_();
    return G_SOURCE_CONTINUE;
  }
  static gboolean Once(gpointer self) {
    auto* handle = static_cast<GSourceHandle*>(self);
    handle->id_ = 0;  // gone once this returns
    std::function<void()> call = handle->call_;
    call();
    return G_SOURCE_REMOVE;
  }
  guint id_ = 0;

 private:
  std::function<void()> call_;
};

// The look the tools measure texts in (vcl/Look.h): its font and, for each kind of control,
// the border and padding that leave its text the room the overflow check gives it.
std::string Px(int pixels) {
  return std::to_string(pixels) + "px";
}

std::string LookCss() {
  using namespace lexora::look;
  const std::string border = "border-width: " + Px(kBorderWidth) + ";";
  const std::string box = Px(kCheckBoxSize - 2 * kBorderWidth);
  const std::string rules[] = {
      "* { font-family: \"" + std::string(kFontFamily) + "\"; font-size: " + Px(kFontPixels) +
          "; }",
      "entry, button { min-height: 0; min-width: 0; " + border + " }",
      "entry { padding: 0 " + Px(kEditInset - kBorderWidth) + "; }",
      "button { padding: " + Px(kButtonInset - kBorderWidth) + "; }",
      // The drop-down button's own border stands for the entry's right one.
      "combobox entry { border-right-width: 0; }",
      "combobox button { padding: 0; }",
      "checkbutton { padding: 0; }",
      "checkbutton check { min-width: " + box + "; min-height: " + box + "; " + border +
          " padding: 0; margin: 0 " + Px(kCheckGap) + " 0 0; }",
      // Right to left, the check mark stands at the right and the drop-down button at the left.
      "checkbutton check:dir(rtl) { margin: 0 0 0 " + Px(kCheckGap) + "; }",
      "combobox entry:dir(rtl) { border-right-width: " + Px(kBorderWidth) +
          "; border-left-width: 0; }",
      "scrolledwindow.frame, frame > border { " + border + " }",
      "frame > label { margin: 0 " + Px(kGroupCaptionInset) + "; }",
      "list { padding: " + Px(kListTop - kBorderWidth) + " 0 0 0; }",
      "list row { min-height: " + Px(kListItemHeight) + "; padding: 0 " +
          Px(kListInset - kBorderWidth) + "; }",
      "menubar { min-height: " + Px(kMenuBarHeight) + "; padding: 0; }",
      "menubar > menuitem { min-height: 0; padding: 0 " + Px(kMenuItemPadding) + "; }",
  };
  std::string css;
  for (const std::string& rule : rules) css += rule + "\n";
  return css;
}

// Unhinted glyphs and metrics, as the tools measure texts; set on every widget, GTK's own inner
// ones too, as it comes into a window, since a widget's font options are not inherited and
// the screen's follow the desktop's settings.
gboolean SetUnhinted(GSignalInvocationHint*, guint, const GValue* params, gpointer options) {
  gtk_widget_set_font_options(GTK_WIDGET(g_value_get_object(&params[0])),
                              static_cast<const cairo_font_options_t*>(options));
  return TRUE;
}

void UseUnhintedText() {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  // Kept for the process's life, as the hook is.
  g_signal_add_emission_hook(g_signal_lookup("hierarchy-changed", GTK_TYPE_WIDGET), 0, &SetUnhinted,
                             options, nullptr);
}

void UseTheLook() {
  UseUnhintedText();
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rules = LookCss();
  gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

class GtkBackend : public TWidgetBackend {
 public:
  GtkBackend() { UseTheLook(); }

  std::unique_ptr<TWidgetPeer> CreatePeer(TComponent* component) override {
    if (auto* control = dynamic_cast<TControl*>(component)) return ControlPeerFor(control);
    if (auto* menu = dynamic_cast<TMenu*>(component)) return std::make_unique<MenuPeer>(menu);
    auto* item = dynamic_cast<TMenuItem*>(component);
    if (item && !item->GetMenu()) return std::make_unique<MenuItemPeer>(item);
    return nullptr;
  }
  void RunLoop() override { gtk_main(); }
  void QuitLoop() override {
    if (gtk_main_level() > 0) gtk_main_quit();
  }
  void ProcessMessages() override {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  std::unique_ptr<TLoopSource> WatchDescriptor(int descriptor,
                                               std::function<void()> ready) override {
    auto handle = std::make_unique<GSourceHandle>(std::move(ready));
    handle->id_ = g_unix_fd_add(
        descriptor, G_IO_IN,
        [](gint, GIOCondition, gpointer self) {
          return Guarded<&GSourceHandle::Repeat, G_SOURCE_CONTINUE>::Call(self);
        },
        handle.get());
    return handle;
  }
  std::unique_ptr<TLoopSource> StartTimer(int milliseconds, std::function<void()> fire) override {
    auto handle = std::make_unique<GSourceHandle>(std::move(fire));
    handle->id_ = g_timeout_add(static_cast<guint>(std::max(milliseconds, 0)),
                                &Guarded<&GSourceHandle::Once>::Call, handle.get());
    return handle;
  }
};

}  // namespace
}  // namespace lexora::gtk

extern "C" __attribute__((visibility("default"))) TWidgetBackend* LexoraCreateWidgetBackend(
    int* argc, char*** argv, AnsiString* error) {
  if (!gtk_init_check(argc, argv)) {
    const char* display = g_getenv("DISPLAY");
    *error = display && *display ? AnsiString("cannot open the display ") + display
                                 : AnsiString("no display (DISPLAY is not set)");
    return nullptr;
  }
  return new lexora::gtk::GtkBackend();
}
