#!/usr/bin/env python3
"""scripts/check-layers on small trees: a tree whose includes run one way passes, and each tree with one
include against the direction fails and names that include's file, line and rule.

  checklayers_cases.py path/to/check-layers
"""
import os
import subprocess
import sys
import tempfile

# A tree of every kind of include the folders may make.
RIGHT = {
    "src/app/main.cpp": '#include "base/mpapplication.h"\n#include "shell/startup.h"\n',
    "src/app/base/mpapplication.h": "#pragma once\n#include <QApplication>\n",
    "src/app/base/settings.cpp": '#include "base/settings.h"\n\n#include "log/log.h"\n#include <QSettings>\n',
    "src/app/browser/datamodel.cpp": '#include "browser/datamodel.h"\n#include "base/iconfont.h"\n',
    "src/app/browser/sub/part.h": '#include "widgets/guardedcall.h"\n',
    "src/app/widgets/guardedcall.h": "#pragma once\n",
    "src/app/window/plenarwindow.cpp": '#include "window/plenarwindow.h"\n#include "browser/datamodel.h"\n'
    '#include "base/style.h"\n#include "ui_plenarwindow.h"\n',
    "src/app/window/plenarwindow.ui": "<customwidget><header>base/elidedlabel.h</header></customwidget>\n",
    "src/app/shell/startup.cpp": '#include "shell/startup.h"\n#include "window/plenarwindow.h"\n'
    '#include "base/logger.h"\n',
    "src/app/shell/notes.txt": '#include "window/plenarwindow.h"\n',
    "src/core/log/log.h": '#include "window/plenarwindow.h"\n',
    "tests/app/shell/tst_startup.cpp": '#include "shell/startup.h"\n#include "window/plenarwindow.h"\n',
}

# (what it shows, file, its text, the line and rule reported).
WRONG = [
    ("base includes another folder", "src/app/base/style.cpp", '#include "base/style.h"\n#include "browser/datamodel.h"\n',
     "src/app/base/style.cpp:2: base/ includes no other folder of src/app, here browser/"),
    ("base includes the window, in angle brackets", "src/app/base/logger.h", "#pragma once\n\n#include <window/datatab.h>\n",
     "src/app/base/logger.h:3: base/ includes no other folder of src/app, here window/"),
    ("another folder includes the window", "src/app/browser/datatreeview.cpp", '  #  include "window/plenarwindow.h"\n',
     "src/app/browser/datatreeview.cpp:1: only shell/ includes window/"),
    ("a form's custom widget from the window", "src/app/widgets/panel.ui", "<ui>\n<header>window/runbanner.h</header>\n",
     "src/app/widgets/panel.ui:2: only shell/ includes window/"),
    ("a file below a folder's subfolder", "src/app/browser/sub/deep.h", '#include "shell/startup.h"\n',
     "src/app/browser/sub/deep.h:1: only main.cpp and the tests include shell/"),
    ("the window includes the start-up", "src/app/window/sessioncommands.cpp", '#include "shell/welcomewidget.h"\n',
     "src/app/window/sessioncommands.cpp:1: only main.cpp and the tests include shell/"),
    ("main includes the window", "src/app/main.cpp", '#include "shell/startup.h"\n#include "window/plenarwindow.h"\n',
     "src/app/main.cpp:2: only shell/ includes window/"),
    ("a file at src/app's root other than main includes shell", "src/app/other.cpp", '#include "shell/startup.h"\n',
     "src/app/other.cpp:1: only main.cpp and the tests include shell/"),
]


def write(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(script, root):
    done = subprocess.run([sys.executable, script, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def main():
    script = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        right = os.path.join(scratch, "right")
        write(right, RIGHT)
        status, output = run(script, right)
        if status != 0:
            failures.append("the right tree: status %d, not 0\n%s" % (status, output))
        for number, (what, relative, text, expected) in enumerate(WRONG):
            root = os.path.join(scratch, "wrong%d" % number)
            write(root, dict(RIGHT, **{relative: text}))
            status, output = run(script, root)
            reported = [line for line in output.splitlines() if line.startswith("src/")]
            if status != 1 or len(reported) != 1 or not reported[0].startswith(expected):
                failures.append("%s: status %d, not 1, or not one line starting %r\n%s" % (what, status, expected, output))
        status, output = run(script, os.path.join(scratch, "nothing"))
        if status != 2:
            failures.append("a folder without src/app: status %d, not 2\n%s" % (status, output))
    for failure in failures:
        print("FAIL " + failure)
    print("%d of %d cases failed" % (len(failures), len(WRONG) + 2))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
