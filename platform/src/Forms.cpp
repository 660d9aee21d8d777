#include "vcl/Forms.h"

#include "vcl/SysUtils.h"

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
  if (exeName_.empty()) exeName_ = ExecutablePath();
  return exeName_;
}

TComponent* TApplication::CreateForm(TClass cls) {
  return cls->CreateInstance(this);
}
