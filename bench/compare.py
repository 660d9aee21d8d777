#!/usr/bin/env python3
"""Lexora side by side with its peers and the physical limit, on the same generated inputs.

    python3 bench/compare.py [--quick] [--rounds R] [--fresh-rounds F] [--build DIR] [--keep]

Installs the peers from Debian's packages when missing, builds build-bench (Release; --build
names another folder) and the peer drivers, and generates the inputs. The headline table opens
with the targets' rows, each beside its peer (a GTK program with gettext for the start-up, a GTK
setter for the switch, gettext's first dgettext for the first message; the windows under an
Xvfb of the script's own), and comes
from runs of one process each, as an application meets it: the process's first operation timed,
C-string arguments, the runs of every implementation alternated, medians of all of them; system
calls are counted with strace and memory read from the processes. The second table comes from
many repetitions in one warm process, in interleaved rounds (median of all repetitions but the
first of each run). Prints the ratios against the targets and writes bench/results/latest.md,
bench/results/latest.json and bench/results/cost-per-key.svg (bench/results/quick/ for --quick).
"""
import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
PEERS = os.path.join(ROOT, "bench", "peers")
RESULTS = os.path.join(ROOT, "bench", "results")
# Stored forms of this many labels are restored, walked and freed; the cost per component must
# not grow with the count.
RESTORE_SIZES = [20000, 200000]
PACKAGES = ["build-essential", "cmake", "ninja-build", "pkg-config", "libbenchmark-dev",
            "libglib2.0-dev", "libinih-dev", "gettext", "python3", "strace", "libgtk-3-dev",
            "librsvg2-common", "fonts-dejavu-core", "xvfb"]
EXAMPLE = os.path.join(ROOT, "examples", "notes")
# A plural message in the file of the first message, for Message(id, n) against Message(id),
# put right before the first message.
PLURAL_ID = "NoteCount"
PLURAL_LINES = "NoteCount[0]=%d note\nNoteCount[1]=%d notes\n"
# Fallback chains of this many files of the first message's size, the message only in the last.
CHAIN_LENGTHS = [1, 2, 3]


def run(cmd, **kw):
    return subprocess.run([str(c) for c in cmd], check=True, text=True, stdout=subprocess.PIPE, **kw).stdout


def ensure_packages():
    missing = [p for p in PACKAGES
               if subprocess.run(["dpkg", "-s", p], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode != 0]
    if not missing:
        return
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    sudo = [] if os.geteuid() == 0 else ["sudo", "-E"]
    print("installing", " ".join(missing), flush=True)
    subprocess.run(sudo + ["apt-get", "update", "-q"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing,
                   check=True, env=env)


def build(folder):
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DLEXORA_BUILD_BENCHMARKS=ON", "-DLEXORA_BUILD_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", str(os.cpu_count()), "--target",
                    "lexora_driver", "lexora_once", "lexora_bench", "lexora", "notes_example",
                    "window_switch_bench", "lexora_startup_probe"], check=True,
                   stdout=subprocess.DEVNULL)
    out = os.path.join(folder, "peers")
    os.makedirs(out, exist_ok=True)
    glib = run(["pkg-config", "--cflags", "--libs", "glib-2.0"]).split()
    cc = ["cc", "-O2", "-Wall", "-Wextra"]
    for name, extra in [("raw", []), ("gkeyfile", glib), ("inih", ["-linih"] + glib),
                        ("dgettext", []), ("gettext_first", []), ("peak", [])]:
        subprocess.run(cc + ["-o", os.path.join(out, name), os.path.join(PEERS, name + ".c")]
                       + extra, check=True)
    # The GTK peers take the backend's look from its constants (platform/vcl/Look.h).
    gtk = run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"]).split()
    for name in ["gtk_form", "gtk_setter"]:
        subprocess.run(["c++", "-std=c++20", "-O2", "-Wall", "-Wextra", "-I",
                        os.path.join(ROOT, "platform"), "-o", os.path.join(out, name),
                        os.path.join(PEERS, name + ".cpp")] + gtk, check=True)
    global PEAK_TOOL
    PEAK_TOOL = os.path.join(out, "peak")
    bin_dir = os.path.join(folder, "bin")
    return {"driver": os.path.join(bin_dir, "lexora_driver"), "once": os.path.join(bin_dir, "lexora_once"),
            "cli": os.path.join(bin_dir, "lexora"), "peers": out,
            "example": os.path.join(bin_dir, "notes_example"),
            "switch": os.path.join(bin_dir, "window_switch_bench"),
            "probe": os.path.join(bin_dir, "liblexora_startup_probe.so")}


def samples(cmd, env=None):
    out = run(cmd, env=env, stderr=subprocess.DEVNULL)
    return [int(line.split()[1]) for line in out.splitlines() if line.startswith("ns ")]


# bench/peers/peak.c, once built: a child's peak resident set from wait4 also counts what the
# process that forked it held, which for this script is tens of MB; the small parent holds 1 MB.
PEAK_TOOL = None


def timed_whole(cmd, env=None, ok=(0,), own_time=False):
    """The wall time of a process from its start to its end, and its peak resident set in kB
    (from wait4, in a small parent). With `own_time`, the time is the one the process printed
    ("ns <elapsed>") instead. `ok`: the exit codes of a run that did its work (`lexora check`
    exits 1 when it finds something)."""
    with tempfile.TemporaryFile("w+") as out, \
            tempfile.NamedTemporaryFile("r", prefix="lexora-bench-peak-") as peak:
        start = time.perf_counter_ns()
        child = subprocess.Popen(([PEAK_TOOL, peak.name] if PEAK_TOOL else []) + cmd, env=env,
                                 stdout=out if own_time else subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        taken = time.perf_counter_ns() - start
        code, kb = os.waitstatus_to_exitcode(status), usage.ru_maxrss
        if PEAK_TOOL and code == 0:
            fields = dict(line.split() for line in peak.read().splitlines())
            code, kb = int(fields["status"]), int(fields["peak_kb"])
        if code not in ok:
            raise subprocess.CalledProcessError(code, cmd)
        if own_time:
            out.seek(0)
            taken = [int(line.split()[1]) for line in out if line.startswith("ns ")][0]
    return taken, kb


def shown_after_exec(cmd, env, title):
    """The time from right before a program is started to the end of its first window's first
    draw, as the start-up probe loaded into it reports it on CLOCK_MONOTONIC (which
    time.monotonic_ns reads); the window's title must be `title`, the translated one."""
    start = time.monotonic_ns()
    out = subprocess.run(cmd, env=env, text=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=120).stdout
    fields = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    if fields.get("title") != title or "shown" not in fields:
        raise RuntimeError(f"{cmd[0]}: showed {fields.get('title')!r}, not {title!r}")
    return int(fields["shown"]) - start


class Bench:
    """Runs every registered command once per round, interleaved, and keeps all samples."""

    def __init__(self, rounds, name=""):
        self.rounds = rounds
        self.name = name
        self.jobs = []  # (key, cmd, env, warmup, whole, options)
        self.results = {}  # key -> one list of samples per round
        self.peak_kb = {}  # key -> the peak resident set of each run timed whole

    def add(self, key, cmd, env=None, warmup=True, whole=False, setup=None, ok=(0,),
            own_time=False, shown=None):
        """With `warmup`, the first repetition of each run is made but not counted: it pays for
        first touches (heap growth, page cache, lazy binding) that the others do not. With
        `whole`, the run is one sample: the process timed from its start to its end (or by its
        own figure, `own_time`), with its peak resident set; `ok` are the exit codes of a run
        that did its work. `setup` is called, untimed, before each run. With `shown`, the run
        is one start-up timed to its first window's first draw, whose title must be `shown`."""
        options = {"setup": setup, "ok": ok, "own_time": own_time, "shown": shown}
        self.jobs.append((key, [str(c) for c in cmd], env, warmup and not whole and not shown,
                          whole, options))

    def run(self):
        for r in range(self.rounds):
            started = time.time()
            for key, cmd, env, warmup, whole, options in self.jobs:
                if options["setup"]:
                    options["setup"]()
                # No run pays for the writeback of the files an earlier one left dirty.
                os.sync()
                if options["shown"]:
                    taken = [shown_after_exec(cmd, env, options["shown"])]
                elif whole:
                    ns, kb = timed_whole(cmd, env, options["ok"], options["own_time"])
                    taken = [ns]
                    self.peak_kb.setdefault(key, []).append(kb)
                else:
                    taken = samples(cmd, env)
                self.results.setdefault(key, []).append(taken[1:] if warmup else taken)
            print(f"  {self.name} round {r + 1}/{self.rounds}: {len(self.jobs)} runs, "
                  f"{time.time() - started:.1f}s", flush=True)
        return {k: statistics.median(sum(v, [])) for k, v in self.results.items()}

    # The load of a shared machine comes and goes over minutes: a ratio is taken within each
    # round, from runs made moments apart, and the median of those is reported.
    def ratio(self, a, b):
        return statistics.median(statistics.median(x) / statistics.median(y)
                                 for x, y in zip(self.results[a], self.results[b]))

    def spread(self, keys, counts):
        """The median over the rounds of the largest cost per item over the smallest."""
        spreads = []
        for runs in zip(*(self.results[k] for k in keys)):
            per = [statistics.median(r) / c for r, c in zip(runs, counts)]
            spreads.append(max(per) / min(per))
        return statistics.median(spreads)

    def rise(self, keys, counts):
        """The median over the rounds of the largest rise of the cost per item from a smaller
        count to a larger one: 1 when it never rises, whatever it costs at small counts."""
        rises = []
        for runs in zip(*(self.results[k] for k in keys)):
            per = [statistics.median(r) / c for r, c in zip(runs, counts)]
            rises.append(max([1.0] + [per[j] / per[i] for i in range(len(per))
                                      for j in range(i + 1, len(per))]))
        return statistics.median(rises)


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    return {"nproc": os.cpu_count(), "cpu": model, "kernel": platform.release(),
            "memory_gib": round(mem, 1)}


def locale_env(data):
    """A locale in which dgettext translates: en_US.UTF-8 made with localedef, else C.UTF-8."""
    locpath = os.path.join(data, "locales")
    made = subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8",
                           os.path.join(locpath, "en_US.UTF-8")],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if made:
        return dict(os.environ, LOCPATH=locpath, LC_ALL="en_US.UTF-8"), "en_US"
    return dict(os.environ, LC_ALL="C.UTF-8"), "C.UTF-8"


class Config:
    """The sizes of one run: the full run's, or a small trial's with --quick."""

    def __init__(self, quick, fresh_rounds):
        self.sizes = [1000, 10000] if quick else [1000, 100000, 1000000]  # the warm table
        self.fresh_sizes = [1000, 10000] if quick else [1000, 10000, 100000, 1000000]
        self.fresh_rounds = fresh_rounds or (3 if quick else 7)
        self.folder_files = 100 if quick else 1000
        self.folder_sizes = [1 << 20, 10 << 20]
        self.rss_bytes = (10 if quick else 100) * 1000 * 1000
        self.walk_sizes = [1000, 10000]
        self.form_keys = 100000  # the keys of forms in the file that holds the messages
        self.messages = 2000
        self.lookups = 200000 if quick else 1000000
        self.shape_keys = 20000 if quick else 1000000
        # The targets' rows beside their peers.
        self.switch_sizes = [200, 1000] if quick else [200, 1000, 5000]
        self.switch_reps = 4 if quick else 8  # switches per process; the first is not counted
        self.first_form_keys = 80000  # the 3.5 MB of keys of forms beside the messages
        self.tool_sizes = [10000, 100000] if quick else [100000, 1000000]
        self.restore_sizes = [20000, 100000] if quick else [20000, 900000]

    def all_sizes(self):
        return sorted(set(self.sizes) | set(self.fresh_sizes) | set(self.tool_sizes))


def make_catalogue(folder, lang, po=None, domain="lexbench"):
    """The .mo catalogue dgettext reads, from the messages.po in `folder` (or from `po`), in
    folder/locale."""
    mo_dir = os.path.join(folder, "locale", lang, "LC_MESSAGES")
    os.makedirs(mo_dir)
    subprocess.run(["msgfmt", "-o", os.path.join(mo_dir, domain + ".mo"),
                    po or os.path.join(folder, "messages.po")], check=True)


def without_lexora(form):
    """A stored form with its TQLexora object left out: the forms with no translation at all."""
    out, skipping = [], False
    for line in form.splitlines(keepends=True):
        if line.strip().endswith(": TQLexora"):
            skipping, depth = True, len(line) - len(line.lstrip())
        if not skipping:
            out.append(line)
        elif line.strip() == "end" and len(line) - len(line.lstrip()) == depth:
            skipping = False
    return "".join(out)


def without_every_tenth_key(source, target):
    """A translation that lacks every tenth key of its base, for `update` to add them."""
    with open(source) as f, open(target, "w") as out:
        keys = 0
        for line in f:
            if "=" in line and not line.startswith("["):
                keys += 1
                if keys % 10 == 0 and keys > 2:
                    continue
            out.write(line)


def generate_targets(tools, data, cfg, lang):
    """The inputs of the targets' rows: the example and its German catalogue, the files of the
    first message, the tools' inputs of each size and the stored forms to restore."""
    driver, cli = tools["driver"], tools["cli"]
    notes = os.path.join(data, "notes")
    shutil.copytree(EXAMPLE, notes)
    plain = os.path.join(data, "notes-plain")
    shutil.copytree(EXAMPLE, plain)
    for name in os.listdir(os.path.join(plain, "forms")):
        path = os.path.join(plain, "forms", name)
        with open(path) as f:
            text = without_lexora(f.read())
        with open(path, "w") as f:
            f.write(text)
    settings = os.path.join(data, "config", "lexora-notes")
    os.makedirs(settings)
    with open(os.path.join(settings, "settings.ini"), "w") as f:
        f.write("[Notes]\nLanguage=german.lng\n")
    po = os.path.join(data, "notes-de.po")
    run([cli, "export", os.path.join(notes, "lang", "german.lng"), "--base",
         os.path.join(notes, "lang", "english.lng"), "-o", po])
    make_catalogue(os.path.join(data, "notes-gettext"), lang, po, "notes")
    for where in ["start", "end"]:
        d = os.path.join(data, f"first-{where}")
        os.makedirs(d)
        run([driver, "messages", cfg.messages, 1, d, cfg.first_form_keys] +
            (["first"] if where == "start" else []))
    make_catalogue(os.path.join(data, "first-start"), lang)
    make_chains(data)
    # The plural message right before the first message's line: both are found at one depth
    # of the section, so that the row compares the two look-ups and not how far each reads.
    with open(os.path.join(data, "first-start", "messages.lng")) as f:
        text = f.read()
    line = f"\n{first_id(data)}="
    assert line in text
    with open(os.path.join(data, "first-start", "messages.lng"), "w") as f:
        f.write(text.replace(line, "\n" + PLURAL_LINES + line[1:], 1))
    for n in cfg.tool_sizes:
        d = os.path.join(data, f"n{n}")
        base, translation = os.path.join(d, "keys.lng"), os.path.join(d, "translation.lng")
        if not os.path.exists(translation):
            run([driver, "translation", n, translation])
        shutil.copyfile(base, os.path.join(d, "copy.lng"))  # a new language copied from the base
        without_every_tenth_key(translation, os.path.join(d, "gaps.lng"))
        for ext in ["po", "xlf"]:
            run([cli, "export", translation, "--base", base, "-o", os.path.join(d, "exchange." + ext)])
    for c in cfg.restore_sizes:
        run([driver, "labels-form", c, os.path.join(data, f"labels-once{c}.form")])


def make_chains(data):
    """chain<k>/: messages.lng falling back to f1.lng and so on, k files of the first message's
    file, equal in size; the first message is in the last one alone (the others spell its key
    otherwise), so that its first look-up reads the Messages section of every file before it."""
    ident = first_id(data)
    with open(os.path.join(data, "first-start", "messages.lng")) as f:
        text = f.read()
    header = "[Language]\nLanguage=English\n"
    assert text.startswith(header) and f"\n{ident}=" in text
    for k in CHAIN_LENGTHS:
        d = os.path.join(data, f"chain{k}")
        os.makedirs(d)
        for i in range(k):
            last = i + 1 == k
            # The same length in every file: the fallback line, or a comment as long.
            fallback = f"Fallback=f{i + 1}.lng\n"
            extra = ";" + " " * (len(fallback) - 2) + "\n" if last else fallback
            body = text[len(header):] if last else \
                text[len(header):].replace(f"\n{ident}=", f"\nX{ident[1:]}=", 1)
            name = "messages.lng" if i == 0 else f"f{i}.lng"
            with open(os.path.join(d, name), "w") as f:
                f.write(header + extra + body)


def start_display():
    """An X server of this run's own (Xvfb), or None where there is none; with its display."""
    if not shutil.which("Xvfb"):
        return None, None
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=[write],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.wait()
        return None, None
    return server, ":" + number


def generate(tools, data, cfg):
    driver = tools["driver"]
    if os.path.exists(data):
        shutil.rmtree(data)
    os.makedirs(data)
    for n in cfg.all_sizes():
        d = os.path.join(data, f"n{n}")
        os.makedirs(d)
        run([driver, "generate", n, d])
    top = max(cfg.fresh_sizes)
    run([driver, "translation", top, os.path.join(data, f"n{top}", "translation.lng")])
    env, lang = locale_env(data)
    msg = os.path.join(data, "messages")
    os.makedirs(msg)
    run([driver, "messages", "10000", "1000000", msg])
    make_catalogue(msg, lang)
    app = os.path.join(data, "app-messages")
    os.makedirs(app)
    run([driver, "messages", cfg.messages, cfg.lookups, app, cfg.form_keys])
    make_catalogue(app, lang)
    generate_targets(tools, data, cfg, lang)
    for size in cfg.folder_sizes:
        d = os.path.join(data, f"folder{size >> 20}mb")
        os.makedirs(d)
        run([driver, "folder", d, cfg.folder_files, size])
    os.makedirs(os.path.join(data, "empty"))
    for kind in ["few", "sections"]:
        d = os.path.join(data, f"shape-{kind}")
        os.makedirs(d)
        run([driver, "shape", kind, cfg.shape_keys, d])
    big = os.path.join(data, "big.lng")
    keys = int(run([driver, "big", cfg.rss_bytes, big]).split()[1])
    return env, big, keys


def register_fresh(bench, tools, data, cfg, gettext_env):
    """The headline: every run one process making its first and only operation."""
    once, peers = tools["once"], tools["peers"]
    raw = os.path.join(peers, "raw")
    for n in cfg.fresh_sizes:
        d = os.path.join(data, f"n{n}")
        tsv, lng = os.path.join(d, "keys.tsv"), os.path.join(d, "keys.lng")
        out, work = os.path.join(d, "fresh-out.lng"), os.path.join(d, "fresh-work.lng")
        bench.add(("save", n, "lexora"), [once, "save", tsv, out], warmup=False)
        bench.add(("save", n, "raw-write-sync"), [raw, "write-sync", lng, out, 1], warmup=False)
        if n == max(cfg.fresh_sizes):
            bench.add(("save", n, "raw-write-sync-lock"), [raw, "write-sync-lock", lng, out, 1],
                      warmup=False)
        bench.add(("update", n, "lexora"), [once, "update", tsv, lng, work], warmup=False)
        bench.add(("update", n, "raw-readwrite-sync"), [raw, "readwrite-sync", lng, work, 1],
                  warmup=False)
        bench.add(("read", n, "lexora"), [once, "read", tsv, lng], warmup=False)
        bench.add(("read", n, "raw-lines"), [raw, "lines", lng, 1], warmup=False)
    top = os.path.join(data, f"n{max(cfg.fresh_sizes)}")
    bench.add(("check", max(cfg.fresh_sizes), "lexora"),
              [tools["cli"], "check", os.path.join(top, "translation.lng"), "--base",
               os.path.join(top, "keys.lng")], whole=True)
    app = os.path.join(data, "app-messages")
    ids, lng = os.path.join(app, "ids.txt"), os.path.join(app, "messages.lng")
    bench.add(("lookup", "TQLexora::Message"), [once, "message", app + "/", ids], warmup=False)
    bench.add(("lookup", "TIniFile::ReadString"), [once, "readstring", lng, ids], warmup=False)
    bench.add(("lookup", "g_key_file_get_value"),
              [os.path.join(peers, "gkeyfile"), "message", lng, ids, 1], warmup=False)
    bench.add(("lookup", "dgettext"),
              [os.path.join(peers, "dgettext"), os.path.join(app, "locale"), ids, 1],
              gettext_env, warmup=False)
    for size in cfg.folder_sizes:
        d = os.path.join(data, f"folder{size >> 20}mb")
        bench.add(("headers", size >> 20, "lexora"), [once, "scan", d + "/"], warmup=False)
        bench.add(("headers", size >> 20, "inih"), [os.path.join(peers, "inih"), "headers", d, 1],
                  warmup=False)
        bench.add(("headers", size >> 20, "raw"), [raw, "headers", d, 1], warmup=False)


def copier(source, target):
    return lambda: shutil.copyfile(source, target)


def first_id(data):
    with open(os.path.join(data, "first-start", "ids.txt")) as f:
        return f.readline().strip()


def register_targets(bench, tools, data, cfg, gettext_env, display):
    """The rows of the targets, each beside its peer: start-up, the switch in real windows, the
    first message, the memory of the tools and of a restore (the save's is in register_fresh)."""
    once, cli, peers = tools["once"], tools["cli"], tools["peers"]
    if display:
        window = dict(gettext_env, DISPLAY=display, GTK_MODULES=tools["probe"],
                      XDG_CONFIG_HOME=os.path.join(data, "config"))
        window.pop("WAYLAND_DISPLAY", None)
        bench.add(("startup", "window", "lexora"), [tools["example"], os.path.join(data, "notes")],
                  window, shown="Lexora Notizen")
        bench.add(("startup", "window", "gtk+gettext"),
                  [os.path.join(peers, "gtk_form"), os.path.join(data, "notes-gettext", "locale")],
                  window, shown="Lexora Notizen")
        plain_x = dict(os.environ, DISPLAY=display)
        plain_x.pop("WAYLAND_DISPLAY", None)
        for c in cfg.switch_sizes:
            bench.add(("switch", c, "lexora"), [tools["switch"], "samples", c, cfg.switch_reps],
                      plain_x)
            bench.add(("switch", c, "gtk_setter"),
                      [os.path.join(peers, "gtk_setter"), c, cfg.switch_reps], plain_x)
    bench.add(("startup", "headless", "lexora"),
              [once, "startup", os.path.join(data, "notes"), "german.lng"], warmup=False)
    bench.add(("startup", "headless", "no translation"),
              [once, "startup", os.path.join(data, "notes-plain")], warmup=False)
    ident = first_id(data)
    for where in ["start", "end"]:
        d = os.path.join(data, f"first-{where}")
        bench.add(("first", where, "TQLexora::Message"), [once, "first-message", d + "/", ident],
                  warmup=False)
        bench.add(("first", where, "TIniFile::ReadString"),
                  [once, "first-readstring", os.path.join(d, "messages.lng"), ident], warmup=False)
    bench.add(("first", "start", "TQLexora::Message(id, n)"),
              [once, "first-message", os.path.join(data, "first-start") + "/", PLURAL_ID, 5],
              warmup=False)
    for k in CHAIN_LENGTHS:
        bench.add(("chain", k, "TQLexora::Message"),
                  [once, "first-message", os.path.join(data, f"chain{k}") + "/", ident],
                  warmup=False)
    bench.add(("first", "start", "gettext"),
              [os.path.join(peers, "gettext_first"), os.path.join(data, "first-start", "locale"),
               ident], gettext_env, warmup=False)
    bench.add(("first", "end", "raw scan"),
              [os.path.join(peers, "raw"), "scan-to",
               os.path.join(data, "first-end", "messages.lng"), "[Messages]", 1], warmup=False)
    for n in cfg.tool_sizes:
        d = os.path.join(data, f"n{n}")
        base, translation = os.path.join(d, "keys.lng"), os.path.join(d, "translation.lng")
        bench.add(("check-all", n, "lexora"), [cli, "check", os.path.join(d, "copy.lng"), "--base",
                                               base], whole=True, ok=(0, 1))
        bench.add(("check-few", n, "lexora"), [cli, "check", translation, "--base", base],
                  whole=True, ok=(0, 1))
        work = os.path.join(d, "tool-work.lng")
        bench.add(("update", n, "tool"), [cli, "update", base, work], whole=True,
                  setup=copier(os.path.join(d, "gaps.lng"), work))
        for fmt, ext in [("PO", "po"), ("XLIFF", "xlf")]:
            bench.add(("export", n, fmt), [cli, "export", translation, "--base", base, "-o",
                                           os.path.join(d, "out." + ext)], whole=True)
            bench.add(("import", n, fmt), [cli, "import", os.path.join(d, "exchange." + ext), work],
                      whole=True, setup=copier(base, work))
    for c in cfg.restore_sizes:
        bench.add(("restore", c, "once"),
                  [once, "restore", os.path.join(data, f"labels-once{c}.form")], whole=True,
                  own_time=True)


def syscall_counts(cmd):
    """The calls of each system call a process makes, counted by `strace -c -f`."""
    with tempfile.NamedTemporaryFile("r", prefix="lexora-bench-strace-") as out:
        subprocess.run(["strace", "-c", "-f", "-o", out.name] + [str(c) for c in cmd], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts = {}
        for line in out.read().splitlines():
            f = line.split()
            if len(f) in (5, 6) and f[3].isdigit() and f[-1] != "total":
                counts[f[-1]] = int(f[3])
        return counts


def syscalls_per_file(cmd, baseline, files):
    """The system calls per file that `cmd` makes beyond those `baseline` makes (the process's
    own, and those of listing the folder or of an empty one), the reads of the folder's entries
    (getdents64) left out, divided by the number of files."""
    full, less = syscall_counts(cmd), syscall_counts(baseline)
    per = {name: (calls - less.get(name, 0)) / files for name, calls in full.items()
           if name != "getdents64"}
    return {name: v for name, v in sorted(per.items(), key=lambda kv: -kv[1]) if abs(v) >= 0.005}


def read_growth(once, tsv, lng):
    out = run([once, "rss", tsv, lng], stderr=subprocess.DEVNULL)
    fields = dict(line.split() for line in out.splitlines())
    growth = (int(fields["rss_peak_kb"]) - int(fields["rss_before_kb"])) * 1024
    return {"file_bytes": os.path.getsize(lng), "growth_bytes": growth,
            "baseline_kb": int(fields["rss_before_kb"])}


def fresh_extras(tools, data, cfg):
    """What is measured once rather than timed: system calls and memory."""
    extras = {"shapes": {}}
    if shutil.which("strace"):
        once, inih = tools["once"], os.path.join(tools["peers"], "inih")
        folder = os.path.join(data, f"folder{cfg.folder_sizes[0] >> 20}mb") + "/"
        empty = os.path.join(data, "empty") + "/"
        n = cfg.folder_files
        extras["syscalls"] = {
            "lexora": syscalls_per_file([once, "scan", folder], [once, "list", folder], n),
            "lexora, listing included": syscalls_per_file([once, "scan", folder],
                                                          [once, "scan", empty], n),
            "inih, listing included": syscalls_per_file([inih, "headers", folder, 1],
                                                        [inih, "headers", empty, 1], n)}
    for kind in ["few", "sections"]:
        d = os.path.join(data, f"shape-{kind}")
        extras["shapes"][kind] = read_growth(tools["once"], os.path.join(d, "shape.tsv"),
                                             os.path.join(d, "shape.lng"))
    top = os.path.join(data, f"n{max(cfg.fresh_sizes)}")
    extras["check_files_bytes"] = (os.path.getsize(os.path.join(top, "translation.lng")) +
                                   os.path.getsize(os.path.join(top, "keys.lng")))
    return extras


def register_warm(bench, tools, data, cfg, gettext_env):
    """The second table: many repetitions in one warm process, prebuilt string arguments."""
    driver, peers = tools["driver"], tools["peers"]
    sizes, folder_sizes, walk_sizes = cfg.sizes, cfg.folder_sizes, cfg.walk_sizes
    py = [sys.executable, os.path.join(PEERS, "configparser_driver.py")]
    for n in sizes:
        d = os.path.join(data, f"n{n}")
        tsv, lng = os.path.join(d, "keys.tsv"), os.path.join(d, "keys.lng")
        out, work = os.path.join(d, "out.lng"), os.path.join(d, "work.lng")
        counted = 20 if n <= 1000 else 5 if n <= 100000 else 2
        reps = counted + 1
        slow = max(1, counted // 4)
        raw = os.path.join(peers, "raw")
        gk = os.path.join(peers, "gkeyfile")
        bench.add(("save", n, "lexora"), [driver, "save", tsv, out, reps])
        bench.add(("save", n, "lexora-nofsync"), [driver, "save", tsv, out, reps, "nosync"])
        bench.add(("save", n, "gkeyfile"), [gk, "save", tsv, out, reps])
        bench.add(("save", n, "configparser"), py + ["save", tsv, out, slow], warmup=False)
        bench.add(("save", n, "raw-write"), [raw, "write", lng, out, reps])
        bench.add(("save", n, "raw-write-fsync"), [raw, "write-sync", lng, out, reps])
        bench.add(("save", n, "raw-replace"), [raw, "replace", lng, out, reps])
        bench.add(("update", n, "lexora"), [driver, "update", tsv, lng, work, reps])
        bench.add(("update", n, "lexora-nofsync"),
                  [driver, "update", tsv, lng, work, reps, "nosync"])
        bench.add(("update", n, "gkeyfile"), [gk, "update", tsv, lng, work, reps])
        bench.add(("update", n, "configparser"), py + ["update", tsv, lng, work, slow],
                  warmup=False)
        bench.add(("update", n, "raw-readwrite"), [raw, "readwrite", lng, work, reps])
        bench.add(("update", n, "raw-readwrite-fsync"), [raw, "readwrite-sync", lng, work, reps])
        bench.add(("read", n, "lexora"), [driver, "read", tsv, lng, reps])
        bench.add(("read", n, "gkeyfile"), [gk, "read", tsv, lng, reps])
        bench.add(("read", n, "inih"), [os.path.join(peers, "inih"), "read", tsv, lng, reps])
        bench.add(("read", n, "configparser"), py + ["read", tsv, lng, slow], warmup=False)
        bench.add(("read", n, "raw-read"), [raw, "read", lng, reps])
        bench.add(("read", n, "raw-lines"), [raw, "lines", lng, reps])
    for size in folder_sizes:
        d = os.path.join(data, f"folder{size >> 20}mb")
        bench.add(("scan", size >> 20, "lexora"), [driver, "scan", d + "/", 5])
        bench.add(("scan", size >> 20, "raw-headers"), [os.path.join(peers, "raw"), "headers", d, 5])
    msg = os.path.join(data, "messages")
    ids = os.path.join(msg, "ids.txt")
    bench.add(("message", 10000, "lexora"), [driver, "message", msg + "/", ids, 3])
    bench.add(("message", 10000, "dgettext"),
              [os.path.join(peers, "dgettext"), os.path.join(msg, "locale"), ids, 3], gettext_env)
    for c in walk_sizes:
        walk = os.path.join(data, f"walk{c}.lng")
        reps = 10 if c <= 1000 else 3
        bench.add(("walk-write", c, "lexora"), [driver, "walk-write", c, walk, reps])
        bench.add(("walk-read", c, "lexora"), [driver, "walk-read", c, walk, reps])
    for c in RESTORE_SIZES:
        form, out = os.path.join(data, f"labels{c}.form"), os.path.join(data, f"labels{c}.lng")
        bench.add(("restore", c, "lexora"), [driver, "restore", c, form, out, 3])


def peak_memory(driver, big, keys):
    out = run([driver, "rss", big, str(keys)])
    fields = dict(line.split() for line in out.splitlines())
    size = os.path.getsize(big)
    return {"file_bytes": size, "keys": keys, "rss_kb": int(fields["rss_kb"]),
            "rss_before_kb": int(fields["rss_before_kb"])}


# ------------------------------------------------------------------------------------------
# Report

def peak_bytes(bench, key):
    return statistics.median(bench.peak_kb[key]) * 1024


def sizes_of(*paths):
    return sum(os.path.getsize(p) for p in paths)


def target_rows(m, bench, cfg, data, display, tools):
    """The rows of the targets, numbered as the targets are, each measured beside its peer."""
    ratio = bench.ratio
    rows = []

    def add(name, value, target, met, note=""):
        rows.append({"check": name, "value": value, "target": target, "met": met, "note": note})

    def ms(key):
        return f"{m[key] / 1e6:.1f}"

    def against(a, b, name, target, note):
        r = ratio(a, b)
        add(name, f"{r:.2f}x", f"<= {target:g}x", r <= target, note)

    if display:
        a, b = ("startup", "window", "lexora"), ("startup", "window", "gtk+gettext")
        against(a, b, "1. start-up to the first translated window, notes_example / a GTK program "
                "building the same form with gettext texts", 1.2,
                f"{ms(a)} against {ms(b)} ms from exec to the end of the first draw, under Xvfb")
    a, b = ("startup", "headless", "lexora"), ("startup", "headless", "no translation")
    against(a, b, "1. headless start-up, restore the forms + open the language + apply / restore "
            "them with no translation", 1.5, f"{m[a] / 1e3:.0f} against {m[b] / 1e3:.0f} us")
    if display:
        sizes = cfg.switch_sizes
        for c in sizes:
            a, b = ("switch", c, "lexora"), ("switch", c, "gtk_setter")
            against(a, b, f"2. switch of a real window of {c:,} controls / the same texts set on "
                    "the same GTK widgets directly", 1.2,
                    f"{ms(a)} against {ms(b)} ms, {m[a] / c / 1e3:.1f} against "
                    f"{m[b] / c / 1e3:.1f} us per control, Lexora's own beyond the toolkit's "
                    f"{(m[a] - m[b]) / c / 1e3:+.1f} us per control; each switch until the "
                    "window has painted it")
        rise = bench.rise([("switch", c, "lexora") for c in sizes], sizes)
        peer = bench.rise([("switch", c, "gtk_setter") for c in sizes], sizes)
        add(f"2. switch cost per control, {sizes[0]:,} .. {sizes[-1]:,} controls "
            "(largest rise with N)", f"{rise:.2f}x", "<= 1.15x", rise <= 1.15,
            f"the GTK setter's own: {peer:.2f}x")
    else:
        add("1., 2. start-up and switch in real windows", "-", "(no X server: Xvfb missing)", None)
    size = os.path.getsize(os.path.join(data, "first-start", "messages.lng")) / 1e6
    for api in ["TQLexora::Message", "TIniFile::ReadString"]:
        a, b = ("first", "start", api), ("first", "start", "gettext")
        against(a, b, f"3. first message of a fresh process, open + first {api}, [Messages] first "
                f"in a {size:.1f} MB file / bindtextdomain + first dgettext (.mo)", 2,
                f"{m[a] / 1e3:.0f} against {m[b] / 1e3:.0f} us")
    a, b = ("first", "start", "TQLexora::Message(id, n)"), ("first", "start", "TQLexora::Message")
    against(a, b, "3. first message, open + first Message(id, n) of a plural message / open + "
            "first Message(id)", 1.2, f"{m[a] / 1e3:.0f} against {m[b] / 1e3:.0f} us")
    for api in ["TQLexora::Message", "TIniFile::ReadString"]:
        a, b = ("first", "end", api), ("first", "end", "raw scan")
        against(a, b, f"3. the same through {api} with [Messages] last / a raw read + line scan "
                f"of the bytes before it", 1.2, f"{m[a] / 1e3:.0f} against {m[b] / 1e3:.0f} us")
    rounds = list(zip(*(bench.results[("chain", k, "TQLexora::Message")] for k in CHAIN_LENGTHS)))
    further = statistics.median(
        max((statistics.median(r[j]) - statistics.median(r[j - 1])) / statistics.median(r[0])
            for j in range(1, len(r))) for r in rounds)
    chain = [m[("chain", k, "TQLexora::Message")] / 1e3 for k in CHAIN_LENGTHS]
    add(f"3. fallback chain of {', '.join(map(str, CHAIN_LENGTHS))} files of {size:.1f} MB, open + "
        "first Message of a message in the last file alone: the largest cost a further file adds "
        "/ the cost of the first file", f"{further:.2f}x", "<= 1x", further <= 1,
        " / ".join(f"{t:.0f}" for t in chain) + " us for " +
        ", ".join(map(str, CHAIN_LENGTHS)) + " files")
    sizes = cfg.tool_sizes
    top = max(sizes)
    d = os.path.join(data, f"n{top}")
    # What a peak counts beside the work: the process of the tool that does nothing.
    idle = timed_whole([tools["cli"], "--version"])[1] / 1024
    add("4. (the peaks below include the process itself: `lexora --version` peaks at "
        f"{idle:.0f} MiB)", "-", "(reported)", None)
    base, translation = os.path.join(d, "keys.lng"), os.path.join(d, "translation.lng")
    both = sizes_of(os.path.join(d, "copy.lng"), base)
    r = peak_bytes(bench, ("check-all", top, "lexora")) / both
    few = peak_bytes(bench, ("check-few", top, "lexora")) / sizes_of(translation, base)
    add(f"4. check of {top:,} keys where every key is a finding (a new language copied from the "
        "base), peak RSS / the two files", f"{r:.2f}x", "<= 3x", r <= 3,
        f"{peak_bytes(bench, ('check-all', top, 'lexora')) / 2**20:.0f} MiB against "
        f"{both / 2**20:.0f} MiB; with no finding: {few:.2f}x")
    inputs = {("update", "tool"): sizes_of(os.path.join(d, "gaps.lng"), base),
              ("export", "PO"): sizes_of(translation, base),
              ("export", "XLIFF"): sizes_of(translation, base),
              ("import", "PO"): sizes_of(os.path.join(d, "exchange.po"), base),
              ("import", "XLIFF"): sizes_of(os.path.join(d, "exchange.xlf"), base)}
    for (w, impl), size in inputs.items():
        key = (w, top, impl)
        what = f"{w} {'' if impl == 'tool' else impl + ' '}of {top:,} keys"
        r = peak_bytes(bench, key) / size
        add(f"4. {what}, peak RSS / the inputs", f"{r:.2f}x", "<= 3x", r <= 3,
            f"{peak_bytes(bench, key) / 2**20:.0f} MiB against {size / 2**20:.0f} MiB")
        rise = bench.rise([(w, n, impl) for n in sizes], sizes)
        add(f"4. {w} {'' if impl == 'tool' else impl + ' '}cost per key, {sizes[0]:,} .. "
            f"{top:,} keys (largest rise with N)", f"{rise:.2f}x", "<= 1.1x", rise <= 1.1,
            " / ".join(f"{m[(w, n, impl)] / n:.0f}" for n in sizes) + " ns per key, the whole "
            "process")
    r = ratio(("update", top, "tool"), ("check-few", top, "lexora"))
    add(f"4. update of {top:,} keys, time / check's of the same files", f"{r:.2f}x", "<= 3x",
        r <= 3, f"{ms(('update', top, 'tool'))} against {ms(('check-few', top, 'lexora'))} ms, "
        "whole processes")
    counts = cfg.restore_sizes
    form = os.path.join(data, f"labels-once{max(counts)}.form")
    r = peak_bytes(bench, ("restore", max(counts), "once")) / os.path.getsize(form)
    add(f"4. restore of a stored form of {max(counts):,} components, peak RSS / the stored form",
        f"{r:.2f}x", "<= 4x", r <= 4,
        f"{peak_bytes(bench, ('restore', max(counts), 'once')) / 2**20:.0f} MiB against "
        f"{os.path.getsize(form) / 2**20:.0f} MiB")
    rise = bench.rise([("restore", c, "once") for c in counts], counts)
    add(f"4. restore cost per component, {counts[0]:,} .. {counts[-1]:,} (largest rise with N)",
        f"{rise:.2f}x", "<= 1.15x", rise <= 1.15,
        " / ".join(f"{m[('restore', c, 'once')] / c:.0f}" for c in counts) + " ns")
    top = max(cfg.fresh_sizes)
    a, b = ("save", top, "lexora"), ("save", top, "raw-write-sync-lock")
    against(a, b, f"5. save of {top:,} keys / lock, temp file, write, fsync, rename, folder "
            "fsync, unlock", 2.5, f"{ms(a)} against {ms(b)} ms")
    return rows


def headline_rows(m, bench, cfg, extras):
    """The targets as an application meets them, from the runs of one process each."""
    ratio = bench.ratio
    rows = []

    def add(name, value, target, met, note=""):
        rows.append({"check": name, "value": value, "target": target, "met": met, "note": note})

    per_lookup = {k[1]: m[k] / cfg.lookups for k in m if k[0] == "lookup"}
    for api in ["TQLexora::Message", "TIniFile::ReadString"]:
        r = ratio(("lookup", api), ("lookup", "g_key_file_get_value"))
        add(f"message look-up, {api} / g_key_file_get_value", f"{r:.2f}x", "<= 0.67x", r <= 0.67,
            f"{per_lookup[api]:.0f} against {per_lookup['g_key_file_get_value']:.0f} ns")
    for api in ["TQLexora::Message", "TIniFile::ReadString"]:
        r = ratio(("lookup", "dgettext"), ("lookup", api))
        add(f"message look-up, {api} faster than dgettext by", f"{r:.2f}x", ">= 3x", r >= 3,
            f"{per_lookup[api]:.0f} against {per_lookup['dgettext']:.0f} ns")
    for s in cfg.folder_sizes:
        mb = s >> 20
        r = ratio(("headers", mb, "lexora"), ("headers", mb, "inih"))
        add(f"header scan, {cfg.folder_files:,} files of {mb} MB / inih stopped after the header",
            f"{r:.2f}x", "<= 1.1x", r <= 1.1,
            f"{m[('headers', mb, 'lexora')] / cfg.folder_files / 1000:.1f} against "
            f"{m[('headers', mb, 'inih')] / cfg.folder_files / 1000:.1f} us per file; open, "
            f"read 4 KB, close: {m[('headers', mb, 'raw')] / cfg.folder_files / 1000:.1f} us")
    small, large = (("headers", s >> 20, "lexora") for s in cfg.folder_sizes)
    r = ratio(large, small)
    add("header scan, 10 MB files / 1 MB files", f"{r:.2f}x", "no slower (<= 1.05x, noise)",
        r <= 1.05)
    if "syscalls" in extras:
        for impl, calls in extras["syscalls"].items():
            total = sum(calls.values())
            beyond = impl == "lexora"
            add(f"header scan ({impl}), system calls per file" +
                (" beyond the folder listing" if beyond else ""), f"{total:.2f}",
                "<= 3" if beyond else "(reported)", total <= 3.005 if beyond else None,
                ", ".join(f"{name} {v:g}" for name, v in calls.items()))
    top = max(cfg.fresh_sizes)
    for w, peer, target, what in [
            ("save", "raw-write-sync", None, "temp file, write, fsync, rename, folder fsync"),
            ("update", "raw-readwrite-sync", 2.5, "read + the same crash-safe replace"),
            ("read", "raw-lines", 3, "read the bytes + find every line break")]:
        r = ratio((w, top, "lexora"), (w, top, peer))
        add(f"{w} of {top:,} keys / {what}", f"{r:.2f}x",
            f"<= {target:g}x" if target else "(reported; target 5 is the row with the lock)",
            r <= target if target else None,
            f"{m[(w, top, 'lexora')] / 1e6:.0f} against {m[(w, top, peer)] / 1e6:.0f} ms")
    sizes = cfg.fresh_sizes
    replace_us = m[("save", sizes[0], "raw-write-sync")] / 1000
    for w in ["save", "update", "read"]:
        keys = [(w, n, "lexora") for n in sizes]
        rise = bench.rise(keys, sizes)
        note = f"largest rise with N: {rise:.2f}x"
        if w != "read":
            note += (f"; one crash-safe replace of the {sizes[0]:,}-key file costs "
                     f"{replace_us:.0f} us, {replace_us * 1000 / sizes[0]:.0f} ns per key")
        add(f"{w} cost per key, {sizes[0]:,} .. {sizes[-1]:,} keys",
            " / ".join(f"{m[k] / n:.0f}" for k, n in zip(keys, sizes)) + " ns",
            "no rise > 1.15x", rise <= 1.15, note)
    names = {"few": f"{cfg.shape_keys:,} keys in 10 sections",
             "sections": f"{cfg.shape_keys:,} sections of one key"}
    for kind, shape in extras["shapes"].items():
        r = shape["growth_bytes"] / shape["file_bytes"]
        add(f"memory reading {names[kind]} / file size", f"{r:.2f}x", "<= 2x", r <= 2,
            f"file {shape['file_bytes'] / 1e6:.1f} MB, growth {shape['growth_bytes'] / 1e6:.1f} "
            f"MB over a baseline of {shape['baseline_kb'] / 1024:.0f} MB")
    check = ("check", top, "lexora")
    peak = statistics.median(bench.peak_kb[check]) * 1024
    both = extras["check_files_bytes"]
    r = peak / both
    add(f"lexora check of {top:,} keys, peak RSS / the two files", f"{r:.2f}x", "<= 3x", r <= 3,
        f"{peak / 1e6:.0f} MB against {both / 1e6:.0f} MB")
    r = statistics.median(statistics.median(c) / (2 * statistics.median(rd)) for c, rd in
                          zip(bench.results[check], bench.results[("read", top, "lexora")]))
    add(f"lexora check of {top:,} keys, time / two reads of every key", f"{r:.2f}x", "<= 3x",
        r <= 3, f"{m[check] / 1e6:.0f} ms, the whole process")
    return rows


def markdown_table(rows):
    table = ["| check | measured | target | met |", "|---|---:|---|---|"]
    for r in rows:
        met = "-" if r["met"] is None else ("met" if r["met"] else "**missed**")
        note = f" ({r['note']})" if r["note"] else ""
        table.append(f"| {r['check']}{note} | {r['value']} | {r['target']} | {met} |")
    return table


def ratio_rows(m, bench, sizes, folder_sizes, walk_sizes, mem):
    ratio = bench.ratio
    big = max(sizes)
    rows = []

    def add(name, value, target, met, note=""):
        rows.append({"check": name, "value": value, "target": target, "met": met, "note": note})

    def per_item(w, impl, counts):
        """The cost per key (or component) at each count, and its spread within the rounds."""
        keys = [(w, c, impl) for c in counts]
        return [m[k] / c for k, c in zip(keys, counts)], bench.spread(keys, counts)

    r = ratio(("save", big, "lexora"), ("save", big, "raw-write"))
    add(f"save {big:,} keys / one write call (no fsync)", f"{r:.1f}x", "<= 10x", r <= 10)
    r = ratio(("save", big, "lexora"), ("save", big, "raw-write-fsync"))
    add(f"save {big:,} keys / write + fsync + rename + folder fsync", f"{r:.1f}x", "<= 10x",
        r <= 10)
    r = ratio(("save", big, "lexora-nofsync"), ("save", big, "raw-write"))
    add(f"save {big:,} keys, fsync off / one write call", f"{r:.1f}x", "(fsync share)", None)
    r = ratio(("save", big, "lexora-nofsync"), ("save", big, "raw-replace"))
    add(f"save {big:,} keys, fsync off / temp file + write + rename", f"{r:.1f}x",
        "(reported)", None)
    fs = 1 - ratio(("save", big, "lexora-nofsync"), ("save", big, "lexora"))
    add(f"fsync share of the save of {big:,} keys", f"{fs:.0%}", "(reported)", None)
    r = ratio(("update", big, "lexora"), ("update", big, "raw-readwrite"))
    add(f"update {big:,} keys / read + write (no fsync)", f"{r:.1f}x", "<= 4x", r <= 4)
    r = ratio(("update", big, "lexora"), ("update", big, "raw-readwrite-fsync"))
    add(f"update {big:,} keys / read + write crash-safe", f"{r:.1f}x", "<= 4x", r <= 4)
    r = ratio(("update", big, "lexora-nofsync"), ("update", big, "raw-readwrite"))
    add(f"update {big:,} keys, fsync off / read + write", f"{r:.1f}x", "(fsync share)", None)
    r = ratio(("read", big, "lexora"), ("read", big, "raw-lines"))
    add(f"read {big:,} keys / read bytes + find line breaks", f"{r:.1f}x", "<= 3x", r <= 3)
    small = min(sizes)
    for w, impl in [("save", "lexora"), ("save", "lexora-nofsync"), ("update", "lexora"),
                    ("update", "lexora-nofsync"), ("read", "lexora")]:
        # A small file's cost per key carries the fixed cost of one file replace, which no save
        # goes below; what must not happen is a cost per key that grows with N.
        per, spread = per_item(w, impl, sizes)
        rise = bench.rise([(w, c, impl) for c in sizes], sizes)
        note = f"largest rise with N: {rise:.2f}x; spread {spread:.2f}x"
        mid = [n for n in sizes if n >= 100000]
        if len(mid) > 1:
            note += f", 100k..1M: {per_item(w, impl, mid)[1]:.2f}x"
        add(f"{w} ({impl}) cost per key {small:,} .. {big:,}",
            " / ".join(f"{p:.0f}" for p in per) + " ns", "no rise > 1.15x", rise <= 1.15, note)
    # The same measure for the bytes alone: fixed costs per file and caches shape it too.
    for w, impl in [("save", "raw-write"), ("save", "raw-replace"), ("save", "raw-write-fsync"),
                    ("update", "raw-readwrite"), ("read", "raw-lines")]:
        per, spread = per_item(w, impl, sizes)
        add(f"{w} ({impl}, the bytes alone) cost per key {small:,} .. {big:,}",
            " / ".join(f"{p:.0f}" for p in per) + " ns", "(reported)", None,
            f"spread {spread:.1f}x")
    if len(walk_sizes) > 1:
        for w in ["walk-write", "walk-read"]:
            per, spread = per_item(w, "lexora", walk_sizes)
            add(f"{w} cost per component " + " .. ".join(f"{c:,}" for c in walk_sizes),
                " / ".join(f"{p:.0f}" for p in per) + " ns", "within +-30%", spread <= 1.3,
                f"spread {spread:.2f}x")
    per, spread = per_item("restore", "lexora", RESTORE_SIZES)
    rise = bench.rise([("restore", c, "lexora") for c in RESTORE_SIZES], RESTORE_SIZES)
    add("restore+walk+free cost per component " + " .. ".join(f"{c:,}" for c in RESTORE_SIZES),
        " / ".join(f"{p:.0f}" for p in per) + " ns", "within 1.3x", rise <= 1.3,
        f"largest rise with N: {rise:.2f}x")
    if len(folder_sizes) > 1:
        small_files, large_files = (("scan", s >> 20, "lexora") for s in folder_sizes)
        r = ratio(large_files, small_files)
        add("header scan, folder of 10 MB files / of 1 MB files", f"{r:.2f}x", "<= 1.2x", r <= 1.2)
    for s in folder_sizes:
        r = ratio(("scan", s >> 20, "lexora"), ("scan", s >> 20, "raw-headers"))
        add(f"header scan ({s >> 20} MB files) / list + open, read 4 KB, close", f"{r:.1f}x",
            "<= 3x", r <= 3)
    r = ratio(("message", 10000, "dgettext"), ("message", 10000, "lexora"))
    add("Message look-up, faster than dgettext by", f"{r:.2f}x", ">= 3x", r >= 3)
    r = mem["rss_kb"] * 1024 / mem["file_bytes"]
    add(f"peak RSS reading a {mem['file_bytes'] / 1e6:.0f} MB file / file size", f"{r:.2f}x",
        "<= 1.5x", r <= 1.5,
        f"process before opening: {mem['rss_before_kb'] / 1024:.0f} MB; growth while reading: "
        f"{(mem['rss_kb'] - mem['rss_before_kb']) * 1024 / mem['file_bytes']:.2f}x")
    return rows


def per_op_table(m, sizes, walk_sizes):
    lines = ["| workload | N | implementation | median | per key |", "|---|---:|---|---:|---:|"]
    for (w, n, impl), ns in sorted(m.items(), key=lambda kv: (kv[0][0], kv[0][1], kv[1])):
        unit = n if w in ("save", "update", "read", "walk-write", "walk-read", "restore") else None
        if w == "message":
            per = f"{ns / 1e6:.0f} ns/look-up"  # 1,000,000 look-ups per repetition
        elif w == "scan":
            per = "-"
        else:
            per = f"{ns / unit:.0f} ns"
        lines.append(f"| {w} | {n:,} | {impl} | {ns / 1e6:.2f} ms | {per} |")
    return lines


COLORS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#8c564b", "#ff7f0e", "#7f7f7f"]


def svg_plot(m, sizes, path):
    import math
    panels = ["save", "update", "read"]
    width, height, pw, ph, left, top = 1200, 420, 330, 300, 70, 50
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           'font-family="sans-serif" font-size="11">',
           '<rect width="100%" height="100%" fill="white"/>']
    for i, w in enumerate(panels):
        x0 = left + i * (pw + 70)
        impls = sorted({k[2] for k in m if k[0] == w})
        values = [m[(w, n, im)] / n for im in impls for n in sizes if (w, n, im) in m]
        lo = 10 ** math.floor(math.log10(min(values)))
        hi = 10 ** math.ceil(math.log10(max(values)))
        xs = lambda n: x0 + pw * (math.log10(n) - math.log10(sizes[0])) / (
            math.log10(sizes[-1]) - math.log10(sizes[0]))
        ys = lambda v: top + ph - ph * (math.log10(v) - math.log10(lo)) / (
            math.log10(hi) - math.log10(lo))
        out.append(f'<text x="{x0 + pw / 2}" y="{top - 20}" text-anchor="middle" '
                   f'font-size="14">{w}: ns per key against N</text>')
        out.append(f'<rect x="{x0}" y="{top}" width="{pw}" height="{ph}" fill="none" '
                   'stroke="#444"/>')
        e = math.log10(lo)
        while e <= math.log10(hi) + 1e-9:
            y = ys(10 ** e)
            out.append(f'<line x1="{x0}" x2="{x0 + pw}" y1="{y}" y2="{y}" stroke="#ddd"/>')
            out.append(f'<text x="{x0 - 5}" y="{y + 4}" text-anchor="end">{10 ** e:g}</text>')
            e += 1
        for n in sizes:
            out.append(f'<text x="{xs(n)}" y="{top + ph + 15}" text-anchor="middle">{n:,}</text>')
        for j, im in enumerate(impls):
            color = COLORS[j % len(COLORS)]
            pts = [(xs(n), ys(m[(w, n, im)] / n)) for n in sizes if (w, n, im) in m]
            dash = ' stroke-dasharray="5,3"' if im.startswith("raw") else ""
            out.append('<polyline fill="none" stroke-width="2" stroke="' + color + '"' + dash +
                       ' points="' + " ".join(f"{x:.1f},{y:.1f}" for x, y in pts) + '"/>')
            for x, y in pts:
                out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="3" fill="{color}"/>')
            ly = top + ph + 32 + 13 * (j // 2)
            lx = x0 + (j % 2) * (pw / 2)
            out.append(f'<line x1="{lx}" x2="{lx + 18}" y1="{ly - 4}" y2="{ly - 4}" '
                       f'stroke="{color}" stroke-width="2"{dash}/>')
            out.append(f'<text x="{lx + 22}" y="{ly}">{im}</text>')
    out.append("</svg>")
    height_needed = top + ph + 32 + 13 * 4
    out[0] = out[0].replace(f'height="{height}"', f'height="{height_needed}"')
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quick", action="store_true", help="small inputs, for a trial run")
    ap.add_argument("--rounds", type=int, default=3,
                    help="interleaved rounds of the in-process table (default 3)")
    ap.add_argument("--fresh-rounds", type=int, default=0,
                    help="alternated runs of each fresh-process measurement (default 7, 3 quick)")
    ap.add_argument("--data", default="/tmp/lexora-bench-data",
                    help="where the inputs go (about 1.2 GB; removed afterwards unless --keep)")
    ap.add_argument("--keep", action="store_true", help="keep the generated inputs")
    ap.add_argument("--build", default=BUILD, help="the build folder (default build-bench)")
    args = ap.parse_args()
    cfg = Config(args.quick, args.fresh_rounds)

    ensure_packages()
    tools = build(os.path.abspath(args.build))
    print("generating inputs in", args.data, flush=True)
    try:
        report(tools, args, cfg)
    finally:
        if not args.keep:
            shutil.rmtree(args.data, ignore_errors=True)


def report(tools, args, cfg):
    env, big, keys = generate(tools, args.data, cfg)
    server, display = start_display()
    try:
        fresh = Bench(cfg.fresh_rounds, "fresh-process")
        register_targets(fresh, tools, args.data, cfg, env, display)
        register_fresh(fresh, tools, args.data, cfg, env)
        fm = fresh.run()
    finally:
        if server:
            server.terminate()
            server.wait()
    extras = fresh_extras(tools, args.data, cfg)
    warm = Bench(args.rounds, "in-process")
    register_warm(warm, tools, args.data, cfg, env)
    m = warm.run()
    mem = peak_memory(tools["driver"], big, keys)
    info = machine()
    commit = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"], text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip()
    headline = (target_rows(fm, fresh, cfg, args.data, display, tools) +
                headline_rows(fm, fresh, cfg, extras))
    rows = ratio_rows(m, warm, cfg.sizes, cfg.folder_sizes, cfg.walk_sizes, mem)

    # A quick trial's figures are not the recorded ones: they go beside them, untracked.
    results = os.path.join(RESULTS, "quick") if args.quick else RESULTS
    os.makedirs(results, exist_ok=True)
    head = (f"Machine: {info['nproc']} x {info['cpu']} (nproc {info['nproc']}), "
            f"{info['memory_gib']} GiB, Linux {info['kernel']}; {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())};"
            f" build {commit or 'unknown'}; files in the page cache.")
    fresh_head = (f"As an application meets it: each figure from {cfg.fresh_rounds} runs of one "
                  f"process each, the implementations alternated, the process's first operation "
                  f"timed with C-string arguments, no repetition dropped (a window switch: "
                  f"{cfg.switch_reps - 1} switches per process after one not counted; a start-up "
                  f"in a window: exec to the end of its first draw; the tools and a restore: "
                  f"peak RSS from wait4); times are medians, ratios the median of those within "
                  f"each round. The numbered rows are the targets, each beside its peer.")
    warm_head = (f"In one warm process: {args.rounds} rounds, all implementations interleaved in "
                 f"each; times are medians of all repetitions (the first of each run warms up "
                 f"and is not counted), ratios and spreads the median over the rounds of those "
                 f"within each round.")
    md = [head, "", "## Headline", "", fresh_head, "", *markdown_table(headline), "",
          "## In one warm process", "", warm_head, "", *markdown_table(rows), "",
          "Per workload (ms per run; save/update/read per key):", "",
          *per_op_table(m, cfg.sizes, cfg.walk_sizes), ""]
    with open(os.path.join(results, "latest.md"), "w") as f:
        f.write("\n".join(md))
    with open(os.path.join(results, "latest.json"), "w") as f:
        json.dump({"machine": info, "build": commit,
                   "fresh_median_ns": {"/".join(map(str, k)): v for k, v in fm.items()},
                   "fresh_extras": extras, "headline": headline,
                   "median_ns": {"/".join(map(str, k)): v for k, v in m.items()},
                   "memory": mem, "checks": rows}, f, indent=1)
    svg_plot(m, cfg.sizes, os.path.join(results, "cost-per-key.svg"))
    print("\n" + head + "\n\n" + fresh_head + "\n")
    print("\n".join(markdown_table(headline)))
    print("\n" + warm_head + "\n")
    print("\n".join(markdown_table(rows)))
    print(f"\nwritten: {os.path.relpath(results, ROOT)}/latest.md, latest.json, cost-per-key.svg")


if __name__ == "__main__":
    main()
