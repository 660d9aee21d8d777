#!/usr/bin/env python3
"""The README's tour, followed as a reader follows it: on a copy of the example made by
`lexora demo --copy`, each command shown (a line "$ COMMAND" in a plain ``` block) is run in
order, `lexora` being the built tool, and what it prints (standard output and error, as a
terminal shows them) is compared with the lines the README shows under it. A line "..." stands
for any number of lines, and "..." inside a line for any text; blanks at the ends of lines,
which a README cannot keep, are not compared.

Usage: readme_tour_test.py README.md LEXORA
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile

FIRST_SECTION = "## A tour: extract, translate, check, switch"
LAST_SECTION = "## Formats"  # the first section after the tour


def shown_commands(readme):
    """[(line number, command, [lines shown])] of the tour's blocks, in order."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(FIRST_SECTION)
    end = lines.index(LAST_SECTION)
    commands, in_block, block_has_commands = [], False, False
    for number, line in enumerate(lines[start:end], start + 1):
        if line.startswith("```"):
            if not in_block and line != "```":  # ```sh and others are not the tour's
                in_block, block_has_commands = "other", False
            else:
                in_block = False if in_block else "plain"
                block_has_commands = False
            continue
        if in_block != "plain":
            continue
        if line.startswith("$ "):
            commands.append((number, line[2:], []))
            block_has_commands = True
        elif block_has_commands:
            commands[-1][2].append(line.rstrip())
    return commands


def line_pattern(shown):
    return re.compile(".*".join(re.escape(part) for part in shown.split("...")), re.S)


def matches(shown, printed):
    """Whether the printed lines are the shown ones, "..." standing for what is left out."""
    memo = {}

    def match(i, j):
        if (i, j) not in memo:
            if i == len(shown):
                memo[i, j] = j == len(printed)
            elif shown[i].strip() == "...":
                memo[i, j] = any(match(i + 1, k) for k in range(j, len(printed) + 1))
            else:
                memo[i, j] = (j < len(printed) and line_pattern(shown[i]).fullmatch(printed[j])
                              is not None and match(i + 1, j + 1))
        return memo[i, j]

    return match(0, 0)


def main():
    readme, tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    commands = shown_commands(readme)
    if not commands:
        print("%s: no command of the tour found between %r and %r" %
              (readme, FIRST_SECTION, LAST_SECTION))
        return 1
    if not commands[0][1].startswith("lexora demo --copy "):
        print("%s:%d: the tour does not start with a copy of the example (lexora demo --copy DIR)"
              % (readme, commands[0][0]))
        return 1
    failures = 0
    with tempfile.TemporaryDirectory(prefix="lexora-tour-") as scratch:
        bin_dir = os.path.join(scratch, "bin")
        os.makedirs(bin_dir)
        os.symlink(tool, os.path.join(bin_dir, "lexora"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")
        cwd = os.path.join(scratch, "reader")
        os.makedirs(cwd)
        for number, command, shown in commands:
            if command.startswith("cd "):
                cwd = os.path.join(cwd, command[3:].strip())
                printed = []
            else:
                result = subprocess.run(["bash", "-c", command], cwd=cwd, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, timeout=120)
                printed = [line.rstrip() for line in result.stdout.split("\n")]
                if printed and printed[-1] == "":
                    printed.pop()
            if not matches(shown, printed):
                failures += 1
                print("%s:%d: `%s` prints otherwise than the README shows (the tour's commands "
                      "run in order on a copy of the example): update this block of the README "
                      "to what the command prints, or the command" % (readme, number, command))
                sys.stdout.writelines(difflib.unified_diff(
                    [l + "\n" for l in shown], [l + "\n" for l in printed],
                    "README.md:%d" % number, "printed"))
                print()
    print("%d of %d commands of the tour print what the README shows" %
          (len(commands) - failures, len(commands)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
