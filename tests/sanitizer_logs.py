#!/usr/bin/env python3
"""Runs a test with the sanitizers' reports of every process it starts sent
to a folder of its own, and fails when any report is found there: a child
process's standard error is /dev/null, so its report would be lost.

    sanitizer_logs.py COMMAND [ARGS...]

A test that crashes a process on purpose names it with a file
"expected.<pid>" in the folder (VESK_SANITIZER_LOG_DIR); that process's
report is expected. The exit code is the test's, or 1 when a report of a
fault was found.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# What a report of a fault holds: AddressSanitizer's and LeakSanitizer's
# "ERROR:", UndefinedBehaviorSanitizer's "runtime error:".
FINDINGS = ("ERROR:", "runtime error:")


def with_log_path(name, folder, prefix):
    options = os.environ.get(name, "")
    path = "log_path=" + os.path.join(folder, prefix)
    return options + ":" + path if options else path


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    folder = tempfile.mkdtemp(prefix="vesk-sanitizer-")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = with_log_path("ASAN_OPTIONS", folder, "asan")
    env["UBSAN_OPTIONS"] = with_log_path("UBSAN_OPTIONS", folder, "ubsan")
    env["VESK_SANITIZER_LOG_DIR"] = folder
    try:
        code = subprocess.call(sys.argv[1:], env=env)
        names = sorted(os.listdir(folder))
        expected = {n.split(".", 1)[1] for n in names if n.startswith("expected.")}
        reports = []
        for name in names:
            if name.startswith("expected.") or name.rsplit(".", 1)[-1] in expected:
                continue
            with open(os.path.join(folder, name), errors="replace") as f:
                text = f.read()
            # A finding, not the leak checker's complaint that a process was
            # killed while it checked ("Unable to get registers from thread").
            finding = any(mark in text for mark in FINDINGS)
            print("sanitizer %s %s:\n%s" % ("report" if finding else "note", name, text))
            if finding:
                reports.append(name)
        if reports:
            print("FAIL: %d sanitizer report(s) of the test's processes" % len(reports))
            return 1
        return code
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
