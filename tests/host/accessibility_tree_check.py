#!/usr/bin/python3
"""What a screen reader sees of the real window, read through AT-SPI.

Run inside an X server and a D-Bus session of its own (the CMake test wraps it in xvfb-run
and dbus-run-session): starts the app on a scratch store, finds it on the accessibility
bus, places a part with the keyboard alone and checks the names, roles and descriptions on
the way. Exits non-zero with a list of what was wrong.

    accessibility_tree_check.py APP
"""

import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    sys.exit("accessibility_tree_check: python3-pyatspi is missing (run scripts/setup test)")

APP_NAME = "Voltaro"
XK_RETURN = 0xFF0D


def wait_for(what, predicate, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = predicate()
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"accessibility_tree_check: timed out waiting for {what}")


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP_NAME:
            return app
    return None


def nodes(node, depth=0):
    yield node
    if depth > 60:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child, depth + 1)


def named(app, name):
    return next((n for n in nodes(app) if n.name == name), None)


def shown_and_focusable(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_FOCUSABLE)


def where(node):
    chain = []
    while node is not None and len(chain) < 6:
        chain.append(f"{node.getRoleName()} {node.name!r}")
        node = node.parent
    return " in ".join(chain)


def check(app):
    problems = []

    def expect(condition, text):
        if not condition:
            problems.append(text)

    # What the keyboard reaches first: palette items, the circuit tab, the canvas.
    canvas = wait_for("the canvas", lambda: named(app, "Circuit canvas"))
    for name in ("Search parts", "Resistor", "Circuit 1", "Circuit canvas", "Fit"):
        node = named(app, name)
        expect(node is not None and shown_and_focusable(node), f"{name!r} cannot take focus")
    roles = {"Search parts": "text", "Zoom in": "push button", "Add circuit": "push button",
             "Circuit canvas": "canvas"}
    for name, role in roles.items():
        node = named(app, name)
        expect(node is not None and node.getRoleName() == role,
               f"{name!r} should be a {role}, is {node.getRoleName() if node else 'missing'}")
    empty = canvas.description
    expect(bool(empty), "the empty canvas has no description")

    # Enter on a palette item places the part; the canvas then describes it and the
    # inspector shows its value with a name.
    # (Without a window manager the window never becomes active, so the focus state is not
    # reported; the key goes to the focused widget all the same.)
    resistor = named(app, "Resistor")
    placed = lambda: canvas.description != empty and "Resistor" in canvas.description
    for _ in range(3):
        resistor.queryComponent().grabFocus()
        time.sleep(1.0)  # focus moves through the event loop, slow on a loaded machine
        pyatspi.Registry.generateKeyboardEvent(XK_RETURN, None, pyatspi.KEY_SYM)
        deadline = time.time() + 10
        while time.time() < deadline and not placed():
            time.sleep(0.2)
        if placed():
            break
    expect(placed(), "Enter on the palette's Resistor placed nothing the canvas describes")
    if not placed():
        return problems
    field = wait_for("the inspector's value field", lambda: next(
        (n for n in nodes(app) if n.name.startswith("Resistance") and shown_and_focusable(n)
         and n.getRoleName() == "text"), None), 30)
    for arrow in ("Increase ", "Decrease "):
        node = named(app, arrow + field.name)
        expect(node is not None and node.getRoleName() == "push button",
               f"the field's arrow {arrow.strip().lower()} has no named button")

    # Everything shown that can take focus says what it is.
    for node in nodes(app):
        if shown_and_focusable(node) and not node.name.strip():
            problems.append("no accessible name: " + where(node))
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    scratch = tempfile.mkdtemp(prefix="voltaro-atspi-")
    env = dict(os.environ,
               VOLTARO_STORE=os.path.join(scratch, "store.db"),
               QT_QPA_PLATFORM="xcb",
               # What a running screen reader would switch on.
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app_process = subprocess.Popen([sys.argv[1]], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the app on the accessibility bus", find_app)
        problems = check(app)
    finally:
        app_process.terminate()
        try:
            app_process.wait(10)
        except subprocess.TimeoutExpired:
            app_process.kill()
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
