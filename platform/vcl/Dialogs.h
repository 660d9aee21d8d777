// File dialogs. The platform draws no windows: running a dialog asks the process's dialog
// handler, which a host installs (a form designer answering from a script, a terminal prompt,
// a test). Without a handler every dialog is cancelled.
#pragma once

#include <functional>
#include <optional>

#include "vcl/Classes.h"

enum class TDialogKind { Open, Save };

// What a running dialog asks its handler.
struct TDialogRequest {
  TDialogKind Kind = TDialogKind::Open;
  AnsiString Filter;      // "Description|*.ext" pairs, joined by "|"
  AnsiString DefaultExt;  // without the dot
  AnsiString FileName;    // the name the dialog starts with
};

// Answers a dialog with the chosen path, or with nothing when the person cancels.
using TDialogHandler = std::function<std::optional<AnsiString>(const TDialogRequest&)>;

// Installs the process's dialog handler (an empty one cancels every dialog) and returns the one
// it replaces.
TDialogHandler SetDialogHandler(TDialogHandler handler);

// Asks for a file to open; TSaveDialog, which asks for a file to write, shares its state.
class TOpenDialog : public TComponent {
  LEXORA_CLASS(TOpenDialog)
 public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

  const AnsiString& GetFilter() const { return filter_; }
  void SetFilter(const AnsiString& filter) { filter_ = filter; }
  const AnsiString& GetDefaultExt() const { return defaultExt_; }
  // The extension added to a chosen name without one, e.g. "lng" (a leading dot is ignored).
  void SetDefaultExt(const AnsiString& ext);
  const AnsiString& GetFileName() const { return fileName_; }
  void SetFileName(const AnsiString& fileName) { fileName_ = fileName; }

  // Runs the dialog through the dialog handler. When a path is chosen, FileName becomes it, with
  // "." and DefaultExt added when its last path segment has no "." and DefaultExt is not empty,
  // and the result is true. Cancelled (or no handler): false, FileName unchanged. Whatever the
  // handler raises passes through. An empty chosen path counts as cancelled.
  bool Execute();

 protected:
  virtual TDialogKind Kind() const { return TDialogKind::Open; }

 private:
  AnsiString filter_;
  AnsiString defaultExt_;
  AnsiString fileName_;
};

class TSaveDialog : public TOpenDialog {
  LEXORA_CLASS(TSaveDialog)
 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

 protected:
  TDialogKind Kind() const override { return TDialogKind::Save; }
};
