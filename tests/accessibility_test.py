# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the running planner through AT-SPI as a screen reader does, hears
# what Orca speaks, and types with xdotool as a user does: the logon fields
# by their labels, a password that no event, property or interface ever
# carries and that Orca never speaks, the notice's text, the page named by
# its heading with its thirteen rows, the focus row, a note on its row, and
# the next day's page, each change announced and spoken as it happens;
# the events of a calendar beside the notes of the next day: a stand-up in
# its row and a birthday of the whole day beside the heading.
# usage: accessibility_test.py PLANNER WORK-FOLDER ORCA
# The planner runs in WORK-FOLDER/folder; Orca's log goes to
# WORK-FOLDER/orca.log and the planner's output to WORK-FOLDER/planner.log.
import datetime
import os
import re
import struct
import subprocess
import sys
import threading
import time
import tty

import pyatspi
from gi.repository import GLib

HOURS = ["8:00A", "9:00A", "10:00A", "11:00A", "12:00P", "1:00P", "2:00P",
         "3:00P", "4:00P", "5:00P", "6:00P", "7:00P", "8:00P"]
# The date, and the events of the whole day beside it.
HEADING = re.compile(r"^[A-Z]+DAY [A-Z]+ [0-9]{1,2}, [0-9]{4}( .*)?$")
PROGRAM, WORK, ORCA = sys.argv[1], sys.argv[2], sys.argv[3]
# Generous for a loaded machine: every wait ends as soon as its condition
# holds.
WAIT = 60
processes = []


def fail(message):
    print("FAIL:", message)
    app = planner()
    if app is not None:
        dump(app)
    stop()
    sys.exit(1)


def stop():
    for process in reversed(processes):
        process.kill()
        process.wait()


def dump(node, depth=0):
    try:
        print("  " * depth, node.getRoleName(), repr(node.name), repr(node.description))
        for child in node:
            if child is not None and depth < 10:
                dump(child, depth + 1)
    except Exception as error:  # a window that went away while we read it
        print("  " * depth, "(gone:", error, ")")


def planner():
    if len(processes) < 2:
        return None
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == processes[1].pid:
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


def wait_for(what, match, seconds=WAIT):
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


def pump_until(done, seconds=WAIT):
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


def plain(name, heading):
    """A row's name without the heading that the first row to have the
    focus after a page turn carries."""
    return name[len(heading) + 2:] if name.startswith(heading + ", ") else name


def rows(list_node):
    return [plain(list_node.getChildAtIndex(i).name, list_node.name)
            for i in range(list_node.childCount)]


# ---- what Orca speaks ---------------------------------------------------
# Orca writes its log through Python's buffered files, line by line only
# to a terminal: its log goes to a pseudo-terminal that this test reads.
spoken = []
spoken_lock = threading.Lock()
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)'\s*[\[{]")


def read_orca_log(master):
    with open(os.path.join(WORK, "orca.log"), "ab") as log:
        pending = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return
            if not chunk:
                return
            log.write(chunk)
            log.flush()
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                found = UTTERANCE.search(line.decode("utf-8", "replace"))
                if found:
                    with spoken_lock:
                        spoken.append(found.group(1).strip())


def start_orca():
    master, slave = os.openpty()
    tty.setraw(slave)
    threading.Thread(target=read_orca_log, args=(master,), daemon=True).start()
    prefs = os.path.join(WORK, "orca-prefs")
    os.makedirs(prefs, exist_ok=True)
    # Orca does not start while another process of this user is named
    # orca (another test's, or the user's own): it runs in a process
    # namespace of its own, where it is the only one. Without root, a user
    # namespace lets it make that.
    alone = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
    if os.geteuid() != 0:
        alone[1:1] = ["--user", "--map-root-user"]
    processes.append(subprocess.Popen(
        alone + [ORCA, "-d", "braille", "-d", "braille-monitor", "-u", prefs,
                 "--debug-file", os.ttyname(slave)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))


def mark():
    with spoken_lock:
        return len(spoken)


def said_since(start):
    with spoken_lock:
        return spoken[start:]


def wait_spoken(what, start, match, seconds=WAIT):
    """The first utterance since start that matches; fails after seconds."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        for text in said_since(start):
            if match(text):
                return text
        pump(0.1)
    fail("Orca never spoke %s; it spoke %r" % (what, said_since(start)))


# ---- every event the planner sends --------------------------------------
events = []


def on_any_event(event):
    try:
        source = event.source
        events.append((event.type, source.getRole(), source.name or "",
                       event.any_data if isinstance(event.any_data, str) else ""))
    except Exception:
        pass


def pump(seconds):
    deadline = time.time() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.time() >= deadline:
            return
        time.sleep(0.02)


def put_events(day, events):
    """The record of events of day for carla, whose password typed below
    begins with "qz", as vorlix-admin import writes it: each event is
    (start minute, end minute, flags, UID, summary)."""
    key = (ord("q") + ord("z")) % 256
    data = b"VXEV" + bytes([len(events)])
    for start, end, flags, uid, summary in events:
        texts = uid.encode() + summary.encode()
        data += struct.pack("<HHBBBH", start, end, flags, len(uid.encode()), 0,
                            len(summary.encode()))
        data += bytes((b + key) % 256 for b in texts)
    folder = os.path.join(WORK, "folder", "carla")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    name = "c%02d%02d%02d.evt" % (day.month - 1, day.day, day.year % 100)
    with open(os.path.join(folder, name), "wb") as record:
        record.write(data)
    os.chmod(os.path.join(folder, name), 0o600)


STANDUP = "10:00A 10:30\u201310:45 Stand-up"
put_events(datetime.date.today() + datetime.timedelta(days=1),
           [(0, 1440, 1, "bday@phone", "Ana's birthday"), (630, 645, 0, "standup@phone", "Stand-up")])

start_orca()
wait_spoken("that it runs", 0, lambda t: t == "Screen reader on.", seconds=120)
pyatspi.Registry.registerEventListener(on_any_event, "object", "window", "focus")
with open(os.path.join(WORK, "planner.log"), "wb") as planner_log:
    processes.append(subprocess.Popen(
        [PROGRAM], cwd=os.path.join(WORK, "folder"), stdout=planner_log,
        stderr=subprocess.STDOUT,
        env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")))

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
password_field = wait_for("the focus in the Password field",
                          with_focus(role_named(pyatspi.ROLE_PASSWORD_TEXT, "Password")))
wait_spoken("the Password field", 0, lambda t: t.startswith("Password"))

# The password: typed, a character taken back, and typed past the field's
# eight characters, which the field cuts. None of its characters may leave
# the field: every event of the field carries at most bullets, no event
# carries two of its characters in a row, its text reads as bullets, and
# Orca speaks none of its letters.
before_password = mark()
events.clear()
typed = ["qzjxw", "vkyqzj"]
type_text(typed[0])
keys("BackSpace")
type_text(typed[1])
deadline = time.time() + WAIT
while time.time() < deadline and password_field.queryText().characterCount != 8:
    time.sleep(0.1)
secret = password_field.queryText()
if secret.characterCount != 8 or set(secret.getText(0, -1)) != {"\u2022"}:
    fail("the password field reads %r" % secret.getText(0, -1))
for offset in range(8):
    for boundary in (pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START,
                     pyatspi.TEXT_BOUNDARY_LINE_START):
        piece = secret.getTextAtOffset(offset, boundary)[0]
        if set(piece) - {"\u2022"}:
            fail("the password field reads %r at %d" % (piece, offset))
if password_field.name != "Password" or password_field.description:
    fail("the password field is described as %r, %r" % (password_field.name,
                                                       password_field.description))
pairs = {word[i:i + 2] for word in typed for i in range(len(word) - 1)}
letters = set("".join(typed))
keys("Return")
pump(1)

# A new user types the password a second time: the notice says so, and
# the logon dialog comes back with the keyboard in its Password field.
wait_spoken("the notice asking again", before_password,
            lambda t: t == "New user: type the same password again!")
keys("Return")
wait_for("the focus in the Password field again",
         with_focus(role_named(pyatspi.ROLE_PASSWORD_TEXT, "Password")))
type_text((typed[0][:-1] + typed[1])[:8])
keys("Return")
pump(1)

# The notice reads its text.
wait_spoken("the notice", before_password, lambda t: t == "New User Added!")
pump(1)
heard = said_since(before_password)
heard = heard[:heard.index("New User Added!")]
told = [e for e in events if e[1] == pyatspi.ROLE_PASSWORD_TEXT and set(e[3]) - {"\u2022"}]
if told:
    fail("the password field told %r" % told)
if not any(e[1] == pyatspi.ROLE_PASSWORD_TEXT and e[0].startswith("object:text-changed:insert")
           for e in events):
    fail("the password field told nothing of the typing: %r" % events[:40])
for event in events:
    if any(pair in (event[2] + " " + event[3]).lower() for pair in pairs):
        fail("an event carried the password: %r" % (event,))
for text in heard:
    if text.lower() in letters or any(pair in text.lower() for pair in pairs):
        fail("Orca spoke the password: %r among %r" % (text, heard))
print("password typed; Orca spoke %r" % heard)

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
before_page = mark()
keys("Return")

# The page: named by its heading, thirteen rows from the top down. Orca
# speaks the heading and the focus row.
first = page()
heading = first.name
if rows(first) != HOURS:
    fail("the rows read %r" % rows(first))
# The heading comes with the row, or on its own before it where the page
# had the focus already between the logon's two dialogs.
def heading_then_row():
    said = said_since(before_page)
    for n, text in enumerate(said):
        if text.startswith(heading) and (text.endswith("8:00A.") or "8:00A." in said[n + 1:]):
            return True
    return False


pump_until(heading_then_row)
if not heading_then_row():
    fail("Orca never spoke the heading with the 8:00A row; it spoke %r" % said_since(before_page))

# The focus row starts on 8:00A; two rows down is 10:00A, focused.
wait_for("the focus on the 8:00A row", with_focus(lambda n: plain(n.name, heading) == "8:00A"))
before_down = mark()
keys("Down", "Down")
def focused_rows():
    return [r.name for r in first if r.getState().contains(pyatspi.STATE_FOCUSED)]
deadline = time.time() + WAIT
while time.time() < deadline and focused_rows() != ["10:00A"]:
    time.sleep(0.1)
focused = focused_rows()
if focused != ["10:00A"]:
    fail("the focused rows are %r" % focused)
wait_spoken("the 10:00A row", before_down, lambda t: t == "10:00A.")

pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")

# Enter opens the note dialog of that row; its field is named by the row.
keys("Return")
wait_for("the focus in the note field",
         with_focus(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "10:00A"))
type_text("Dentist")
before_note = mark()
keys("Return")
deadline = time.time() + WAIT
while time.time() < deadline and rows(page())[2] != "10:00A Dentist":
    time.sleep(0.1)
if rows(page())[2] != "10:00A Dentist":
    fail("after the note the rows read %r" % rows(page()))
pump_until(lambda: "10:00A Dentist" in renamed)
if "10:00A Dentist" not in renamed:
    fail("the new note was not announced: %r" % renamed)
wait_spoken("the row with its note", before_note, lambda t: t.endswith("10:00A Dentist."))

# Page Down: the next day's heading and an empty page; Orca speaks the new
# heading with the focus row. Page Up: the day before again, with its note.
before_turn = mark()
keys("Next")
deadline = time.time() + WAIT
while time.time() < deadline and page().name == heading:
    time.sleep(0.1)
if page().name == heading or rows(page()) != HOURS[:2] + [STANDUP] + HOURS[3:]:
    fail("after Page Down: %r %r" % (page().name, rows(page())))
next_heading = page().name
if not next_heading.endswith("  Ana's birthday"):
    fail("the next day's heading is %r" % next_heading)
pump_until(lambda: next_heading in renamed)
if page().name not in renamed:
    fail("the next day was not announced: %r" % renamed)
wait_spoken("the next day's heading with the stand-up", before_turn,
            lambda t: t == next_heading + ", " + STANDUP + ".")
before_back = mark()
keys("Prior")
wait_spoken("the day before with its note", before_back,
            lambda t: t == heading + ", 10:00A Dentist.")
print("PASS: %s, then %s" % (heading, next_heading))
stop()
