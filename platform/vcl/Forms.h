// Forms, frames, data modules and the application object that owns an application's forms.
#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "vcl/Controls.h"

// A form: with a widget backend, a top-level window that opens on Show.
class TCustomForm : public TScrollingWinControl {
  LEXORA_CLASS(TCustomForm)
 public:
  explicit TCustomForm(TComponent* owner) : TScrollingWinControl(owner) {}

  // Opens the form's window: binds the form and everything on it to peers, when a backend is
  // installed, and shows it. Headless, it only marks the form as shown.
  void Show();
  // Takes the window off the screen; the form and its peers stay.
  void Hide();
  // Whether Show was called since the last Hide, and Visible is set.
  bool GetShowing() const { return shown_ && GetVisible(); }
  // The window's client area, inside its frame (vcl/Look.h).
  int GetClientWidth() const override;
  // Closes the form as its window's close button does: hides it, and when it is the
  // application's main form, ends Application->Run().
  void Close();

 private:
  bool shown_ = false;
};

class TForm : public TCustomForm {
  LEXORA_CLASS(TForm)
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// A frame: a reusable group of controls placed on forms. The components inside a frame are
// owned by the frame.
class TCustomFrame : public TScrollingWinControl {
  LEXORA_CLASS(TCustomFrame)
 public:
  explicit TCustomFrame(TComponent* owner) : TScrollingWinControl(owner) {}
};

class TFrame : public TCustomFrame {
  LEXORA_CLASS(TFrame)
 public:
  explicit TFrame(TComponent* owner) : TCustomFrame(owner) {}
};

// A non-visual container of components, such as data-access fields.
class TDataModule : public TComponent {
  LEXORA_CLASS(TDataModule)
 public:
  explicit TDataModule(TComponent* owner) : TComponent(owner) {}
};

// The application object: owns the application's forms and other top-level components in
// creation order.
//
// An exception that an event handler lets out while a window's event dispatch runs it (a click,
// a typed text, a chosen item, a menu choice, a timer, a watched folder: whatever the backend's
// main loop calls) cannot pass on to the toolkit, which is no C++; the dispatch gives it to
// HandleException, and the main loop goes on with the next event. Everywhere else nothing is
// caught: a handler run by a call of the program's own (Click, SetChecked, CheckNow) lets its
// exception out to that caller, with or without a window.
class TApplication : public TComponent {
  LEXORA_CLASS(TApplication)
 public:
  // Gets the exception a window's event dispatch caught.
  using TExceptionHook = std::function<void(const std::exception& e)>;

  explicit TApplication(TComponent* owner) : TComponent(owner) {}

  // The running executable's full path, read once from the operating system.
  const AnsiString& GetExeName() const;
  // Overrides the executable path, for hosts that run on behalf of another program.
  void SetExeName(const AnsiString& path) { exeName_ = path; }
  // Creates a component of class `cls` owned by the application.
  TComponent* CreateForm(TClass cls);

  // The first form the application owns, or null.
  TCustomForm* GetMainForm() const;
  // Shows the main form and runs the widget backend's main loop until Terminate or the main
  // form's Close. Headless, it returns at once.
  void Run();
  // Ends Run() once the event being handled is done.
  void Terminate();
  // Handles every pending event of the backend, if one is installed.
  void ProcessMessages();

  // Reports an exception caught by a window's event dispatch: to the hook set by SetOnException
  // if there is one, else as "PROGRAM: MESSAGE" on a line of standard error, PROGRAM the
  // executable's file name and MESSAGE what() (an Exception's Message()); one that is no
  // std::exception reads "unknown exception". An exception the hook lets out is written on
  // standard error the same way; nothing leaves this call.
  void HandleException(std::exception_ptr caught) noexcept;
  // Sets the hook HandleException reports to; an empty one restores the line on standard error.
  void SetOnException(TExceptionHook hook) { onException_ = std::move(hook); }

 private:
  mutable AnsiString exeName_;
  TExceptionHook onException_;
};

// The process's application object; it exists from the platform library's load to the end of
// the process.
extern TApplication* Application;
