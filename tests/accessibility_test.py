# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the running planner through AT-SPI as a screen reader does, and
# types with xdotool as a user does: the logon fields by their labels, the
# notice's text, the page named by its heading with its thirteen rows, the
# focus row, a note on its row, and the next day's page, with the changes
# announced as they happen.
# usage: accessibility_test.py PLANNER-PID
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

HOURS = ["8:00A", "9:00A", "10:00A", "11:00A", "12:00P", "1:00P", "2:00P",
         "3:00P", "4:00P", "5:00P", "6:00P", "7:00P", "8:00P"]
HEADING = re.compile(r"^[A-Z]+DAY [A-Z]+ [0-9]{1,2}, [0-9]{4}$")


def fail(message):
    print("FAIL:", message)
    app = planner()
    if app is not None:
        dump(app)
    sys.exit(1)


def dump(node, depth=0):
    try:
        print("  " * depth, node.getRoleName(), repr(node.name), repr(node.description))
        for child in node:
            if child is not None and depth < 10:
                dump(child, depth + 1)
    except Exception as error:  # a window that went away while we read it
        print("  " * depth, "(gone:", error, ")")


def planner():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == int(sys.argv[1]):
            return app
    return None


def find(node, match):
    """The first node of the tree below node, depth first, that matches."""
    try:
        if match(node):
            return node
        for child in node:
            if child is not None:
                found = find(child, match)
                if found is not None:
                    return found
    except Exception:
        pass
    return None


def wait_for(what, match, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        app = planner()
        found = find(app, match) if app is not None else None
        if found is not None:
            return found
        time.sleep(0.1)
    fail("never found " + what)


def role_named(role, name):
    return lambda n: n.getRole() == role and n.name == name


def with_focus(match):
    """Matches what match matches once it has the keyboard focus: xdotool
    types into whatever window has it, so typing waits for it."""
    def has_focus(n):
        return match(n) and n.getState().contains(pyatspi.STATE_FOCUSED)
    return has_focus


# What the planner announced: the names of the objects whose name changed.
renamed = []


def on_name_change(event):
    try:
        renamed.append(event.source.name)
    except Exception:
        pass


def pump_until(done, seconds=30):
    """Delivers the events that came until done() holds, at most seconds."""
    deadline = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < deadline:
        while context.iteration(False):
            pass
        if done():
            return
        time.sleep(0.05)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "50", *names], check=True)
    time.sleep(0.3)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def page():
    return wait_for("the page", lambda n: n.getRole() == pyatspi.ROLE_LIST
                    and HEADING.match(n.name or ""))


def rows(list_node):
    return [list_node.getChildAtIndex(i).name for i in range(list_node.childCount)]


# The logon dialog: its fields are named by their labels.
wait_for("the User ID field", role_named(pyatspi.ROLE_TEXT, "User ID"))
wait_for("the Password field", role_named(pyatspi.ROLE_PASSWORD_TEXT, "Password"))
wait_for("the logon dialog", lambda n: n.getRole() == pyatspi.ROLE_DIALOG
         and find(n, role_named(pyatspi.ROLE_TEXT, "User ID")) is not None)
# Under a real window manager the dialog opens centred over the window.
def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x + box.width / 2, box.y + box.height / 2)


def centred_over_frame(node):
    frame = wait_for("the main window", role_named(pyatspi.ROLE_FRAME, "Vorlix to Do"))
    (dx, dy), (fx, fy) = centre(node), centre(frame)
    # The frame's extents may hold the window manager's title bar or not.
    return abs(dx - fx) <= 2 and abs(dy - fy) <= 30


logon = wait_for("the logon dialog", lambda n: n.getRole() == pyatspi.ROLE_DIALOG)
deadline = time.time() + 30
while time.time() < deadline and not centred_over_frame(logon):
    time.sleep(0.1)
if not centred_over_frame(logon):
    fail("the logon dialog is not centred over the window: %r and %r" % (
        centre(logon), centre(wait_for("frame", role_named(pyatspi.ROLE_FRAME, "Vorlix to Do")))))
wait_for("the focus in the User ID field",
         with_focus(role_named(pyatspi.ROLE_TEXT, "User ID")))
type_text("carla")
keys("Tab")
wait_for("the focus in the Password field",
         with_focus(role_named(pyatspi.ROLE_PASSWORD_TEXT, "Password")))
type_text("pw")
keys("Return")

# The notice reads its text.
notice = wait_for("the notice", lambda n: n.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)
                  and (n.description == "New User Added!"
                       or find(n, lambda c: c.name == "New User Added!") is not None))
if notice.name != "Vorlix to Do":
    fail("the notice is titled %r" % notice.name)
has_focus = lambda n: n.getState().contains(pyatspi.STATE_FOCUSED)
deadline = time.time() + 30
while time.time() < deadline and find(notice, has_focus) is None:
    time.sleep(0.1)
if find(notice, has_focus) is None:
    fail("the notice never had the focus")
keys("Return")

# The page: named by its heading, thirteen rows from the top down.
first = page()
heading = first.name
if rows(first) != HOURS:
    fail("the rows read %r" % rows(first))

# The focus row starts on 8:00A; two rows down is 10:00A, focused.
wait_for("the focus on the 8:00A row", with_focus(lambda n: n.name == "8:00A"))
keys("Down", "Down")
def focused_rows():
    return [r.name for r in first if r.getState().contains(pyatspi.STATE_FOCUSED)]
deadline = time.time() + 30
while time.time() < deadline and focused_rows() != ["10:00A"]:
    time.sleep(0.1)
focused = focused_rows()
if focused != ["10:00A"]:
    fail("the focused rows are %r" % focused)

pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")

# Enter opens the note dialog of that row; its field is named by the row.
keys("Return")
wait_for("the focus in the note field",
         with_focus(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "10:00A"))
type_text("Dentist")
keys("Return")
deadline = time.time() + 30
while time.time() < deadline and rows(page())[2] != "10:00A Dentist":
    time.sleep(0.1)
if rows(page())[2] != "10:00A Dentist":
    fail("after the note the rows read %r" % rows(page()))
pump_until(lambda: "10:00A Dentist" in renamed)
if "10:00A Dentist" not in renamed:
    fail("the new note was not announced: %r" % renamed)

# Page Down: the next day's heading and an empty page.
keys("Next")
deadline = time.time() + 30
while time.time() < deadline and page().name == heading:
    time.sleep(0.1)
if page().name == heading or rows(page()) != HOURS:
    fail("after Page Down: %r %r" % (page().name, rows(page())))
next_heading = page().name
pump_until(lambda: next_heading in renamed and "10:00A" in renamed)
if page().name not in renamed or "10:00A" not in renamed:
    fail("the next day was not announced: %r" % renamed)
print("PASS: %s, then %s" % (heading, page().name))
