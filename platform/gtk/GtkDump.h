// A test hook of the GTK backend: with LEXORA_GTK_DUMP=FILE set, the signal SIGUSR1 makes the
// main loop write every top-level window's widget tree to FILE as JSON (written to FILE.tmp,
// then renamed, so a reader never sees half of it). Each widget gives its GTK type, its name
// (the component's), what it shows (title, label text, entry text, combo items, memo text,
// check state, tooltip, sensitivity, visibility) and, when it is on the screen, its place in
// root-window coordinates; menu items list their sub-menu under "submenu". The first dump is
// written unasked once the main loop runs.
#pragma once

namespace lexora::gtk {

// Installs the hook when the variable is set; does nothing otherwise.
void InstallDumpHook();

}  // namespace lexora::gtk
