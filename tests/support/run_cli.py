#!/usr/bin/env python3
"""Runs one command-line test: the command, its exit code, its output.

The output is compared with a golden file line for line. A golden line is
literal text except for {{regex}} parts; <ROOT> stands for the root folder.
Any difference, or an exit code other than the expected one, fails the test
with the whole output shown.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def golden_pattern(line, root):
    parts = re.split(r"\{\{(.*?)\}\}", line.replace("<ROOT>", root))
    return "".join(p if i % 2 else re.escape(p) for i, p in enumerate(parts))


def compare(name, text, golden_file, root):
    with open(golden_file, encoding="utf-8") as f:
        golden = f.read().splitlines()
    lines = text.splitlines()
    for i in range(max(len(golden), len(lines))):
        want = golden[i] if i < len(golden) else None
        got = lines[i] if i < len(lines) else None
        if want is None or got is None or not re.fullmatch(golden_pattern(want, root), got):
            return (f"{name} line {i + 1}: expected {want!r}, got {got!r}\n"
                    f"(golden file {golden_file})")
    return None


def copy_crlf(source, target):
    with open(source, encoding="utf-8", newline="") as f:
        text = f.read().replace("\r\n", "\n").replace("\n", "\r\n")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def check_crlf(path, lines):
    with open(path, "rb") as f:
        data = f.read()
    crlf = data.count(b"\r\n")
    if crlf == 0 or data.count(b"\n") != crlf or data.count(b"\r") != crlf:
        return f"{path} is not CR LF text"
    if lines is not None and crlf != lines:
        return f"{path} has {crlf} lines, not {lines}"
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", help="folder emptied first and passed as --root")
    ap.add_argument("--example-root", help="script that lays out the example root in --root")
    ap.add_argument("--copy-crlf", action="append", default=[], metavar="SOURCE=RELATIVE",
                    help="copy a fixture into the root with CR LF line ends")
    ap.add_argument("--exit", type=int, default=0, help="expected exit code")
    ap.add_argument("--golden", help="golden file for standard output")
    ap.add_argument("--golden-stderr", help="golden file for standard error")
    ap.add_argument("--check-crlf", action="append", default=[], metavar="RELATIVE[=LINES]",
                    help="a file in the root that must be CR LF text afterwards")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    command = a.command[1:] if a.command[:1] == ["--"] else a.command

    root = ""
    if a.root:
        root = os.path.abspath(a.root)
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        if a.example_root:
            subprocess.run(["bash", a.example_root, root], check=True)
        for item in a.copy_crlf:
            source, relative = item.split("=", 1)
            copy_crlf(source, os.path.join(root, relative))
        command = command[:1] + ["--root", root] + command[1:]

    run = subprocess.run(command, capture_output=True, text=True, timeout=240)
    failures = []
    if run.returncode != a.exit:
        failures.append(f"exit code {run.returncode}, expected {a.exit}")
    if a.golden:
        failures.append(compare("stdout", run.stdout, a.golden, root))
    if a.golden_stderr:
        failures.append(compare("stderr", run.stderr, a.golden_stderr, root))
    for item in a.check_crlf:
        relative, _, lines = item.partition("=")
        failures.append(check_crlf(os.path.join(root, relative), int(lines) if lines else None))
    failures = [f for f in failures if f]
    if failures:
        print("\n".join(failures), file=sys.stderr)
        print(f"--- command: {' '.join(command)}\n--- stdout:\n{run.stdout}--- stderr:\n{run.stderr}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
