/* The end of a language switch in a real window, as bench/WindowSwitch.cpp and its GTK peer both
 * time it: the new texts are on the screen once the window's frame clock has run a frame (its
 * layout and its paint) after the change and the X server has drawn what it was sent.
 *
 * Running the main loop only while events are pending does not wait for that: the frame clock
 * paints at most once per frame interval (1/60 s), so a change made sooner after the last frame
 * than that finds no paint due, and such a loop returns with the layout alone done and the
 * paint left to whatever comes next. A small window's switch, faster than a frame, was then
 * timed without its paint while a large one's was timed with it. */
#ifndef LEXBENCH_GTK_WAIT_H
#define LEXBENCH_GTK_WAIT_H

#include <gtk/gtk.h>

static inline void note_painted(GdkFrameClock* clock, gpointer painted) {
  (void)clock;
  *(gboolean*)painted = TRUE;
}

/* Runs the main loop until `window` has laid out and painted a frame and the X server has
 * drawn it. A frame is asked for as well, so that a change that needs no paint ends too. */
static inline void until_painted(GtkWidget* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  gboolean painted = FALSE;
  gulong watch = g_signal_connect(clock, "after-paint", G_CALLBACK(note_painted), &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  while (!painted) gtk_main_iteration_do(TRUE);
  g_signal_handler_disconnect(clock, watch);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  gdk_display_sync(gtk_widget_get_display(window));
}

/* Untimed, before each switch: lets more than a frame interval pass since the last frame, so
 * that the switch's frame is due as soon as its changes are made and no timed wait is the
 * frame clock's pacing. */
static inline void until_frame_due(void) {
  g_usleep(25000);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

#endif
