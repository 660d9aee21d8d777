#!/usr/bin/env python3
"""The Notes example in a real window: a person's pointer clicks (xdotool) choose languages
from its menus, and the texts are read back from the GTK widgets themselves (the backend's
widget dump of the GTK module WidgetDump.cpp, which the program loads through GTK_MODULES),
never from the program's own objects.

Run under an X server (xvfb-run):
  notes_window_test.py NOTES_EXAMPLE EXAMPLE_DIR DUMP_MODULE LEXORA [SHOTS_DIR]
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

NOTES = None
EXAMPLE = None
DUMP_MODULE = None
LEXORA = None
SHOTS = None
TIMEOUT = 10.0


def read_language_file(path):
    """The keys of a language file as {section: {key: value}}, values as written."""
    sections, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith("["):
                current = sections.setdefault(line.strip()[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current.setdefault(key.strip(), value)
    return sections


def read_language_chain(folder, name):
    """The texts a language file shows with its fallbacks ("Fallback=" in [Language]), as
    {section: {key: value}}: the file's own non-empty values, else the nearest fallback's."""
    merged, seen = {}, set()
    while name and name not in seen and os.path.exists(os.path.join(folder, name)):
        seen.add(name)
        texts = read_language_file(os.path.join(folder, name))
        for section, keys in texts.items():
            known = merged.setdefault(section, {})
            for key, value in keys.items():
                if key not in known or (value and not known[key]):
                    known[key] = value
        name = texts.get("Language", {}).get("Fallback")
    return merged


def comma_items(text):
    """Comma text as the platform decodes it (quotes, doubled quotes, blanks separate)."""
    items, i = [], 0
    while i <= len(text):
        if i < len(text) and text[i] == '"':
            j, item = i + 1, ""
            while j < len(text):
                if text[j] == '"':
                    if j + 1 < len(text) and text[j + 1] == '"':
                        item += '"'
                        j += 2
                        continue
                    break
                item += text[j]
                j += 1
            items.append(item)
            i = j + 1
        else:
            j = i
            while j < len(text) and text[j] not in ", ":
                j += 1
            items.append(text[i:j])
            i = j
        if i < len(text) and text[i] in ", ":
            i += 1
        else:
            break
    return items


def shown(caption):
    """A caption as the window shows it: the mnemonic marks gone."""
    out, i = "", 0
    while i < len(caption):
        if caption[i] == "&" and i + 1 < len(caption):
            out += caption[i + 1]
            i += 2
        else:
            out += caption[i]
            i += 1
    return out


def walk(widget):
    yield widget
    if "submenu" in widget:
        yield from walk(widget["submenu"])
    for child in widget.get("children", []):
        yield from walk(child)


def wait_for(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.03)


class Notes:
    """One run of the example in a window, with its own settings folder."""

    def __init__(self, folder, config, *options, locale="C.UTF-8"):
        self.dump_path = os.path.join(config, "dump.json")
        self.stderr_path = os.path.join(config, "stderr-%d.txt" % time.monotonic_ns())
        # The first start picks the language of the locale settings: the C locale keeps the
        # stored one.
        env = dict(os.environ, GTK_MODULES=DUMP_MODULE, LEXORA_GTK_DUMP=self.dump_path,
                   XDG_CONFIG_HOME=config, GTK_A11Y="none", NO_AT_BRIDGE="1", LANG=locale)
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        if os.path.exists(self.dump_path):
            os.unlink(self.dump_path)
        self.stderr = open(self.stderr_path, "w+")
        folders = [folder] if folder else []
        self.process = subprocess.Popen([NOTES, *options, *folders], env=env, cwd=config,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        # The first dump is written by the program itself once its main loop runs; until then
        # the signal that asks for one would end it.
        wait_for(lambda: os.path.exists(self.dump_path) or self.process.poll() is not None,
                 "the program to start")
        wait_for(lambda: self.window(name="MainForm"), "the main window")

    def dump(self):
        """The widget trees of every top-level window, as they are now."""
        if self.process.poll() is not None:
            raise AssertionError("the program ended: " + self.errors())
        try:
            os.unlink(self.dump_path)
        except FileNotFoundError:
            pass
        self.process.send_signal(signal.SIGUSR1)
        wait_for(lambda: os.path.exists(self.dump_path), "a widget dump")
        with open(self.dump_path, encoding="utf-8") as f:
            return json.load(f)

    def window(self, title=None, name=None):
        """The shown top-level window with that title or name, or None."""
        for w in self.dump():
            if w["visible"] and w["type"] == "GtkWindow" and "x" in w:
                if (title is None or w.get("title") == title) and (name is None or w["name"] == name):
                    return w
        return None

    def wait_window(self, what, **match):
        return wait_for(lambda: self.window(**match), what)

    def click(self, widget, button=1):
        x = widget["x"] + widget["w"] // 2
        y = widget["y"] + widget["h"] // 2
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)],
                       check=True)

    def open_menu_item(self, menu_label, item_label):
        """Clicks the menu bar item, then the item of its opened menu, by what they show."""
        main = self.wait_window("the main window", name="MainForm")
        bar_item = menu_item_labelled(main, menu_label)
        assert bar_item is not None, "no menu %r in %s" % (menu_label, menu_labels(main))
        self.click(bar_item)

        def opened_item():
            for w in self.dump():
                if w["visible"] and w["name"] != "MainForm":
                    item = menu_item_labelled(w, item_label)
                    if item is not None and "x" in item:
                        return item
            return None

        self.click(wait_for(opened_item, "the opened menu item " + item_label))

    def errors(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def close(self, timeout=TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.stderr.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


def menu_item_labelled(window, label):
    for w in walk(window):
        if w["type"].endswith("MenuItem"):
            for child in w.get("children", []):
                if child.get("text") == label:
                    return w
    return None


def menu_labels(window):
    return [c.get("text") for w in walk(window) if w["type"].endswith("MenuItem")
            for c in w.get("children", []) if "text" in c]


def marked_languages(window):
    """The labels of the language menu's items that show a check mark."""
    menu = next(w for w in walk(window) if w["name"] == "LanguageMenu")
    return [text_of(w) for w in walk(menu.get("submenu", {}))
            if w.get("type") == "GtkCheckMenuItem" and w["active"]]


def named(window, name):
    for w in walk(window):
        if w["name"] == name:
            return w
    raise AssertionError("no widget named %s" % name)


def text_of(widget):
    """What a control shows: its own text, or that of the label inside it."""
    if "text" in widget and widget["type"] != "GtkComboBoxText":
        return widget["text"]
    for w in walk(widget):
        if w is not widget and "text" in w:
            return w["text"]
    return None


def shown_texts_of(window):
    """Every text a window's widgets show, by the path of names that leads to each widget:
    titles, labels, entries, tooltips, list and combo items, frame labels and mnemonics."""
    found = {}

    def visit(widget, path):
        path = path + "/" + widget["name"] + ":" + widget["type"]
        for key in ("title", "text", "tooltip", "items", "frame_label", "mnemonic"):
            if key in widget:
                found.setdefault(path + "." + key, []).append(widget[key])
        if "submenu" in widget:
            visit(widget["submenu"], path)
        for child in widget.get("children", []):
            visit(child, path)

    visit(window, "")
    return found


def screenshot(window, path):
    subprocess.run(["import", "-window", "root", "-crop",
                    "%dx%d+%d+%d" % (window["w"], window["h"], window["x"], window["y"]),
                    "+repage", path],
                   check=True)


def pixels_differing(a, b, box):
    """How many pixels of the region `box` (x, y, w, h, relative to the shots) differ."""
    x, y, w, h = box
    crop = "%dx%d+%d+%d" % (w, h, x, y)
    result = subprocess.run(["compare", "-metric", "AE", "(", a, "-crop", crop, ")",
                             "(", b, "-crop", crop, ")", "null:"],
                            capture_output=True, text=True)
    return int(float(result.stderr.split()[0]))


# The example's forms, each opened from the main form's File menu by the item of that key.
FORMS = {"MainForm": None, "OptionsForm": "FileOptions", "AboutForm": "FileAbout"}

# A form's Width and Height are its outer size; the window manager draws the frame and the
# caption bar around its client area (vcl/Look.h).
FRAME, CAPTION_BAR, MENU_BAR = 4, 22, 20
# A group box's caption keeps this margin on either side, within the label's allocation.
GROUP_CAPTION_INSET = 10


def stored_values(path, keys):
    """{component name: the values of `keys`} of every control of a stored form file."""
    values, open_objects = {}, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words[:1] in (["object"], ["inline"]):
                open_objects.append({"name": words[1].rstrip(":")})
            elif words == ["end"]:
                closed = open_objects.pop()
                if all(key in closed for key in keys):
                    values[closed["name"]] = tuple(closed[key] for key in keys)
            elif len(words) == 3 and words[0] in keys and words[1] == "=":
                open_objects[-1][words[0]] = int(words[2])
    return values


def stored_bounds(path):
    """{component name: (Width, Height)} of every control of a stored form file."""
    return stored_values(path, ("Width", "Height"))


def places_in_clients(window, names):
    """{name: (x, w, client width)} of each control of `names` the window shows: its left edge
    within the client area (GtkFixed) it is placed in, its width and that area's width."""
    found = {}

    def visit(widget, client):
        if widget["name"] in names and client is not None and "x" in widget:
            found[widget["name"]] = (widget["x"] - client["x"], widget["w"], client["w"])
        if widget["type"] == "GtkFixed":
            client = widget
        for child in widget.get("children", []):
            visit(child, client)

    visit(window, None)
    return found


def screen_places(window):
    """{name: (x, y, w, h, right to left)} of every named widget the window shows."""
    return {w["name"]: (w["x"], w["y"], w["w"], w["h"], w["rtl"]) for w in walk(window)
            if "x" in w and not w["name"].startswith("Gtk")}


def children_of_type(widget, gtk_type):
    return [c for c in widget.get("children", []) if c["type"] == gtk_type]


def shown_texts(window, sections):
    """{(section, component, item): (needed, room, cut)} of every text the window's controls
    show, in pixels of the widgets' own layouts: a label's text against its allocation (cut with
    an ellipsis), an entry's against its text area, a combo box's items against the entry they
    show in once chosen, a list box's items against their rows, a memo's wrapped lines (their
    height) against its view. item is -1 for a whole text; `sections` names the frames, whose
    controls are theirs."""
    texts = {}

    def label_text(key, label, margin=0):
        texts[key] = (label["text_w"], label["w"] - 2 * margin, label["ellipsized"])

    def measured(key, needed, room):
        texts[key] = (needed, room, needed > room)

    def visit(widget, section, control):
        name = widget["name"]
        if name in sections:
            section = name
        if not name.startswith("Gtk"):
            control = name
        key = (section, name, -1)
        kind = widget["type"]
        if kind == "GtkEventBox" and children_of_type(widget, "GtkLabel"):
            label_text(key, children_of_type(widget, "GtkLabel")[0])
        elif kind in ("GtkButton", "GtkCheckButton"):
            label_text(key, children_of_type(widget, "GtkLabel")[0])
        elif kind == "GtkEntry" and not name.startswith("Gtk"):
            measured(key, widget["text_w"], widget["area_w"])
        elif kind == "GtkComboBoxText":
            entry = next(w for w in walk(widget) if w["type"] == "GtkEntry")
            measured(key, entry["text_w"], entry["area_w"])
            for i, width in enumerate(widget["item_w"]):
                measured((section, name, i), width, entry["area_w"])
        elif kind == "GtkScrolledWindow":
            view = [w for w in walk(widget) if w["type"] == "GtkTextView"]
            if view:
                measured(key, view[0]["text_h"], view[0]["room_h"])
            rows = [w for w in walk(widget) if w["type"] == "GtkListBoxRow"]
            for i, row in enumerate(rows):
                label_text((section, name, i), children_of_type(row, "GtkLabel")[0])
        elif kind == "GtkFrame":
            for label in children_of_type(widget, "GtkLabel"):
                if label["visible"]:
                    label_text((section, control, -1), label, GROUP_CAPTION_INSET)
        for child in widget.get("children", []):
            visit(child, section, control)

    visit(window, window["name"], window["name"])
    return texts


def reported_overflows(lexora, translation, base, forms):
    """{(section, component, item): (needed, room)} of the overflows check --forms reports,
    without the forms' own captions, which the window manager draws."""
    result = subprocess.run([lexora, "check", translation, "--base", base, "--json",
                             "--forms", forms], capture_output=True, text=True)
    assert result.returncode in (0, 1), result.stderr
    found = {}
    for finding in json.loads(result.stdout)["findings"]:
        component = finding["key"].split(".")[0]
        if finding["kind"] != "overflow" or component in FORMS:
            continue
        message = finding["message"]
        item = re.match(r"(?:(?:untranslated|inherited): )?item (\d+) ", message)
        needed = int(re.search(r" is (\d+) px (?:wide|high)", message).group(1))
        room = int(re.search(r"has room for (\d+)", message).group(1))
        found[(finding["section"], component, int(item.group(1)) - 1 if item else -1)] = \
            (needed, room)
    return found


class NotesInAWindow(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lexora-window-")
        self.folder = os.path.join(self.tmp, "notes")
        shutil.copytree(os.path.join(EXAMPLE, "forms"), os.path.join(self.folder, "forms"))
        shutil.copytree(os.path.join(EXAMPLE, "lang"), os.path.join(self.folder, "lang"))
        self.config = os.path.join(self.tmp, "config")
        os.makedirs(self.config)
        self.german = read_language_file(os.path.join(self.folder, "lang", "german.lng"))
        self.english = read_language_file(os.path.join(self.folder, "lang", "english.lng"))
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, *options, locale="C.UTF-8"):
        run = Notes(self.folder, self.config, *options, locale=locale)
        self.runs.append(run)
        return run

    def assert_main_form_in(self, window, texts):
        main = texts["MainForm"]
        frame = texts["AuthorFrame"]
        self.assertEqual(window["title"], main["MainForm.Caption"])
        for name in ["TitleLabel", "SaveButton", "CancelButton"]:
            self.assertEqual(text_of(named(window, name)), shown(main[name + ".Caption"]), name)
        self.assertEqual(text_of(named(window, "NameLabel")), shown(frame["NameLabel.Caption"]))
        self.assertEqual(text_of(named(window, "SignedCheck")),
                         shown(frame["SignedCheck.Caption"]))
        self.assertEqual(named(window, "TitleEdit")["text"], main["TitleEdit.Text"])
        for name in ["TitleEdit", "SaveButton", "CancelButton", "CategoryCombo", "BodyMemo"]:
            self.assertEqual(named(window, name).get("tooltip"), main[name + ".Hint"], name)
        self.assertEqual(named(window, "NameEdit").get("tooltip"), frame["NameEdit.Hint"])
        self.assertEqual(named(window, "CategoryCombo")["items"],
                         comma_items(main["CategoryCombo.Items"]))
        memo = next(w for w in walk(named(window, "BodyMemo")) if w["type"] == "GtkTextView")
        self.assertEqual(memo["text"], "\n".join(comma_items(main["BodyMemo.Lines"])))
        tags = [w["text"] for w in walk(named(window, "TagList")) if w["type"] == "GtkLabel"]
        self.assertEqual(tags, comma_items(main["TagList.Items"]))
        labels = menu_labels(window)
        for key in ["FileMenu", "FileNew", "FileOptions", "FileAbout", "FileExit",
                    "LanguageMenu"]:
            self.assertIn(shown(main[key + ".Caption"]), labels, key)

    def test_choosing_deutsch_in_the_real_menu_switches_the_window(self):
        run = self.start()
        english = run.wait_window("the English window", title="Lexora Notes")
        self.assert_main_form_in(english, self.english)
        save = named(english, "SaveButton")
        self.assertEqual(next(w for w in walk(save) if w["type"] == "GtkLabel")["mnemonic"], "s")
        shots = SHOTS or self.tmp
        before = os.path.join(shots, "notes-window-english.png")
        screenshot(english, before)

        run.open_menu_item("Language", "Deutsch")
        german = run.wait_window("the German window", title=self.german["MainForm"]["MainForm.Caption"])
        self.assert_main_form_in(german, self.german)
        save = named(german, "SaveButton")
        self.assertEqual(next(w for w in walk(save) if w["type"] == "GtkLabel")["mnemonic"], "s")
        after = os.path.join(shots, "notes-window-german.png")
        screenshot(german, after)

        def box(widget):
            return (widget["x"] - german["x"], widget["y"] - german["y"], widget["w"], widget["h"])

        for name in ["SaveButton", "CancelButton", "TitleLabel"]:
            self.assertGreater(pixels_differing(before, after, box(named(german, name))), 0, name)
        arrow = next(w for w in walk(named(german, "CategoryCombo"))
                     if w["type"] == "GtkToggleButton")
        self.assertEqual(pixels_differing(before, after, box(arrow)), 0,
                         "the combo box's button shows no text and stays as it was")
        self.assertNotIn("Gtk-WARNING", run.errors())
        self.assertNotIn("Gtk-CRITICAL", run.errors())

    def test_the_status_line_and_the_language_mark_follow_every_switch(self):
        run = self.start()

        def shows(status, mark):
            def now():
                window = run.window(name="MainForm")
                if window and text_of(named(window, "StatusLabel")) == status and \
                        marked_languages(window) == mark:
                    return window
                return None
            return wait_for(now, "the status %r and the mark on %s" % (status, mark))

        shows("0 notes", ["English"])
        run.open_menu_item("Language", "Deutsch")
        shows("0 Notizen", ["Deutsch"])
        german = self.german["MainForm"]
        run.click(named(run.window(name="MainForm"), "SaveButton"))
        shows("1 Notiz", ["Deutsch"])
        # The language shown, chosen again: GTK's own toggle must not take the mark away.
        run.open_menu_item(shown(german["LanguageMenu.Caption"]), "Deutsch")
        time.sleep(0.2)  # nothing to wait for: the mark must stay as it is
        shows("1 Notiz", ["Deutsch"])
        run.open_menu_item(shown(german["LanguageMenu.Caption"]), "Русский")
        window = shows("1 заметка", ["Русский"])
        if SHOTS:
            screenshot(window, os.path.join(SHOTS, "notes-window-russian-status.png"))
        for bad in ["Gtk-WARNING", "Gtk-CRITICAL", "GLib-GObject"]:
            self.assertNotIn(bad, run.errors())

    def test_forms_opened_later_come_up_in_the_chosen_language_which_is_kept(self):
        run = self.start()
        run.wait_window("the main window", title="Lexora Notes")
        run.open_menu_item("Language", "Deutsch")
        main = self.german["MainForm"]
        run.wait_window("the German window", title=main["MainForm.Caption"])

        run.open_menu_item(shown(main["FileMenu.Caption"]), shown(main["FileOptions.Caption"]))
        options = self.german["OptionsForm"]
        window = run.wait_window("the options form", title=options["OptionsForm.Caption"])
        group = next(w for w in walk(named(window, "GeneralGroup")) if w["type"] == "GtkFrame")
        self.assertEqual(shown(options["GeneralGroup.Caption"]), group["frame_label"])
        self.assertEqual(text_of(named(window, "AutoSaveCheck")),
                         shown(options["AutoSaveCheck.Caption"]))
        self.assertEqual(named(window, "AutoSaveCheck").get("tooltip"),
                         options["AutoSaveCheck.Hint"])
        self.assertEqual(named(window, "FontCombo")["items"], comma_items(options["FontCombo.Items"]))
        self.assertEqual(text_of(named(window, "CloseButton")), shown(options["CloseButton.Caption"]))
        self.assertEqual(text_of(named(window, "NameLabel")),
                         shown(self.german["DefaultAuthorFrame"]["NameLabel.Caption"]))
        run.click(named(window, "CloseButton"))
        wait_for(lambda: run.window(title=options["OptionsForm.Caption"]) is None,
                 "the options form to close")

        run.open_menu_item(shown(main["FileMenu.Caption"]), shown(main["FileAbout.Caption"]))
        about = self.german["AboutForm"]
        window = run.wait_window("the about form", title=about["AboutForm.Caption"])
        self.assertEqual(text_of(named(window, "CloseAboutButton")),
                         shown(about["CloseAboutButton.Caption"]))

        # Choosing another language switches the open about form too.
        run.open_menu_item(shown(main["LanguageMenu.Caption"]), "English")
        run.wait_window("the English about form", title=self.english["AboutForm"]["AboutForm.Caption"])

        run.open_menu_item("Language", "Deutsch")
        run.wait_window("the German window again", title=main["MainForm.Caption"])
        run.open_menu_item(shown(main["FileMenu.Caption"]), shown(main["FileExit.Caption"]))
        self.assertEqual(run.close(), 0, run.errors())

        again = self.start()
        again.wait_window("the next start in German", title=main["MainForm.Caption"])

    def assert_mirrored(self, window, form):
        """Each control of `form` stands with its right edge as far from its client area's right
        edge as the stored form puts its left edge from the left, and reads right to left."""
        designed = stored_values(os.path.join(self.folder, "forms", form + ".form"),
                                 ("Left", "Width"))
        designed.pop(form)
        places = places_in_clients(window, designed)
        self.assertEqual(sorted(places), sorted(designed), form)
        for name, (left, width) in designed.items():
            x, w, client_width = places[name]
            self.assertEqual(w, width, name)
            self.assertEqual(x + w, client_width - left, name + " mirrored")
        for widget in walk(window):
            self.assertTrue(widget["rtl"], "%s (%s) left to right" % (widget["name"], widget["type"]))

    def test_arabic_mirrors_every_form_and_english_restores_every_place(self):
        arabic = read_language_file(os.path.join(self.folder, "lang", "arabic.lng"))
        main = arabic["MainForm"]
        run = self.start()
        english = run.wait_window("the English window", title="Lexora Notes")
        english_places = screen_places(english)
        self.assertFalse(any(rtl for *_, rtl in english_places.values()))
        if SHOTS:
            screenshot(english, os.path.join(SHOTS, "notes-window-english-before-arabic.png"))

        run.open_menu_item("Language", "العربية")
        window = run.wait_window("the Arabic window", title=main["MainForm.Caption"])
        self.assert_main_form_in(window, arabic)
        self.assert_mirrored(window, "MainForm")
        bar = next(w for w in walk(window) if w["type"] == "GtkMenuBar")
        items = [w for w in bar["children"] if w["type"].endswith("MenuItem")]
        self.assertEqual([next(c["text"] for c in w["children"] if "text" in c) for w in items],
                         [shown(main["FileMenu.Caption"]), shown(main["LanguageMenu.Caption"])])
        self.assertEqual(items[0]["x"] + items[0]["w"], bar["x"] + bar["w"], "first at the right")
        self.assertEqual(items[1]["x"] + items[1]["w"], items[0]["x"], "the next left of it")
        if SHOTS:
            screenshot(window, os.path.join(SHOTS, "notes-window-arabic.png"))

        # A form made after the switch comes up mirrored, its group box and frame inside too.
        run.open_menu_item(shown(main["FileMenu.Caption"]), shown(main["FileOptions.Caption"]))
        options = run.wait_window("the Arabic options form",
                                  title=arabic["OptionsForm"]["OptionsForm.Caption"])
        self.assert_mirrored(options, "OptionsForm")
        if SHOTS:
            screenshot(options, os.path.join(SHOTS, "notes-options-arabic.png"))
        run.click(named(options, "CloseButton"))
        wait_for(lambda: run.window(name="OptionsForm") is None, "the options form to close")

        run.open_menu_item(shown(main["LanguageMenu.Caption"]), "English")
        back = run.wait_window("the English window again", title="Lexora Notes")
        self.assertEqual(screen_places(back), english_places)
        for bad in ["Gtk-WARNING", "Gtk-CRITICAL", "GLib-GObject"]:
            self.assertNotIn(bad, run.errors())

    def resize(self, run, window, width, height):
        """Resizes the window on the X server, as a person dragging its corner does, and gives
        it as shown once its client area has that size."""
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % window["title"],
                        "windowsize", "--sync", "%@", str(width), str(height)], check=True)

        def resized():
            now = run.window(name=window["name"])
            client = next(w for w in walk(now) if w["type"] == "GtkFixed")
            return now if (now["w"], client["w"]) == (width, width) else None

        return wait_for(resized, "the window at %dx%d" % (width, height))

    def test_a_resized_arabic_window_keeps_each_control_as_far_from_its_new_right_edge(self):
        arabic = read_language_file(os.path.join(self.folder, "lang", "arabic.lng"))
        run = self.start()
        run.wait_window("the English window", title="Lexora Notes")
        run.open_menu_item("Language", "العربية")
        window = run.wait_window("the Arabic window", title=arabic["MainForm"]["MainForm.Caption"])
        self.resize(run, window, window["w"] + 160, window["h"] + 40)
        wait_for(lambda: self.mirrored_now(run), "the controls at the new right edge")
        wider = run.window(name="MainForm")
        self.assert_mirrored(wider, "MainForm")
        if SHOTS:
            screenshot(wider, os.path.join(SHOTS, "notes-window-arabic-resized.png"))

    def mirrored_now(self, run):
        try:
            self.assert_mirrored(run.window(name="MainForm"), "MainForm")
            return True
        except AssertionError:
            return False

    def test_a_resized_english_window_leaves_every_control_in_its_place(self):
        run = self.start()
        window = run.wait_window("the English window", title="Lexora Notes")
        designed = stored_values(os.path.join(self.folder, "forms", "MainForm.form"),
                                 ("Left", "Width"))
        before = {name: x for name, (x, *_) in places_in_clients(window, designed).items()}
        wider = self.resize(run, window, window["w"] + 160, window["h"] + 40)
        after = {name: x for name, (x, *_) in places_in_clients(wider, designed).items()}
        self.assertEqual(after, before)
        self.assertTrue(before)

    def test_the_status_line_says_how_many_notes_in_the_russian_form_for_the_count(self):
        russian = read_language_file(os.path.join(self.folder, "lang", "russian.lng"))
        forms = [russian["Messages"]["NoteCount[%d]" % k] for k in range(3)]

        def russian_form(n):  # one: 1, 21, 101; few: 2-4, 22-24; many: the rest
            if n % 10 == 1 and n % 100 != 11:
                return forms[0]
            if 2 <= n % 10 <= 4 and not 12 <= n % 100 <= 14:
                return forms[1]
            return forms[2]

        settings = os.path.join(self.config, "lexora-notes")
        os.makedirs(settings, exist_ok=True)
        for notes in (1, 2, 5, 11, 21, 111):
            with self.subTest(notes=notes):
                with open(os.path.join(settings, "settings.ini"), "w", encoding="utf-8") as f:
                    f.write("[Notes]\nLanguage=russian.lng\nNoteCount=%d\n" % notes)
                run = self.start()
                window = run.wait_window("the Russian window",
                                         title=russian["MainForm"]["MainForm.Caption"])
                self.assertEqual(text_of(named(window, "StatusLabel")),
                                 russian_form(notes).replace("%d", str(notes)))
                run.click(named(window, "SaveButton"))
                wait_for(lambda: text_of(named(run.window(name="MainForm"), "StatusLabel")) ==
                         russian_form(notes + 1).replace("%d", str(notes + 1)),
                         "the count after a save")
                run.kill()

    def test_the_first_start_is_in_the_users_language_and_a_later_one_in_the_chosen(self):
        german = self.german["MainForm"]
        run = self.start(locale="de_AT.UTF-8")
        run.wait_window("the first start in German", title=german["MainForm.Caption"])
        run.open_menu_item(shown(german["LanguageMenu.Caption"]), "English")
        run.wait_window("the English window", title="Lexora Notes")
        english = self.english["MainForm"]
        run.open_menu_item(shown(english["FileMenu.Caption"]), shown(english["FileExit.Caption"]))
        self.assertEqual(run.close(), 0, run.errors())

        again = self.start(locale="de_AT.UTF-8")
        again.wait_window("the next start in the language chosen", title="Lexora Notes")

    def open_every_form(self, run, texts):
        """Opens the options and about forms from the File menu of the language `texts`."""
        def caption(key):
            return shown(texts["MainForm"].get(key) or self.english["MainForm"][key])

        for item, form in (("FileOptions", "OptionsForm"), ("FileAbout", "AboutForm")):
            run.open_menu_item(caption("FileMenu.Caption"), caption(item + ".Caption"))
            run.wait_window("the form " + form, name=form)

    def every_form_shown(self, run):
        return {form: shown_texts_of(run.wait_window("the form " + form, name=form))
                for form in FORMS}

    def test_the_same_language_shows_the_same_window_whatever_was_shown_before(self):
        lang = os.path.join(self.folder, "lang")
        russian = read_language_chain(lang, "russian.lng")
        french = read_language_chain(lang, "french.lng")
        os.makedirs(os.path.join(self.config, "lexora-notes"))
        with open(os.path.join(self.config, "lexora-notes", "settings.ini"), "w") as f:
            f.write("[Notes]\nLanguage=french.lng\n")
        fresh = self.start()
        fresh.wait_window("a fresh start in French", title=french["MainForm"]["MainForm.Caption"])
        self.open_every_form(fresh, french)
        expected = self.every_form_shown(fresh)
        fresh.kill()
        self.runs.remove(fresh)
        os.unlink(os.path.join(self.config, "lexora-notes", "settings.ini"))

        run = self.start()
        run.wait_window("the English window", title="Lexora Notes")
        run.open_menu_item("Language", "Русский")
        run.wait_window("the Russian window", title=russian["MainForm"]["MainForm.Caption"])
        self.open_every_form(run, russian)
        run.open_menu_item(shown(russian["MainForm"]["LanguageMenu.Caption"]), "Français")
        run.wait_window("the French window", title=french["MainForm"]["MainForm.Caption"])
        switched = self.every_form_shown(run)
        for form in FORMS:
            with self.subTest(form=form):
                self.assertEqual(switched[form], expected[form])
        # The French file leaves the options form to the base: its texts are the English ones.
        options = run.window(name="OptionsForm")
        self.assertEqual(options["title"], self.english["OptionsForm"]["OptionsForm.Caption"])
        self.assertEqual(text_of(named(options, "CloseButton")),
                         shown(self.english["OptionsForm"]["CloseButton.Caption"]))
        self.assertNotIn("Gtk-CRITICAL", run.errors())

    def test_a_regional_variant_shows_its_own_texts_and_its_languages_elsewhere(self):
        lang = os.path.join(self.folder, "lang")
        swiss = read_language_chain(lang, "de_CH.lng")
        run = self.start()
        run.wait_window("the English window", title="Lexora Notes")
        run.open_menu_item("Language", "Deutsch (Schweiz)")
        window = run.wait_window("the Swiss window", title=self.german["MainForm"]["MainForm.Caption"])
        self.assert_main_form_in(window, swiss)
        run.open_menu_item(shown(swiss["MainForm"]["FileMenu.Caption"]),
                           shown(swiss["MainForm"]["FileOptions.Caption"]))
        options = run.wait_window("the Swiss options form", name="OptionsForm")
        self.assertEqual(text_of(named(options, "CloseButton")), "Schliessen")
        self.assertEqual(text_of(named(options, "FontLabel")), "Schriftgrösse:")
        self.assertEqual(named(options, "FontCombo")["items"], ["Klein", "Mittel", "Gross"])
        self.assertEqual(text_of(named(options, "AutoSaveCheck")),
                         self.german["OptionsForm"]["AutoSaveCheck.Caption"])

    def test_a_saved_language_file_is_applied_again_while_the_program_runs(self):
        run = self.start("--watch")
        run.wait_window("the main window", title="Lexora Notes")
        run.open_menu_item("Language", "Deutsch")
        run.wait_window("the German window", title="Lexora Notizen")
        path = os.path.join(self.folder, "lang", "german.lng")
        with open(path, encoding="utf-8") as f:
            original = f.read()

        # Rewritten in place.
        with open(path, "w", encoding="utf-8") as f:
            f.write(original.replace("MainForm.Caption=Lexora Notizen", "MainForm.Caption=Notizbuch"))
        run.wait_window("the title saved in place", title="Notizbuch")

        # Saved the way editors do: a temporary file renamed over the old one.
        temporary = path + ".swp"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(original.replace("SaveButton.Caption=&Speichern", "SaveButton.Caption=&Sichern"))
        os.rename(temporary, path)
        window = wait_for(lambda: (lambda w: w if w and text_of(named(w, "SaveButton")) == "Sichern"
                                   else None)(run.window(name="MainForm")),
                          "the button saved by rename")
        self.assertEqual(window["title"], "Lexora Notizen")

        # Half written: what reads is applied, the rest stays, the problem is told.
        cut = original.index("CancelButton.Caption=")
        with open(path, "w", encoding="utf-8") as f:
            f.write(original[:cut].replace("Lexora Notizen", "Halb gespeichert") + "CancelButton.Capt")
        window = run.wait_window("the half-written title", title="Halb gespeichert")
        # What the cut file no longer gives, its fallback does.
        self.assertEqual(self.german["Language"]["Fallback"], "english.lng")
        self.assertEqual(text_of(named(window, "CancelButton")),
                         self.english["MainForm"]["CancelButton.Caption"], "not blanked")
        wait_for(lambda: "half written" in run.errors(), "the problem on standard error")

        with open(path, "w", encoding="utf-8") as f:
            f.write(original)
        run.wait_window("the next good save", title="Lexora Notizen")

        # Added, renamed and removed language files rebuild the language menu.
        extra = os.path.join(self.folder, "lang", "dutch.lng")
        with open(extra, "w", encoding="utf-8") as f:
            f.write("[Language]\nLanguage=Nederlands\n[MainForm]\nMainForm.Caption=Notities\n")
        wait_for(lambda: "Nederlands" in menu_labels(run.window(name="MainForm")), "the new language")
        wait_for(lambda: marked_languages(run.window(name="MainForm")) == ["Deutsch"],
                 "the items made anew by the scan, marked again")
        os.rename(extra, os.path.join(self.folder, "lang", "nederlands.lng"))
        time.sleep(0.2)  # nothing to wait for: the menu must stay as it is
        self.assertEqual(menu_labels(run.window(name="MainForm")).count("Nederlands"), 1)
        run.open_menu_item(shown(self.german["MainForm"]["LanguageMenu.Caption"]), "Nederlands")
        run.wait_window("the new language chosen", title="Notities")
        wait_for(lambda: marked_languages(run.window(name="MainForm")) == ["Nederlands"],
                 "the mark on the new language")
        self.assertEqual(text_of(named(run.window(name="MainForm"), "StatusLabel")), "NoteCount",
                         "a language without the message shows its id")
        os.unlink(os.path.join(self.folder, "lang", "nederlands.lng"))
        wait_for(lambda: "Nederlands" not in menu_labels(run.window(name="MainForm")),
                 "the removed language to leave the menu")
        self.assertEqual(run.window(name="MainForm")["title"], "Notities", "the texts stay")
        wait_for(lambda: marked_languages(run.window(name="MainForm")) == [],
                 "no mark: the language shown is no longer in the menu")
        for bad in ["Gtk-WARNING", "Gtk-CRITICAL", "GLib-GObject"]:
            self.assertNotIn(bad, run.errors())


    def test_a_language_folder_removed_and_made_again_is_followed_again(self):
        run = self.start("--watch")
        run.wait_window("the main window", title="Lexora Notes")
        run.open_menu_item("Language", "Deutsch")
        run.wait_window("the German window", title="Lexora Notizen")
        lang = os.path.join(self.folder, "lang")
        with open(os.path.join(lang, "german.lng"), encoding="utf-8") as f:
            original = f.read()

        def rewrite(folder, title):
            with open(os.path.join(folder, "german.lng"), "w", encoding="utf-8") as f:
                f.write(original.replace("MainForm.Caption=Lexora Notizen",
                                         "MainForm.Caption=" + title))

        # Unpacked again: removed, then a copy made in its place.
        shutil.rmtree(lang)
        wait_for(lambda: "lang/: the language folder is gone (No such file or directory)"
                 in run.errors(), "the lost watch on standard error")
        self.assertEqual(run.window(name="MainForm")["title"], "Lexora Notizen", "the texts stay")
        shutil.copytree(os.path.join(EXAMPLE, "lang"), lang)
        wait_for(lambda: "lang/: the language folder is back" in run.errors(),
                 "the watch regained on standard error")
        rewrite(lang, "Notizbuch")
        run.wait_window("the title saved in the copy", title="Notizbuch")

        # Replaced by a link to another folder: its texts are shown, and its saves followed.
        other = os.path.join(self.tmp, "delivery")
        shutil.copytree(lang, other)
        rewrite(other, "Geliefert")
        shutil.rmtree(lang)
        os.symlink(other, lang)
        run.wait_window("the linked folder's title", title="Geliefert")
        rewrite(other, "Nachgeliefert")
        run.wait_window("the title saved in the linked folder", title="Nachgeliefert")
        self.assertEqual(run.errors().count("the language folder is back"), 2, run.errors())
        for bad in ["Gtk-WARNING", "Gtk-CRITICAL", "GLib-GObject"]:
            self.assertNotIn(bad, run.errors())

class TheCommandLine(unittest.TestCase):
    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="lexora-window-")

    def tearDown(self):
        shutil.rmtree(self.config, ignore_errors=True)

    def test_watch_alone_opens_the_shipped_example_and_follows_it(self):
        run = Notes(None, self.config, "--watch")
        try:
            run.wait_window("the shipped example", title="Lexora Notes")
        finally:
            run.kill()

    def test_an_argument_that_is_not_one_is_refused_with_the_usage(self):
        for arguments in (["--window", EXAMPLE], [EXAMPLE, EXAMPLE], ["--wacth"]):
            result = subprocess.run([NOTES, *arguments], capture_output=True, text=True,
                                    timeout=TIMEOUT, env=dict(os.environ, XDG_CONFIG_HOME=self.config))
            self.assertEqual(result.returncode, 2, arguments)
            self.assertIn("usage: notes_example [--watch] [EXAMPLE_FOLDER]", result.stderr)
class TheWindowCutsWhatTheCheckReports(unittest.TestCase):
    """Every form of the example in every language, and in pseudo-translations that lengthen
    every text: the texts the real widgets show cut are the ones check --forms reports, at the
    widths it measures, and each form shows its controls at their stored sizes inside its
    client area."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lexora-window-look-")
        self.folder = os.path.join(self.tmp, "notes")
        for part in ("forms", "lang"):
            shutil.copytree(os.path.join(EXAMPLE, part), os.path.join(self.folder, part))
        self.lang = os.path.join(self.folder, "lang")
        self.base = os.path.join(self.lang, "english.lng")
        self.english = read_language_file(self.base)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def pseudo(self, percent):
        name = "pseudo-%d.lng" % percent
        subprocess.run([LEXORA, "pseudo", self.base, "-o", os.path.join(self.lang, name),
                        "--expand", str(percent)], check=True, capture_output=True)
        return name

    def open_forms(self, name):
        """The example started in the language file `name`, with every form open: {form: the
        window's dump}."""
        config = os.path.join(self.tmp, "config-" + name)
        os.makedirs(os.path.join(config, "lexora-notes"))
        with open(os.path.join(config, "lexora-notes", "settings.ini"), "w") as f:
            f.write("[Notes]\nLanguage=%s\n" % name)
        run = Notes(self.folder, config)
        self.runs.append(run)
        texts = read_language_chain(self.lang, name)

        def caption(key):
            return shown(texts.get("MainForm", {}).get(key) or self.english["MainForm"][key])

        windows = {}
        for form, item in FORMS.items():
            if item:
                run.open_menu_item(caption("FileMenu.Caption"), caption(item + ".Caption"))
            windows[form] = run.wait_window("the form " + form, name=form)
            if SHOTS:  # before the next form opens over it
                screenshot(windows[form], os.path.join(SHOTS, "look-%s-%s.png" % (name[:-4], form)))
        return windows

    def assert_at_stored_bounds(self, form, window):
        bounds = stored_bounds(os.path.join(self.folder, "forms", form + ".form"))
        width, height = bounds[form]
        menu = [w for w in walk(window) if w["type"] == "GtkMenuBar"]
        client = next(w for w in walk(window) if w["type"] == "GtkFixed")
        self.assertEqual((client["w"], client["h"]),
                         (width - 2 * FRAME, height - 2 * FRAME - CAPTION_BAR -
                          (MENU_BAR if menu else 0)), form + "'s client area")
        if menu:
            self.assertEqual(menu[0]["h"], MENU_BAR)
        for widget in walk(window):
            if widget["name"] not in bounds or widget is window:
                continue
            name = widget["name"]
            self.assertEqual((widget["w"], widget["h"]), bounds[name], name + " grown")
            self.assertTrue(client["x"] <= widget["x"] and client["y"] <= widget["y"] and
                            widget["x"] + widget["w"] <= client["x"] + client["w"] and
                            widget["y"] + widget["h"] <= client["y"] + client["h"],
                            name + " outside the client area of " + form)

    def test_the_texts_the_window_cuts_are_the_ones_check_reports(self):
        names = sorted(n for n in os.listdir(self.lang) if n.endswith(".lng"))
        names += [self.pseudo(35), self.pseudo(80)]
        sections = set(self.english)
        cut_somewhere = 0
        for name in names:
            with self.subTest(language=name):
                shown_now = {}
                for form, window in self.open_forms(name).items():
                    self.assert_at_stored_bounds(form, window)
                    shown_now.update(shown_texts(window, sections))
                self.runs.pop().kill()
                reported = reported_overflows(LEXORA, os.path.join(self.lang, name), self.base,
                                              os.path.join(self.folder, "forms"))
                cut = {key for key, (_, _, is_cut) in shown_now.items() if is_cut}
                self.assertEqual(sorted(cut - set(reported)), [], "cut, not reported")
                self.assertEqual(sorted(set(reported) - cut), [], "reported, shown whole")
                for key, (needed, room) in reported.items():
                    self.assertEqual(shown_now[key][:2], (needed, room), key)
                for key, (needed, room, is_cut) in shown_now.items():
                    self.assertEqual(is_cut, needed > room, key)
                if name == "english.lng":
                    self.assertEqual(sorted(reported), [], "the example's own layout")
                cut_somewhere += len(cut)
        self.assertGreater(cut_somewhere, 20, "the pseudo-translations overflow")


class WithoutADisplay(unittest.TestCase):
    def test_the_window_mode_says_what_is_missing(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([NOTES, EXAMPLE], env=env, capture_output=True,
                                text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot open a window", result.stderr)
        self.assertIn("DISPLAY", result.stderr)


if __name__ == "__main__":
    NOTES, EXAMPLE, DUMP_MODULE, LEXORA = sys.argv[1:5]
    if len(sys.argv) > 5:
        SHOTS = sys.argv[5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
