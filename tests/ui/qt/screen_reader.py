"""The running program as a screen reader meets it, read and driven through
pyatspi, the library Orca is built on: the controls' names, roles and
relations, the text interface counted in characters, editing through the
editable text interface, and the events a reader hears while the user types.

Usage: screen_reader.py PROGRAM_PID WORK_DIR
Every wait is on the program's state or on an event, with a bound.
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

PID = int(sys.argv[1])
WORK = sys.argv[2]
BOUND = 60.0  # seconds; only a hang should run a wait out
failures = []


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe):
    """Runs probe until it returns something true, handling events between."""
    end = time.monotonic() + BOUND
    while True:
        pump()
        try:
            found = probe()
        except Exception:  # the object may not be there yet
            found = None
        if found:
            return found
        if time.monotonic() > end:
            for failure in failures:
                print("FAIL:", failure)
            sys.exit(f"FAIL: timed out waiting for {what}")
        time.sleep(0.02)


def check(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: got {actual!r}, expected {expected!r}")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == PID:
            return app
    return None


app = wait_for("the program on the accessibility bus", application)
frame = wait_for("the window", lambda: app[0] if app.childCount > 0 else None)
controls = wait_for("the controls", lambda: list(frame) if frame.childCount >= 9 else None)


def by_role(role):
    found = [c for c in controls if c.getRole() == role]
    return sorted(found, key=lambda c: (c.queryComponent().getPosition(pyatspi.XY_SCREEN)[1],
                                        c.queryComponent().getPosition(pyatspi.XY_SCREEN)[0]))


boxes = by_role(pyatspi.ROLE_TEXT)
labels = by_role(pyatspi.ROLE_LABEL)
buttons = by_role(pyatspi.ROLE_PUSH_BUTTON)
if len(boxes) != 3 or len(labels) != 2 or len(buttons) != 4:
    sys.exit(f"FAIL: expected 3 boxes, 2 labels, 4 buttons; found {len(boxes)}, "
             f"{len(labels)}, {len(buttons)}")
source, insert, result = boxes  # top left, top right, bottom
label_source, label_insert = labels
paste_source, paste_insert, process, copy = buttons


def related(accessible, relation_type):
    """The names of the objects the accessible has the relation to."""
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == relation_type:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


# --- 1. Names: which box is which -------------------------------------------
for what, actual, expected in [
    ("window role", frame.getRole(), pyatspi.ROLE_FRAME),
    ("window name", frame.name, "Quelvaro"),
    ("source box name", source.name, "要处理的文本"),
    ("source box labelled by", related(source, pyatspi.RELATION_LABELLED_BY), ["要处理的文本"]),
    ("source label is label for", related(label_source, pyatspi.RELATION_LABEL_FOR),
     ["要处理的文本"]),
    ("insert box name", insert.name, "插入的内容"),
    ("insert box labelled by", related(insert, pyatspi.RELATION_LABELLED_BY), ["插入的内容"]),
    ("result box name", result.name, "处理结果"),
    ("first Paste name", paste_source.name, "粘贴"),
    ("first Paste description", paste_source.description, "粘贴到要处理的文本"),
    ("first Paste controls", related(paste_source, pyatspi.RELATION_CONTROLLER_FOR),
     ["要处理的文本"]),
    ("second Paste name", paste_insert.name, "粘贴"),
    ("second Paste description", paste_insert.description, "粘贴到插入的内容"),
    ("second Paste controls", related(paste_insert, pyatspi.RELATION_CONTROLLER_FOR),
     ["插入的内容"]),
    ("Process controls", related(process, pyatspi.RELATION_CONTROLLER_FOR), ["处理结果"]),
    ("Copy controls", related(copy, pyatspi.RELATION_CONTROLLER_FOR), ["处理结果"]),
]:
    check(what, actual, expected)

# --- 2. The text interface counts characters ---------------------------------
# Pasted as it is, with the first Paste button pressed through its action.
TEXT = "a𠮷b 😀c\r\n行二 中文词语\r\nhello world"
with open(f"{WORK}/text", "w", encoding="utf-8", newline="") as f:
    f.write(TEXT)
clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", f"{WORK}/text"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    wait_for("xclip on the clipboard", lambda: subprocess.run(
        ["xclip", "-selection", "clipboard", "-o"], capture_output=True).stdout
        == TEXT.encode())
    paste_source.queryAction().doAction(0)
    text = source.queryText()
    wait_for("the pasted text", lambda: text.getText(0, -1) == TEXT)
finally:
    clip.kill()
    clip.wait()

count = len(TEXT)
LINE = pyatspi.TEXT_BOUNDARY_LINE_START
WORD = pyatspi.TEXT_BOUNDARY_WORD_START
CHAR = pyatspi.TEXT_BOUNDARY_CHAR


def selected(start, end):
    text.setSelection(0, start, end)
    return tuple(text.getSelection(0))


def caret(offset):
    text.setCaretOffset(offset)
    return text.caretOffset


def at(offset, boundary):
    return tuple(text.getTextAtOffset(offset, boundary))


def attributes(offset):
    """The attributes but the family, which depends on the fonts installed,
    and the run they hold over."""
    found, start, end = text.getAttributeRun(offset, False)
    named = dict(attribute.split(":", 1) for attribute in found)
    return ({name: value for name, value in named.items() if name != "family-name"}, start, end)


for what, actual, expected in [
    ("count", text.characterCount, count),
    ("whole text", text.getText(0, -1), TEXT),
    ("text of one astral character", text.getText(1, 2), "𠮷"),
    ("text across astral characters", text.getText(1, 6), "𠮷b 😀c"),
    ("text of the second line", text.getText(8, 15), "行二 中文词语"),
    ("text past the end", text.getText(count - 3, count + 5), "rld"),
    ("selection after astral characters", selected(4, 9), (4, 9)),
    ("selection in Chinese", selected(11, 15), (11, 15)),
    ("caret after astral characters", caret(5), 5),
    ("caret in the last line", caret(20), 20),
    ("character 𠮷", at(1, CHAR), ("𠮷", 1, 2)),
    ("character 😀", at(4, CHAR), ("😀", 4, 5)),
    ("character 行", at(8, CHAR), ("行", 8, 9)),
    ("line at the start", at(0, LINE), ("a𠮷b 😀c\r\n", 0, 8)),
    ("line in Chinese", at(12, LINE), ("行二 中文词语\r\n", 8, 17)),
    ("last line", at(25, LINE), ("hello world", 17, count)),
    ("line at the end", at(count, LINE), ("hello world", 17, count)),
    ("word hello", at(19, WORD), ("hello", 17, 22)),
    ("word world", at(count - 1, WORD), ("world", 23, count)),
    # Chinese written without spaces is one word, as in GTK's boxes, where
    # Unicode's word boundaries part it into ideographs; the word stays
    # inside its line.
    ("word in Chinese", at(12, WORD), ("中文词语", 11, 15)),
    # One run of attributes over the whole text, which Orca reads out for
    # its text attributes command: the font drawn with, its size in points,
    # black on white.
    ("attributes", attributes(12), ({"size": "12", "fg-color": "0,0,0",
                                      "bg-color": "255,255,255"}, 0, count)),
    ("a family named", any(a.startswith("family-name:") and len(a) > 12
                           for a in text.getAttributeRun(12, False)[0]), True),
]:
    check(what, actual, expected)

# --- 3. Editing and events ---------------------------------------------------
events = []


def heard(event):
    events.append((event.type, event.source, event.detail1, event.any_data))


LISTENED = ("object:text-caret-moved", "object:text-changed")
pyatspi.Registry.registerEventListener(heard, *LISTENED)


def edit_and_type():
    editable = insert.queryEditableText()
    insert_text = insert.queryText()
    # Clicked, as no window manager gives the window the focus; keys then go
    # to the window under the pointer.
    x, y, width, height = insert.queryComponent().getExtents(pyatspi.XY_SCREEN)
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                    "click", "1"], check=True)
    wait_for("focus on the insert box", lambda: insert.getState().contains(pyatspi.STATE_FOCUSED))

    def insert_holds(expected):
        wait_for(f"the insert box holding {expected!r}",
                 lambda: insert_text.getText(0, -1) == expected)
        return True

    def key(*keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    # Each edit, and the change the reader hears of: where, and what.
    edits = [
        ("set the whole text", lambda: editable.setTextContents("x😀y"), "x😀y",
         ("insert", 0, "x😀y")),
        ("insert Chinese", lambda: editable.insertText(1, "中文", 2), "x中文😀y",
         ("insert", 1, "中文")),
        ("delete an astral character", lambda: editable.deleteText(3, 4), "x中文y",
         ("delete", 3, "😀")),
    ]
    for what, edit, expected, (kind, offset, changed) in edits:
        events.clear()
        edit()
        check(what, insert_holds(expected), True)
        try:
            wait_for(f"the reader hearing of: {what}", lambda: any(
                e[0] == f"object:text-changed:{kind}" and e[1] == insert and e[2] == offset
                and e[3] == changed for e in events))
        except SystemExit as timeout:
            failures.append(str(timeout).removeprefix("FAIL: ") + f"; heard {events!r}")
    # Each edit is one undo step, as a typed key is.
    for undone in ("x中文😀y", "x😀y"):
        key("ctrl+z")
        check(f"undo back to {undone!r}", insert_holds(undone), True)

    # A caret-moved event after each typed character, at the caret's new place.
    editable.setTextContents("")
    insert_holds("")
    insert_text.setCaretOffset(0)
    for typed, offset in (("a", 1), ("中", 2), ("b", 3), ("😀", 4)):
        events.clear()
        subprocess.run(["xdotool", "type", "--delay", "100", typed], check=True)
        insert_holds("a中b😀"[:offset])
        try:
            wait_for(f"a caret-moved event after typing {typed}", lambda: any(
                e[1] == insert and e[2] == offset for e in events))
        except SystemExit as timeout:
            failures.append(str(timeout).removeprefix("FAIL: "))


try:
    edit_and_type()
except NotImplementedError:
    failures.append("the insert box has no editable text interface")
pyatspi.Registry.deregisterEventListener(heard, *LISTENED)


# --- 4. What Process tells a reader --------------------------------------------
# A notification that starts showing, in the window's words, which no control
# of the window holds: the window's controls are as many as before.
def process_and_hear_notice():
    shown = []

    def heard_shown(event):
        if event.detail1 == 1:
            shown.append((event.source.getRole(), event.source.name))

    pyatspi.Registry.registerEventListener(heard_shown, "object:state-changed:showing")
    try:
        process.queryAction().doAction(0)
        # Three source rows, each under the heading.
        wait_for("a notification after Process",
                 lambda: (pyatspi.ROLE_NOTIFICATION, "处理完成，6 行") in shown)
    except SystemExit as timeout:
        failures.append(str(timeout).removeprefix("FAIL: ") + f"; heard {shown!r}")
    finally:
        pyatspi.Registry.deregisterEventListener(heard_shown, "object:state-changed:showing")
    check("controls after Process", frame.childCount, len(controls))


process_and_hear_notice()

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("PASS: names, relations, the text in characters, editing and caret events, "
      "the notice after Process")
