#!/usr/bin/env python3
"""Checks what the README says of the source tree against the tree:
the Development layout names every top-level source directory, the number
of stages it gives scripts/run-tests is the number the script runs by
default, and the declaration script its udf example names is the one the
build installs.

usage: readme_is_true.py SOURCE_DIR
"""
import os
import re
import sys

NUMBERS = {"two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7}


def layout_paragraph(readme):
    match = re.search(r"^- Layout:(.*?)(?=^- )", readme, re.S | re.M)
    return match.group(1) if match else ""


def source_directories(root):
    """Top-level directories of the tree, not build trees or hidden ones."""
    names = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if not os.path.isdir(path) or name.startswith(".") or name.startswith("build"):
            continue
        if os.path.exists(os.path.join(path, "CMakeCache.txt")):
            continue
        names.append(name)
    return names


def default_stages(run_tests):
    match = re.search(r"TEST_STAGES:-([a-z ]+)\}", run_tests)
    return match.group(1).split() if match else []


def problems(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    with open(os.path.join(root, "scripts", "run-tests"), encoding="utf-8") as f:
        run_tests = f.read()
    with open(os.path.join(root, "cmake", "Packaging.cmake"), encoding="utf-8") as f:
        packaging = f.read()
    found = []
    layout = layout_paragraph(readme)
    if not layout:
        found.append("README.md: no '- Layout:' paragraph under Development")
    for name in source_directories(root):
        if "`%s/`" % name not in layout:
            found.append("README.md: the Development layout does not name `%s/`" % name)
    stages = default_stages(run_tests)
    said = re.search(r"`scripts/run-tests` runs (\w+) stages", readme)
    if not said:
        found.append("README.md: does not say how many stages scripts/run-tests runs")
    elif NUMBERS.get(said.group(1)) != len(stages):
        found.append("README.md: says scripts/run-tests runs %s stages; it runs %d (%s)"
                     % (said.group(1), len(stages), " ".join(stages)))
    if "/usr/share/tarnwell/tarnwell.sql" in readme and "DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwell" not in packaging:
        found.append("README.md names /usr/share/tarnwell/tarnwell.sql, which the package does not install")
    if re.search(r"--junit report\.xml\s+#.*(weeks|stress)", readme):
        found.append("README.md: says all's JUnit file holds weeks or stress; it holds all's steps")
    return found


def main(args):
    if len(args) != 1:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = problems(args[0])
    for problem in found:
        print(problem)
    if not found:
        print("README.md agrees with the tree")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
