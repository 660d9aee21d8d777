/*
 * Ties forms to the widget backend and to the application object that runs them. Running shows the
 * main form and enters the backend's loop; closing that form asks the loop to quit. An exception
 * handed to the application goes to its hook, or to standard error when there is no hook or the
 * hook throws.
 */
#include "vcl/Forms.h"

#include <iostream>

#include "vcl/Look.h"
#include "vcl/SysUtils.h"
#include "vcl/Widgets.h"

LEXORA_DEFINE_CLASS(TCustomForm, TScrollingWinControl);
LEXORA_DEFINE_CLASS(TForm, TCustomForm,
                    c.String("Caption", &TForm::GetCaption, &TForm::SetCaption)
                        .String("Hint", &TForm::GetHint, &TForm::SetHint));
LEXORA_DEFINE_CLASS(TCustomFrame, TScrollingWinControl);
LEXORA_DEFINE_CLASS(TFrame, TCustomFrame, c.String("Hint", &TFrame::GetHint, &TFrame::SetHint));
LEXORA_DEFINE_CLASS(TDataModule, TComponent);
LEXORA_DEFINE_CLASS(TApplication, TComponent);

TApplication* Application = new TApplication(nullptr);

const AnsiString& TApplication::GetExeName() const {
  // The path is looked up on first use and kept; an empty result would be looked up again.
  if (exeName_.empty()) exeName_ = ExecutablePath();
  return exeName_;
}

TComponent* TApplication::CreateForm(TClass cls) {
  return cls->CreateInstance(this);
}

void TCustomForm::Show() {
  shown_ = true;
  CreatePeers(this);
  PeerChanged(TWidgetChange::Visible);
}

int TCustomForm::GetClientWidth() const {
  return lexora::look::ClientWidth(GetWidth());
}

void TCustomForm::Hide() {
  if (!shown_) return;
  shown_ = false;
  PeerChanged(TWidgetChange::Visible);
}

void TCustomForm::Close() {
  Hide();
  // Any other form is just hidden: nothing here destroys it, so it can be shown again.
  if (Application->GetMainForm() == this) Application->Terminate();
}

// Searched anew on each call in component order: with a data module, form A and form B, A is the
// main form.
TCustomForm* TApplication::GetMainForm() const {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* form = dynamic_cast<TCustomForm*>(Components(i))) return form;
  return nullptr;
}

void TApplication::Run() {
  TWidgetBackend* backend = GetWidgetBackend();
  TCustomForm* main = GetMainForm();
  if (!backend || !main) return;
  main->Show();
  backend->RunLoop();
}

void TApplication::Terminate() {
  if (TWidgetBackend* backend = GetWidgetBackend()) backend->QuitLoop();
}

void TApplication::ProcessMessages() {
  if (TWidgetBackend* backend = GetWidgetBackend()) backend->ProcessMessages();
}

namespace {

// Calls `report` with the exception `caught` holds; one that is no std::exception as an
// Exception saying so.
void Report(std::exception_ptr caught, const TApplication::TExceptionHook& report) {
  // Rethrowing gives access to the held object. What `report` throws passes the sibling handlers
  // by and reaches the caller.
  try {
    std::rethrow_exception(caught);
  } catch (const std::exception& e) {
    report(e);
  } catch (...) {
    report(Exception("unknown exception"));
  }
}

void WriteOnStandardError(const TApplication& application, const std::exception& e) {
  AnsiString program;
  try {
    program = ExtractFileName(application.GetExeName()) + ": ";
  } catch (const std::exception&) {
    // The message still goes out, without the program's name.
  }
  std::cerr << program << e.what() << std::endl;
}

}  // namespace

void TApplication::HandleException(std::exception_ptr caught) noexcept {
  try {
    if (onException_) return Report(caught, onException_);
  } catch (...) {
    // The hook's own exception replaces the one it was given, so standard error shows the newer
    // one.
    caught = std::current_exception();
  }
  try {
    Report(caught, [this](const std::exception& e) { WriteOnStandardError(*this, e); });
  } catch (...) {
    // Standard error itself failed; there is nowhere left to report to.
  }
}
