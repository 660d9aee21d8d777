// The end point of a start-up, the same for every program that loads it: a GTK module
// (GTK_MODULES=/path/to/liblexora_startup_probe.so), built for the benchmarks only and never
// installed. When the first top-level window has finished its first draw, it prints
//
//   shown <CLOCK_MONOTONIC nanoseconds>
//   title <the window's title>
//
// on standard output and ends the process at once (_exit), so that nothing after the first
// frame is counted and no program saves anything on its way out. The time is on the clock the
// harness reads right before it starts the program.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Connected last on the window's "draw": every child has been drawn into the frame by then.
gboolean AfterFirstDraw(GtkWidget* window, cairo_t*, gpointer) {
  const long long shown = MonotonicNs();
  const char* title = gtk_window_get_title(GTK_WINDOW(window));
  std::printf("shown %lld\ntitle %s\n", shown, title ? title : "");
  std::fflush(stdout);
  _exit(0);
}

// Watches every widget realized; the first top-level window gets the draw handler.
gboolean OnRealize(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(widget) || gtk_widget_get_parent(widget) ||
      gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL)
    return TRUE;
  g_signal_connect_after(widget, "draw", G_CALLBACK(AfterFirstDraw), nullptr);
  return FALSE;  // one window is enough: the hook goes
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void gtk_module_init(gint*, gchar***) {
  g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once the class does
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, &OnRealize, nullptr,
                             nullptr);
}
