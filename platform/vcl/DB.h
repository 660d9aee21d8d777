// Data-access fields: non-visual components whose display label names a column to the user.
#pragma once

#include "vcl/Classes.h"

class TField : public TComponent {
  LEXORA_CLASS(TField)
 public:
  explicit TField(TComponent* owner) : TComponent(owner) {}
  const AnsiString& GetDisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const AnsiString& v) { displayLabel_ = v; }
  const AnsiString& GetFieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& v) { fieldName_ = v; }

 private:
  AnsiString displayLabel_;
  AnsiString fieldName_;
};

class TStringField : public TField {
  LEXORA_CLASS(TStringField)
 public:
  explicit TStringField(TComponent* owner) : TField(owner) {}
};
