"""Python's configparser on the same workloads.

configparser_driver.py save TSV OUT REPS | update TSV SRC WORK REPS | read TSV FILE REPS
"""
import configparser
import os
import shutil
import sys
import time


def load_table(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f]


def parser():
    p = configparser.ConfigParser(interpolation=None, strict=False)
    p.optionxform = str  # keys keep their case, as in the file
    return p


def write(p, path):
    with open(path, "w", encoding="utf-8") as f:
        p.write(f, space_around_delimiters=False)


def save(rows, out):
    p = parser()
    for section, key, value, _ in rows:
        if not p.has_section(section):
            p.add_section(section)
        p.set(section, key, value)
    write(p, out)


def update(rows, work):
    p = parser()
    p.read(work, encoding="utf-8")
    for section, key, _, new_value in rows:
        p.set(section, key, new_value)
    write(p, work)


def read(rows, path):
    p = parser()
    p.read(path, encoding="utf-8")
    return sum(len(p.get(section, key)) for section, key, _, _ in rows)


def main():
    mode, table = sys.argv[1], sys.argv[2]
    rows = load_table(table)
    for _ in range(int(sys.argv[-1])):
        if mode == "save" and os.path.exists(sys.argv[3]):
            os.unlink(sys.argv[3])
        if mode == "update":
            shutil.copyfile(sys.argv[3], sys.argv[4])
        start = time.perf_counter_ns()
        if mode == "save":
            save(rows, sys.argv[3])
        elif mode == "update":
            update(rows, sys.argv[4])
        else:
            read(rows, sys.argv[3])
        print("ns", time.perf_counter_ns() - start, flush=True)


if __name__ == "__main__":
    main()
