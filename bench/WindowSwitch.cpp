// The language switch in real windows against the same switch on headless forms, side by side
// in one run. A form of N controls (labels, buttons, check boxes, edits, a quarter each) and
// two language files giving each a different text; a switch is the activation of a generated
// language item, until the window has laid out and painted its new texts and the X server has
// drawn them (peers/gtk_wait.h, the peer's own wait), each begun once a frame is due.
// A re-apply reads the language already shown again. "push" is the activation alone: the
// platform's walk and the widgets told of their new texts, before GTK lays them out.
//
// Run under an X server: xvfb-run -a window_switch_bench [ROUNDS [KIND]], KIND making every
// control a label (0), a button (1), a check box (2) or an edit (3) for a breakdown.
//
// window_switch_bench samples CONTROLS REPS: the switch in a real window alone, as
// bench/compare.py times it beside bench/peers/gtk_setter.cpp, one "ns <elapsed> push <the
// activation alone>" per switch (the first switches to German, the next back to English, and so
// on).
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "QLexora.h"
#include "peers/gtk_wait.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/Widgets.h"

namespace {

using Clock = std::chrono::steady_clock;
int kindOnly =
    -1;  // all controls of one kind (0 label, 1 button, 2 check box, 3 edit), for a breakdown

struct Setup {
  TForm* form;
  TQLexora* lexora;
  TMenuItem* languages;
};

void WriteLanguage(const std::string& path, const char* name, const char* word, int controls) {
  std::ofstream out(path, std::ios::binary);
  out << "[Language]\nLanguage=" << name << "\n[Bench]\n";
  for (int i = 0; i < controls; ++i) {
    const char* key = i % 4 == 3 ? ".Text=" : ".Caption=";
    out << "C" << i << key << word << " " << i << "\n";
  }
}

Setup MakeForm(const std::string& folder, int controls) {
  auto* form = new TForm(Application);
  form->SetName("Bench");
  form->SetBounds(0, 0, 1000, 800);
  auto* menu = new TMainMenu(form);
  auto* languages = new TMenuItem(form);
  languages->SetName("LanguageMenu");
  languages->SetCaption("&Language");
  menu->GetItems()->Add(languages);
  for (int i = 0; i < controls; ++i) {
    TControl* c = nullptr;
    switch (kindOnly >= 0 ? kindOnly : i % 4) {
      case 0:
        c = new TLabel(form);
        break;
      case 1:
        c = new TButton(form);
        break;
      case 2:
        c = new TCheckBox(form);
        break;
      default:
        c = new TEdit(form);
        break;
    }
    c->SetName("C" + std::to_string(i));
    c->SetBounds((i % 8) * 120, (i / 8) * 3 % 760, 110, 22);
    c->SetParent(form);
  }
  auto* lexora = new TQLexora(form);
  lexora->SetMenuItem(languages);
  lexora->SetDirectory(folder);
  return {form, lexora, languages};
}

TMenuItem* Item(const Setup& s, const char* caption) {
  for (int i = 0; i < s.languages->Count(); ++i)
    if (s.languages->Items(i)->GetCaption() == caption) return s.languages->Items(i);
  return nullptr;
}

// Runs the main loop until nothing is pending.
void UntilIdle() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median nanoseconds of `rounds` runs of `step`, each followed by `settle` and preceded, untimed,
// by `prepare`.
double Time(
    int rounds, const std::function<void(int)>& step, const std::function<void()>& settle,
    const std::function<void()>& prepare = [] {}) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    prepare();
    const auto start = Clock::now();
    step(r);
    settle();
    times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  return Median(times);
}

GtkWidget* WindowOf(TForm* form) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w; w = w->next)
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), form->GetName().c_str()) == 0)
      found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

// The GTK menu item a generated language item shows as.
GtkWidget* NativeItem(GtkWidget* window, const char* label) {
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_MENU_ITEM(w) && g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(w)), label) == 0)
      found = w;
    if (GTK_IS_MENU_ITEM(w))
      if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) walk(sub);
    if (GTK_IS_CONTAINER(w)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* c = children; c; c = c->next) walk(GTK_WIDGET(c->data));
      g_list_free(children);
    }
  };
  walk(window);
  return found;
}

struct Figures {
  double switchNs, reapplyNs;
  double pushNs = 0;  // the activation alone, before the main loop lays out the changes
};

Figures Headless(const std::string& folder, int controls, int rounds) {
  Setup s = MakeForm(folder, controls);
  TMenuItem* items[] = {Item(s, "Deutsch"), Item(s, "English")};
  items[1]->Click();
  const double switching = Time(
      rounds, [&](int r) { items[r % 2]->Click(); }, [] {});
  const double reapply = Time(
      rounds, [&](int) { s.lexora->ReadLng(); }, [] {});
  delete s.form;
  return {switching, reapply};
}

// Shows the form and switches it to English through its language menu; `items` gets the
// native items of German and English.
GtkWidget* ShownInEnglish(const Setup& s, GtkWidget* items[2]) {
  s.form->Show();
  GtkWidget* window = WindowOf(s.form);
  until_painted(window);
  items[0] = NativeItem(window, "Deutsch");
  items[1] = NativeItem(window, "English");
  gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));
  until_painted(window);
  return window;
}

Figures Windowed(const std::string& folder, int controls, int rounds) {
  Setup s = MakeForm(folder, controls);
  GtkWidget* items[2];
  GtkWidget* window = ShownInEnglish(s, items);
  const auto painted = [&] { until_painted(window); };
  const double switching = Time(
      rounds, [&](int r) { gtk_menu_item_activate(GTK_MENU_ITEM(items[r % 2])); }, painted,
      until_frame_due);
  const double reapply = Time(
      rounds, [&](int) { s.lexora->ReadLng(); }, painted, until_frame_due);
  const double push = Time(
      rounds, [&](int r) { gtk_menu_item_activate(GTK_MENU_ITEM(items[r % 2])); }, [] {},
      [&] {
        painted();
        until_frame_due();
      });
  delete s.form;
  UntilIdle();
  return {switching, reapply, push};
}

// One window of `controls` controls; each switch printed as it is timed.
void Samples(int controls, int reps) {
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("lexora-window-samples-" + std::to_string(getpid())))
                                 .string() +
                             "/";
  std::filesystem::create_directories(folder);
  WriteLanguage(folder + "en.lng", "English", "Text", controls);
  WriteLanguage(folder + "de.lng", "Deutsch", "Wort", controls);
  Setup s = MakeForm(folder, controls);
  GtkWidget* items[2];
  GtkWidget* window = ShownInEnglish(s, items);
  for (int r = 0; r < reps; ++r) {
    until_frame_due();
    const auto start = Clock::now();
    gtk_menu_item_activate(GTK_MENU_ITEM(items[r % 2]));
    const auto pushed = Clock::now();
    until_painted(window);
    const auto ns = [&](Clock::time_point end) {
      return static_cast<long long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    };
    std::printf("ns %lld push %lld\n", ns(Clock::now()), ns(pushed));
  }
  std::fflush(stdout);
  delete s.form;
  UntilIdle();
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const bool samples = argc > 3 && std::string(argv[1]) == "samples";
  const int rounds = samples ? 0 : argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  if (!samples && argc > 2) kindOnly = std::atoi(argv[2]);
  try {
    LoadWidgetBackend("Gtk", &argc, &argv);
  } catch (const Exception& e) {
    std::fprintf(stderr, "window_switch_bench: %s\n", e.what());
    return 2;
  }
  if (samples) {
    Samples(std::atoi(argv[2]), std::atoi(argv[3]));
    SetWidgetBackend(nullptr);
    return 0;
  }
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("lexora-window-bench-" + std::to_string(getpid())))
          .string() +
      "/";
  std::printf("%8s %16s %16s %8s %14s %18s %18s %8s\n", "controls", "headless ns/ctl",
              "window ns/ctl", "ratio", "push ns/ctl", "headless reapply", "window reapply",
              "ratio");
  std::vector<Figures> window;
  for (int controls : {200, 2000}) {
    std::filesystem::create_directories(folder);
    WriteLanguage(folder + "en.lng", "English", "Text", controls);
    WriteLanguage(folder + "de.lng", "Deutsch", "Wort", controls);
    const Figures h = Headless(folder, controls, rounds);
    const Figures w = Windowed(folder, controls, rounds);
    window.push_back(w);
    std::printf("%8d %16.0f %16.0f %7.1fx %14.0f %15.0f ns %15.0f ns %7.2fx\n", controls,
                h.switchNs / controls, w.switchNs / controls, w.switchNs / h.switchNs,
                w.pushNs / controls, h.reapplyNs, w.reapplyNs, w.reapplyNs / h.reapplyNs);
    std::filesystem::remove_all(folder);
  }
  std::printf("window switch, cost per control 2000 / 200: %.2fx\n",
              (window[1].switchNs / 2000) / (window[0].switchNs / 200));
  SetWidgetBackend(nullptr);
  return 0;
}
