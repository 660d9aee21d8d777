/*
 * Runs file dialogs through one replaceable, process-wide handler instead of drawing anything
 * here. Execute passes the handler the dialog's settings, stores the name it returns and completes
 * it with the default extension.
 */
#include "vcl/Dialogs.h"

#include <mutex>

LEXORA_DEFINE_CLASS(TOpenDialog, TComponent,
                    c.String("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt)
                        .String("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName)
                        .String("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter));
LEXORA_DEFINE_CLASS(TSaveDialog, TOpenDialog);

namespace {

struct HandlerSlot {
  std::mutex mutex;
  TDialogHandler handler;
};

HandlerSlot& Slot() {
  static HandlerSlot* slot = new HandlerSlot;  // lives until the process ends
  return *slot;
}

// Returns a copy, so Execute calls the handler with the mutex free and the handler may itself call
// SetDialogHandler.
TDialogHandler CurrentHandler() {
  HandlerSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  return slot.handler;
}

bool HasExtension(const AnsiString& path) {
  const size_t segment = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot in a folder name does not count: in "a.b/c" the dot is at 1, before the slash at 3.
  return dot != AnsiString::npos && (segment == AnsiString::npos || dot > segment);
}

}  // namespace

TDialogHandler SetDialogHandler(TDialogHandler handler) {
  HandlerSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  std::swap(slot.handler, handler);
  return handler;
}

void TOpenDialog::SetDefaultExt(const AnsiString& ext) {
  // Drops one leading dot, since Execute adds its own.
  defaultExt_ = (!ext.empty() && ext.front() == '.') ? ext.substr(1) : ext;
}

bool TOpenDialog::Execute() {
  TDialogHandler handler = CurrentHandler();
  if (!handler) return false;
  std::optional<AnsiString> chosen = handler({Kind(), filter_, defaultExt_, fileName_});
  // Without a choice the old file name stays.
  if (!chosen || chosen->empty()) return false;
  fileName_ = *chosen;
  if (!defaultExt_.empty() && !HasExtension(fileName_)) fileName_ += "." + defaultExt_;
  return true;
}
