"""What Orca says while the real program is driven with keys, against a
table of cases: the keys pressed, then Orca's words, one utterance a line
(Orca's echo of the keys pressed left out).

Every case ends with a key that changes nothing, F12, and waits for its echo
("F12"): Orca speaks in order, so what it says between a case's keys and
that echo is all it says for the case, and how soon the echo comes tells
whether Orca answers at once: after Copy of a whole sheet, and after
Process has been told in a small box, within a second of its usual answer.

A case that fails shows what went on meanwhile: the speech file's last
lines, Orca's own debug log (WORK_DIR/orca-debug.log) since the case began,
the AT-SPI events this process heard since then, and the program's warnings
that a key reached the reader too late.

Usage: orca_speech.py SPEECH_FILE WORK_DIR NAME=PID...
Every wait is on Orca's speech file or on the program's state, with a bound,
and ends at once when one of the processes named has ended.
"""

import collections
import datetime
import os
import re
import statistics
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

SPEECH = sys.argv[1]
WORK = sys.argv[2]
PROCESSES = dict(arg.split("=", 1) for arg in sys.argv[3:])
PROGRAM = int(PROCESSES["program"])
# Whether the program may be given less memory than a command needs: not
# under AddressSanitizer, which then ends it.
MEMORY_CAN_RUN_OUT = os.environ.get("MEMORY_CAN_RUN_OUT", "yes") == "yes"
BOUND = 30.0  # seconds; only a hang should run a wait out
SHEET_BOUND = 300.0  # seconds, for a command on a whole sheet
# The seconds beyond its usual answer Orca may take to answer a key after a
# command: after Process in a small box; on a whole sheet, after Copy; after
# Paste, Process and Ctrl+A, whose events or questions bring it the whole
# sheet's text, tens of megabytes, a little more, and the time this process
# takes to read the whole sheet over the bus in the same run: on a busy
# machine that reading alone takes seconds.
AT_ONCE = 1.0
SOON = 5.0
SYNC = "F12"
SYNC_ECHO = "F12"

# What Orca says for a key it echoes, by the key's name in xdotool.
ECHOES = {
    "shift": "left shift", "ctrl": "left control", "Tab": "tab", "space": "space",
    "Page_Down": "page down", "Page_Up": "page up", "KP_Enter": "return",
    "KP_Add": "plus", "KP_Subtract": "dash", "a": "a", "q": "q", "Return": "return",
}


class Failed(Exception):
    pass


class Stuck(Failed):
    """Orca or the program stopped answering, or one of them ended: the
    cases after it cannot run."""


def ended():
    """The first of the test's processes that is no longer running."""
    for name, pid in PROCESSES.items():
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return name
        except FileNotFoundError:
            return name
    return None


# --- What went on around a failure --------------------------------------------
#
# This process listens to the events Orca listens to, as one more AT-SPI
# client: each noted with the time it was heard, a few fields and at most 60
# characters of its text, never a question back to the program. It stops
# listening to text changes before the whole sheet.

EVENT_TYPES = ("object:text-caret-moved", "object:text-changed",
               "object:text-selection-changed", "object:state-changed:focused",
               "focus:", "window:activate", "window:deactivate")
events = collections.deque(maxlen=5000)


def clock():
    """The time of day as Orca's debug log writes it."""
    return datetime.datetime.now().strftime("%H:%M:%S.%f")


def note_event(event):
    data = event.any_data
    if isinstance(data, str):
        data = repr(data[:60]) + (f"... ({len(data)} characters)" if len(data) > 60 else "")
    elif data is not None and not isinstance(data, (int, float, bool)):
        data = type(data).__name__
    source = getattr(event.source, "path", "?") if event.source is not None else "-"
    events.append(f"{clock()} {event.type} {event.detail1} {event.detail2} {data} {source}")


def listen():
    pyatspi.Registry.registerEventListener(note_event, *EVENT_TYPES)


def hear_events():
    """Hands the events that have come in to note_event."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


STAMP = re.compile(r"\d\d:\d\d:\d\d\.\d+")


def lines_since(path, since, most):
    """The lines of a log whose time of day (at the start of a line, as
    Orca's debug log and the program's log write it) is the mark's or later,
    with the lines without one that follow them: at most the last most."""
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
    except FileNotFoundError:
        return [f"({path} is not there)"]
    kept = []
    keep = False
    for line in lines:
        stamp = STAMP.match(line)
        if stamp:
            keep = stamp.group() >= since[:len(stamp.group())]
        if keep:
            kept.append(line)
    return kept[-most:]


def report(since):
    """Shows what went on since the time of day given: a failure's evidence."""
    hear_events()
    with open(SPEECH, encoding="utf-8", errors="replace") as speech:
        said = speech.read().splitlines()
    shown = [f"--- the speech file's last lines (the case began at {since})", *said[-20:]]
    shown += ["--- the AT-SPI events heard since", *[e for e in events if e >= since][-200:]]
    shown += ["--- the program's log since, with its keys the reader answered too late",
              *lines_since(f"{WORK}/program.log", since, 40)]
    # A key Orca answered too late reaches the window as well: a key of its
    # own (KP_Enter, KP_Up) then also acts on the box. The program waits 9 s
    # for the answer and warns when it gives up; Qt's bridge, where it hands
    # on the keys, waits a tenth of a second (keyEventError).
    late = key_errors()
    stamps = [STAMP.match(line) for line in late]
    during = [stamp for stamp in stamps if stamp and stamp.group() >= since[:len(stamp.group())]]
    shown.append(f"(late keys: {len(during)} since the case began, {len(late)} in the whole "
                 f"run: key presses and releases the program gave its window as well, as Orca had not "
                 f"answered in time)")
    # Orca writes its debug log through a buffer: its last lines may still
    # be on their way.
    shown += ["--- Orca's debug log since (its last 150 lines)",
              *lines_since(f"{WORK}/orca-debug.log", since, 150)]
    print("\n".join("    " + line for line in shown), flush=True)


def key_errors():
    try:
        with open(f"{WORK}/program.log", encoding="utf-8", errors="replace") as log:
            return [line for line in log
                    if "keyEventError" in line or "screen reader did not answer a key" in line]
    except FileNotFoundError:
        return []


def wait_for(what, probe, bound=BOUND):
    """Runs probe until it returns something true; what (a string, or a
    function that makes one) names what was waited for when it fails."""
    end = time.monotonic() + bound
    while True:
        hear_events()
        try:
            found = probe()
        except Failed:
            raise
        except Exception:  # the object may not be there yet
            found = None
        if found:
            return found
        gone = ended()
        if gone or time.monotonic() > end:
            what = what() if callable(what) else what
            raise Stuck(f"{gone} ended while waiting for {what}" if gone
                        else f"timed out waiting for {what}")
        time.sleep(0.02)


def spoken_since(mark):
    """The utterances written to the speech file after the mark, whole lines
    only, each without its surrounding blanks; empty lines left out."""
    with open(SPEECH, "rb") as speech:
        speech.seek(mark)
        written = speech.read()
    complete = written[:written.rfind(b"\n") + 1].decode("utf-8", errors="replace")
    return [line.strip() for line in complete.split("\n") if line.strip()]


def speech_mark():
    return os.path.getsize(SPEECH)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def limit_memory(headroom):
    """Limits the program's address space to what it has mapped now and
    headroom more, as memory that runs out would; None lifts the limit."""
    if headroom is None:
        limit = "unlimited"
    else:
        with open(f"/proc/{PROGRAM}/status", encoding="utf-8") as status:
            mapped = next(int(line.split()[1]) * 1024 for line in status
                          if line.startswith("VmSize:"))
        limit = str(mapped + headroom)
    subprocess.run(["prlimit", f"--pid={PROGRAM}", f"--as={limit}:"], check=True)


# --- The program's state, read through AT-SPI ---------------------------------

def boxes():
    """The three boxes: source, insert, result (top left, top right, bottom)."""
    desktop = pyatspi.Registry.getDesktop(0)
    app = next(a for a in desktop if a is not None and a.get_process_id() == PROGRAM)
    found = []

    def collect(accessible):
        for child in accessible:
            if child is None:
                continue
            if child.getRole() == pyatspi.ROLE_TEXT:
                found.append(child)
            collect(child)

    collect(app)
    position = [b.queryComponent().getPosition(pyatspi.XY_SCREEN) for b in found]
    ordered = [b for _, b in sorted(zip(position, found), key=lambda p: (p[0][1], p[0][0]))]
    if len(ordered) != 3:
        raise LookupError("three boxes expected")
    return ordered


BOX_NAMES = ("the source box", "the insert box", "the result box")


def holds(box, count):
    """The program's state: the box holds as many characters."""
    def probe():
        held = boxes()[box].queryText().characterCount
        probe.seen = f"{BOX_NAMES[box]} holding {count} characters; it held {held}"
        return held == count
    probe.seen = f"{BOX_NAMES[box]} holding {count} characters"
    return probe


def all_selected(box):
    """The program's state: the whole text of the box is selected."""
    def probe():
        text = boxes()[box].queryText()
        selected = [tuple(text.getSelection(i)) for i in range(text.getNSelections())]
        probe.seen = f"all of {BOX_NAMES[box]} selected; it had {selected}"
        return selected == [(0, text.characterCount)]
    probe.seen = f"all of {BOX_NAMES[box]} selected"
    return probe


def caret_at_end(box):
    """The program's state once Orca's say all has ended: Orca puts the caret
    at the end of what it read, here the end of the text."""
    def probe():
        text = boxes()[box].queryText()
        at, count = text.caretOffset, text.characterCount
        probe.seen = (f"Orca to end say all with the caret at the end of {BOX_NAMES[box]}; "
                      f"it is at {at} of {count}")
        return at == count
    probe.seen = f"Orca to end say all with the caret at the end of {BOX_NAMES[box]}"
    return probe


def font_family(box):
    """The font family the box tells a reader it draws with."""
    attributes, _, _ = boxes()[box].queryText().getAttributes(0)
    pairs = dict(item.strip().split(":", 1) for item in attributes.split(";") if ":" in item)
    return pairs["family-name"]


def menu_open(open_=True):
    """The program's state: a menu of its own shows, as a window beside its
    main one (or none does)."""
    def probe():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(PROGRAM)],
                               capture_output=True, text=True)
        shown = len(found.stdout.split())
        probe.seen = f"{'a' if open_ else 'no'} menu showing; the program shows {shown} windows"
        return (shown > 1) == open_
    probe.seen = f"{'a' if open_ else 'no'} menu showing"
    return probe


def sheet_read_seconds():
    """How long this process takes to read the whole sheet from the source
    box over the bus, as Orca reads it after Ctrl+A. This process waits for
    the answer as long as it takes, where Orca gives up after 0.8 s."""
    Atspi.set_timeout(int(SHEET_BOUND * 1000), int(SHEET_BOUND * 1000))
    try:
        text = boxes()[SOURCE].queryText()
        count = text.characterCount
        started = time.monotonic()
        read = text.getText(0, count)
        seconds = time.monotonic() - started
    finally:
        # libatspi's own waits, Orca's too: 0.8 s for an answer, 15 s for a
        # program that starts.
        Atspi.set_timeout(800, 15000)
    if len(read) != count:
        raise Failed(f"reading the whole sheet gave {len(read)} characters of {count}")
    return seconds


def focus_on(name):
    """The program's state: the control of that name has the focus."""
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        app = next(a for a in desktop if a is not None and a.get_process_id() == PROGRAM)
        focused = pyatspi.findDescendant(
            app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
        probe.seen = (f"the focus on {name}; it is on "
                      f"{focused.name if focused is not None else 'nothing'}")
        return focused is not None and focused.name == name
    probe.seen = f"the focus on {name}"
    return probe


def all_of(*probes):
    """The program's state: every probe's at once."""
    def probe():
        for each in probes:
            if not each():
                probe.seen = each.seen
                return False
        return True
    probe.seen = " and ".join(each.seen for each in probes)
    return probe


# --- The clipboard -------------------------------------------------------------

clipboard_owner = None


def offer(text, name):
    """Puts the text on the clipboard as another program's copy does, and
    waits for Orca to have read it: Orca reads every new text on the
    clipboard, to tell of a copy, and xclip hands its text to one reader at
    a time, so that a Paste pressed meanwhile waits, for a whole sheet
    longer than a program waits for the clipboard. The new owner takes the
    clipboard from the old one, which then ends: Orca takes a second change
    within 50 ms for the same one and passes over it, so the old owner is
    not ended first."""
    global clipboard_owner
    previous = clipboard_owner
    path = f"{WORK}/{name}"
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    log = f"{WORK}/xclip-{name}.log"
    with open(log, "w") as out:
        clipboard_owner = subprocess.Popen(
            ["xclip", "-selection", "clipboard", "-i", "-verbose", path],
            stdout=out, stderr=subprocess.STDOUT)
    if previous is not None:
        wait_for("the previous copy's xclip to lose the clipboard",
                 lambda: previous.poll() is not None, BOUND)

    def read_once():
        with open(log, encoding="utf-8", errors="replace") as f:
            return "Waiting for selection request number 2" in f.read()
    wait_for(f"Orca to read {name} from the clipboard", read_once, SHEET_BOUND)


# --- The texts -------------------------------------------------------------------

ROWS = ["first line", "7", "42", "9", "第二行 中文", "😀 smile line", "张三\t8500\t销售部", "",
        "x", "last line"]
HEADING = "Head 标题"
SHEET_ROWS = 1048576


def sheet_row(i):
    names = ["张伟", "李娜", "王芳", "刘洋", "陈静", "Smith"]
    departments = ["销售部", "财务部", "技术部", "行政部"]
    return (f"{100000 + i}\t{names[i % 6]}\t{departments[i % 4]}\t2024-{1 + i % 12:02}-"
            f"{1 + i % 28:02}\t{5000 + i * 37 % 9000}.00\t{100 + i * 13 % 2000}.50")


def as_pasted(rows):
    return "".join(row + "\r\n" for row in rows)


def result_length(pasted, heading):
    """The characters of Process's result: the heading and a break before
    every row."""
    return len(pasted) + pasted.count("\r\n") * (len(heading) + 2)


SMALL = as_pasted(ROWS)
SHEET = as_pasted(sheet_row(i) for i in range(SHEET_ROWS))
FIRST, LAST = sheet_row(0), sheet_row(SHEET_ROWS - 1)

# --- The cases -------------------------------------------------------------------
#
# Each: the keys (xdotool chords; modifiers are held until Orca has spoken),
# then what Orca says. A case may first put text on the clipboard, or wait
# for the program's state after its keys. What Orca says in the boxes here
# is what it says in a GTK 3 text view holding the same text.

SOURCE, INSERT, RESULT = 0, 1, 2


def said_after_process(rows):
    """What Orca says once Process has filled the result box with that many
    rows: the program's notice, which Orca speaks as it speaks any
    notification, after its role; the speech file has the notice's
    full-width comma as a comma."""
    return f"notification 处理完成,{rows} 行."


def case(keys, said, offer=None, until=None, answer=None, or_said=(), headroom=None,
         typed=False):
    """keys: each a chord, or a chord and the word Orca says for it before
    the next key. said: the words, or a function that makes them as the
    case comes to run. answer: for a command, the seconds within which Orca
    answers the next key, beyond five times its usual answer.
    or_said: what else Orca may say, where it gives up on a question.
    headroom: the bytes of address space the program may take beyond what it
    holds, while the case runs.
    typed: each chord pressed and let go at once, modifiers and all, as a
    person types it, rather than with the modifiers held until Orca has
    spoken: Orca reads what a key did with the modifiers of the last key it
    has heard, which may then be their release."""
    return dict(keys=[k if isinstance(k, tuple) else (k, None) for k in keys], said=said,
                offer=offer, until=until, answer=answer, or_said=or_said, headroom=headroom,
                bound=SHEET_BOUND if answer else BOUND, typed=typed)


SMALL_BOX = [
    # The window opens with the focus on the source box.
    case([], ["Quelvaro frame.", "要处理的文本 text."]),
    case(["Tab"], ["插入的内容 text."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["space"], [], offer=(SMALL, "rows"), until=holds(SOURCE, len(SMALL))),
    case(["shift+Tab"], ["插入的内容 text."]),
    # A box that gets the focus says the row at its caret.
    case(["shift+Tab"], ["要处理的文本 text.", "first line."]),
    # Every row whole, as the arrows reach it: rows of one character, CJK,
    # emoji, cells, an empty row, the empty line after the last break.
    case(["Down"], ["7"]),
    case(["Down"], ["42"]),
    case(["Down"], ["9"]),
    case(["Down"], ["第二行 中文"]),
    case(["Down"], ["😀 smile line"]),
    case(["Down"], ["张三\t8500\t销售部"]),
    case(["Down"], ["blank"]),
    case(["Down"], ["x"]),
    case(["Down"], ["last line"]),
    case(["Down"], ["blank"]),
    case(["Up"], ["last line"]),
    case(["Up"], ["x"]),
    case(["End"], ["blank"]),
    case(["Home"], ["x"]),
    case(["Page_Down"], ["blank"]),
    case(["ctrl+Home"], ["first line"]),
    case(["Down"], ["7"]),
    case(["Page_Up"], ["first line"]),
    case(["ctrl+End"], ["blank"]),
    case(["Up"], ["last line"]),
    case(["Right"], ["a"]),
    # Characters: CJK and emoji.
    case(["ctrl+Home"], ["first line"]),
    case(["Down"], ["7"]),
    case(["Down"], ["42"]),
    case(["Down"], ["9"]),
    case(["Down"], ["第二行 中文"]),
    case(["Right"], ["二"]),
    case(["Right"], ["行"]),
    case(["Down"], ["😀 smile line"]),
    case(["Home"], ["😀"]),
    case(["Right"], ["space"]),
    # Orca's own commands: the current line, word and character, the
    # character spelt, where am I.
    case(["KP_Up"], ["😀 smile line"]),
    case(["KP_Begin"], ["😀"]),
    case(["KP_Down"], ["space"]),
    case(["Right"], ["s"]),
    case(["Right"], ["m"]),
    case(["KP_Begin"], ["smile"]),
    case(["KP_Down"], ["m"]),
    # Twice within half a second: the second press, once Orca has said the
    # character, spells it.
    case([("KP_Down", "m"), "KP_Down"], ["m", "mike"]),
    case(["KP_Enter"], ["要处理的文本 text.", "😀 smile line"]),
    # Orca's text attributes: the size, the font (whichever the machine has
    # for 宋体) and the colours of the one run over the whole text.
    case(["Insert+f"], lambda: ["size: 12", f"family name: {font_family(SOURCE)}",
                                "foreground color: black", "background color: white"]),
    # Words, as Ctrl+Right and Ctrl+Left pass them: a name in Chinese whole,
    # and a tab no stop.
    case(["Down"], ["张三\t8500\t销售部"]),
    case(["Home"], ["张"]),
    case(["ctrl+Right"], ["张三"]),
    case(["ctrl+Right"], ["8500"]),
    case(["ctrl+Right"], ["销售部"]),
    case(["ctrl+Left"], ["销售部"]),
    case(["ctrl+Left"], ["8500"]),
    # Selection and unselection.
    case(["ctrl+Home"], ["first line"]),
    case(["shift+Down"], ["first line", "selected"]),
    case(["shift+Down"], ["7", "selected"]),
    case(["shift+Up"], ["7", "unselected"]),
    case(["shift+Up"], ["first line", "unselected"]),
    case(["shift+End"], ["first line", "selected"]),
    case(["shift+Home"], ["first line", "unselected"]),
    case(["ctrl+a"], ["entire document selected"]),
    case(["Up"], ["Text unselected.", "last line"]),
    # Flat review, from the row of the caret.
    case(["ctrl+Home"], ["first line"]),
    case(["Down"], ["7"]),
    case(["KP_Subtract"], ["Entering flat review.", "7"]),
    case(["KP_Up"], ["7"]),
    case(["KP_Page_Up"], ["42"]),
    case(["KP_Page_Up"], ["9"]),
    case(["KP_Home"], ["42"]),
    case(["KP_Begin"], ["42"]),
    case(["KP_Down"], ["4"]),
    case(["KP_Subtract"], ["Leaving flat review."]),
    # Say all, from the caret to the end. Orca ends it by putting the caret
    # at the end of the text, after the last row has been spoken; a key
    # pressed before then stops it instead, and Orca puts the caret back to
    # the row it stopped in while the next case's keys come.
    case(["ctrl+Home"], ["first line"]),
    case(["KP_Add"], [row for row in ROWS if row], until=caret_at_end(SOURCE)),
    case(["ctrl+Home"], ["first line"]),
    # Undo and redo: of a typed key, of a Paste of nothing (an empty
    # clipboard empties the box, in a step Ctrl+Z undoes) and of a Paste.
    # Orca says "undo" or "redo", then what it says after them in any text
    # box: the text the undo put back, or the clipboard's heard again; its
    # current line, word and character are then those at the caret.
    case(["End"], ["blank"]),
    case(["q"], []),
    case(["ctrl+z"], ["undo"]),
    case(["ctrl+shift+z"], ["redo", "q"]),
    case(["ctrl+z"], ["undo"]),
    case(["Tab"], ["插入的内容 text."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["space"], [], offer=("", "nothing"), until=holds(SOURCE, 0)),
    case(["shift+Tab"], ["插入的内容 text."]),
    case(["shift+Tab"], ["要处理的文本 text."]),
    case(["ctrl+z"], ["undo", *[row for row in ROWS if row]]),
    case(["KP_Up"], ["first line"]),
    case(["KP_Begin"], ["first"]),
    case(["KP_Down"], ["f"]),
    case(["ctrl+shift+z"], ["redo"]),
    case(["KP_Up"], ["blank"]),
    case(["Tab"], ["插入的内容 text."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["space"], [], offer=(SMALL, "rows-again"), until=holds(SOURCE, len(SMALL))),
    case(["shift+Tab"], ["插入的内容 text."]),
    case(["shift+Tab"], ["要处理的文本 text.", "first line."]),
    case(["ctrl+z"], ["undo"]),
    case(["KP_Up"], ["blank"]),
    case(["ctrl+shift+z"], ["redo", "Pasted contents from clipboard."]),
    case(["Down"], ["7"]),
    case(["KP_Up"], ["7"]),
    case(["Up"], ["first line"]),
]

THREE_BOXES = [
    case(["Tab"], ["插入的内容 text."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到插入的内容."]),
    case(["space"], [], offer=(HEADING, "heading"), until=holds(INSERT, len(HEADING))),
    case(["shift+Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["shift+Tab"], ["插入的内容 text.", "Head 标题."]),
    case(["KP_Up"], ["Head 标题"]),
    # Undo and redo of the insert box's Paste.
    case(["ctrl+z"], ["undo"]),
    case(["ctrl+shift+z"], ["redo", "Pasted contents from clipboard."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到插入的内容."]),
    case(["Tab"], ["处理 push button."]),
    case(["space"], [said_after_process(2 * len(ROWS))],
         until=all_of(holds(RESULT, result_length(SMALL, HEADING)), focus_on("处理")),
         answer=AT_ONCE),
    case(["Tab"], ["处理结果 text.", "Head 标题."]),
    case(["Down"], ["first line"]),
    case(["Down"], ["Head 标题"]),
    case(["Down"], ["7"]),
    case(["ctrl+End"], ["blank"]),
    case(["Up"], ["last line"]),
    # Undo and redo of Process, in the result box.
    case(["ctrl+z"], ["undo"]),
    case(["KP_Up"], ["blank"]),
    case(["ctrl+shift+z"], ["redo", *[line for row in ROWS for line in (HEADING, row) if line]]),
    case(["ctrl+End"], ["blank"]),
    case(["Up"], ["last line"]),
    case(["Tab"], ["复制 push button."]),
    # Copy selects the whole result and puts it on the clipboard; the reader
    # reads none of it out.
    case(["space"], [], until=all_selected(RESULT)),
    # Back in the result box, the row at the caret is read as selected.
    case(["shift+Tab"], ["处理结果 text.", "Head 标题 selected."]),
    # Shift+F10 opens the box's menu, whose entries Orca reads; Escape closes
    # it, back to the box. Qt leaves a menu out of the program's windows as a
    # reader sees them, so Orca says no "menu" as it opens, and as it closes,
    # Qt tells the window active again, which Orca names, before or after
    # the box the focus comes back to.
    case(["shift+F10"], ["F10"], until=menu_open()),
    case(["Down"], ["撤消(U)\tCtrl+Z."]),
    case(["Escape"], ["escape", "Quelvaro"], until=all_of(menu_open(False), focus_on("处理结果")),
         or_said=(["escape", "Quelvaro", "处理结果 text."],
                  ["escape", "Quelvaro", "处理结果 text.", "Head 标题 selected."],
                  ["escape", "处理结果 text.", "Head 标题 selected.", "Quelvaro"])),
    case(["Tab"], ["复制 push button."]),
]

# Process of the whole sheet when memory runs out: under a heading of some
# 6 KB the result would take 6 GB, and the program may take no more than
# 512 MB beyond what it holds. Orca reads the error box as it opens; once it
# closes, the focus is back on Process, which Orca says, after the window's
# name or without it. The result box keeps its result.
LONG_HEADING = "长标题" * 700
FAILED_PROCESS = [
    case(["shift+Tab"], ["粘贴 push button.", "粘贴到插入的内容."]),
    case(["space"], [], offer=(LONG_HEADING, "long heading"),
         until=holds(INSERT, len(LONG_HEADING))),
    case(["Tab"], ["处理 push button."]),
    case(["space"], ["alert Quelvaro.", "内存不足,“处理”未能完成。", "请减少文本后再试。",
                     "确定 push button."], headroom=512 << 20),
    case([("Return", "处理 push button.")], ["Quelvaro frame.", "处理 push button."],
         or_said=(["处理 push button."],)),
] if MEMORY_CAN_RUN_OUT else []

def selection_to_the_end():
    """From the start of the sheet's second row: the caret three characters
    in, a selection to the end of the row and over the next, then to the end
    of the text, each chord typed, and back to the start.

    For Shift+Ctrl+End Orca first fetches the text selected, and its question
    gives up after 0.8 s: on a whole sheet always, in any box, on 200,000
    rows on a busy machine or under the sanitizers. It then says nothing, and
    takes the box for gone until the focus comes back to it. Either way it
    answers the next key, beyond its usual answer, within as long as the
    whole sheet takes to come over the bus."""
    return [
        case(["Right"], ["0"]),
        case(["Right"], ["0"]),
        case(["Right"], ["0"]),
        case(["shift+End"], [sheet_row(1)[3:]], or_said=([sheet_row(1)[3:], "selected"],),
             typed=True),
        case(["shift+Down"], [sheet_row(2)], or_said=([sheet_row(2), "selected"],), typed=True),
        case(["shift+ctrl+End"], ["document selected from cursor position"], answer=SOON,
             or_said=([],), typed=True),
        case(["ctrl+Home"], ["Text unselected.", FIRST],
             or_said=([], [FIRST], ["Text unselected."])),
    ]


# A selection from inside a row, then to the end of 200,000 rows, typed as a
# person types, the modifiers let go at once: Orca reads what a key did with
# the modifiers of the last key it has heard, and for Shift+Ctrl+End says
# the words it has for it, as for GTK's box, rather than reading the
# selection out for minutes.
LONG_ROWS = 200000
LONG = as_pasted(sheet_row(i) for i in range(LONG_ROWS))
LONG_BOX = [
    case(["Tab"], ["要处理的文本 text.", "first line."]),
    case(["Tab"], ["插入的内容 text.", "Head 标题."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["space"], [], offer=(LONG, "200000 rows"), until=holds(SOURCE, len(LONG)),
         answer=SOON),
    case(["shift+Tab"], ["插入的内容 text.", "Head 标题."]),
    case(["shift+Tab"], ["要处理的文本 text.", FIRST + "."]),
    case(["Down"], [sheet_row(1)]),
    *selection_to_the_end(),
]

# The same on a whole sheet, in the source box and in the result box.
WHOLE_SHEET = [
    case(["Tab"], ["插入的内容 text.", "Head 标题."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["space"], [], offer=(SHEET, "sheet"), until=holds(SOURCE, len(SHEET)), answer=SOON),
    case(["shift+Tab"], ["插入的内容 text.", "Head 标题."]),
    case(["shift+Tab"], ["要处理的文本 text.", FIRST + "."]),
    case(["ctrl+End"], ["blank"]),
    case(["Up"], [LAST]),
    case(["End"], ["blank"]),
    case(["Home"], ["1"]),
    case(["Up"], [sheet_row(SHEET_ROWS - 2)]),
    case(["Down"], [LAST]),
    case(["Page_Down"], ["blank"]),
    case(["Up"], [LAST]),
    case(["Up"], [sheet_row(SHEET_ROWS - 2)]),
    case(["KP_Enter"], ["要处理的文本 text.", sheet_row(SHEET_ROWS - 2)]),
    case(["shift+Down"], [sheet_row(SHEET_ROWS - 2), "selected"]),
    case(["shift+Up"], [sheet_row(SHEET_ROWS - 2), "unselected"]),
    case(["Up"], [sheet_row(SHEET_ROWS - 3)]),
    case(["KP_Add"], [sheet_row(SHEET_ROWS - 3), sheet_row(SHEET_ROWS - 2), LAST],
         until=caret_at_end(SOURCE)),
    case(["ctrl+Home"], [FIRST]),
    case(["Down"], [sheet_row(1)]),
    case(["ctrl+Right"], ["100001"]),
    case(["ctrl+Right"], ["李娜"]),
    case(["ctrl+Right"], ["财务部"]),
    # The same selection, to the end of the sheet.
    case(["Home"], ["1"]),
    *selection_to_the_end(),
    case(["Tab"], ["插入的内容 text.", "Head 标题."]),
    case(["shift+Tab"], ["要处理的文本 text.", FIRST + "."]),
    # Orca asks for the text selected, here the whole sheet, whose tens of
    # megabytes come over the bus in about two seconds on a quiet machine,
    # in any box. Its questions give up after 0.8 s: it may say nothing, or
    # go on to take the selection it could not read for none. Either way it
    # answers the next key. It takes the box for gone until the focus comes
    # back to it.
    case(["ctrl+a"], ["entire document selected"], answer=SOON,
         or_said=([], ["entire document selected", "Text unselected."])),
    case(["Tab"], ["插入的内容 text.", "Head 标题."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到要处理的文本."]),
    case(["Tab"], ["粘贴 push button.", "粘贴到插入的内容."]),
    case(["Tab"], ["处理 push button."]),
    case(["space"], [said_after_process(2 * SHEET_ROWS)],
         until=all_of(holds(RESULT, result_length(SHEET, HEADING)), focus_on("处理")),
         answer=SOON),
    *FAILED_PROCESS,
    case(["Tab"], ["处理结果 text.", "Head 标题."]),
    case(["ctrl+End"], ["blank"]),
    case(["Up"], [LAST]),
    case(["Up"], ["Head 标题"]),
    case(["Tab"], ["复制 push button."]),
    case(["space"], [], until=all_selected(RESULT), answer=AT_ONCE),
]


# --- Running the cases ------------------------------------------------------------

def echoes_of(keys):
    words = {SYNC_ECHO}
    for chord, _ in keys:
        for key in chord.split("+"):
            if key in ECHOES:
                words.add(ECHOES[key])
    return words


def press(keys, heard, held, typed=False):
    """Presses each chord, after a chord that names a word once Orca has said
    it, holding the modifiers, which it adds to held, until release(); or,
    typed, letting them go at once."""
    for chord, word in keys:
        if typed:
            xdotool("key", "--delay", "150", chord)
            continue
        *modifiers, key = chord.split("+")
        for modifier in modifiers:
            if modifier not in held:
                xdotool("keydown", modifier)
                held.append(modifier)
        xdotool("key", "--delay", "150", key)
        if word is not None:
            wait_for(lambda: f"Orca to say {word!r}, heard {heard()!r}", lambda: word in heard())


def release(held):
    for modifier in reversed(held):
        xdotool("keyup", modifier)


def run(case_, answers, mark=None):
    """Runs one case, its speech counted from the mark or from its keys;
    returns what Orca said for it."""
    if case_["offer"]:
        offer(*case_["offer"])
    ignored = echoes_of(case_["keys"])
    said = case_["said"]
    if mark is None:
        mark = speech_mark()

    def heard():
        return [u for u in spoken_since(mark) if u not in ignored]

    # Orca may say one of several things where it gives up on a question, or
    # where Qt's events come in either order.
    accepted = [said, *case_["or_said"]]

    def complete():
        words = heard()
        if not any(words == each[:len(words)] for each in accepted):
            raise Failed(f"heard {words!r}")
        return words in accepted

    held = []
    if case_["headroom"] is not None:
        limit_memory(case_["headroom"])
    try:
        press(case_["keys"], heard, held, case_["typed"])
        if case_["until"]:
            wait_for(lambda: case_["until"].seen, case_["until"], case_["bound"])
        # Where saying nothing will do, Orca is not waited for.
        if [] not in accepted:
            wait_for(lambda: f"Orca to say {said!r}, heard {heard()!r}", complete,
                     case_["bound"])
    finally:
        release(held)
        if case_["headroom"] is not None:
            limit_memory(None)
    # F12, and how soon Orca echoes it.
    sync = speech_mark()
    pressed = time.monotonic()
    xdotool("key", SYNC)
    wait_for("Orca to echo F12", lambda: SYNC_ECHO in spoken_since(sync), case_["bound"])
    answers.append((case_, time.monotonic() - pressed))
    words = heard()
    if words not in accepted:
        raise Failed(f"heard {words!r}")
    return words


TABLES = (("small box", SMALL_BOX), ("three boxes", THREE_BOXES), ("200,000 rows", LONG_BOX),
          ("whole sheet", WHOLE_SHEET))


def run_tables(answers, failures):
    """Runs every case, noting its failure and going on, until one gets stuck."""
    # What Orca says as the window opens: after its own first words.
    with open(SPEECH, "rb") as speech:
        mark = len(speech.readline())
    for table, cases in TABLES:
        if table == "200,000 rows":
            # A paste of many rows is told in changes of a megabyte of text
            # each, tens of them on a whole sheet: the bus would copy them to
            # this process too, beside Orca, on a busy machine.
            pyatspi.Registry.deregisterEventListener(note_event, "object:text-changed")
        for number, case_ in enumerate(cases, 1):
            if callable(case_["said"]):
                case_ = dict(case_, said=case_["said"]())
            keys = " ".join(chord for chord, _ in case_["keys"])
            what = f"{table} {number} {keys or '(start)'}"
            case_["name"] = what
            began = clock()
            try:
                start, mark = mark, None
                words = run(case_, answers, start)
                print(f"ok   {what}: {words!r}", flush=True)
            except Failed as failure:
                failures.append(f"{what}: expected {case_['said']!r}; {failure}")
                print(f"FAIL {failures[-1]}", flush=True)
                report(began)
                if isinstance(failure, Stuck):
                    return


def main():
    answers = []
    failures = []
    listen()
    run_tables(answers, failures)
    # How soon Orca answered after a command, against the median answer
    # after every other case.
    baseline = statistics.median([seconds for c, seconds in answers if not c["answer"]] or [0])
    sheet_read = sheet_read_seconds() if any(c["answer"] == SOON for c, _ in answers) else 0
    for case_, seconds in answers:
        if not case_["answer"]:
            continue
        read = sheet_read if case_["answer"] == SOON else 0
        most = case_["answer"] + 5 * baseline + read
        print(f"Orca answered {seconds:.2f} s after {case_['name']} (at most "
              f"{most:.2f} s: {case_['answer']:.0f} s, five times the median {baseline:.2f} s "
              f"and {read:.2f} s, as long as reading the sheet took)")
        if seconds > most:
            failures.append(f"Orca answered {seconds:.2f} s after {case_['name']}")
    late = key_errors()
    if late:
        print(f"The program gave {len(late)} key presses and releases to its window as well, as "
              f"the reader did not answer in time")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"PASS: Orca said what was expected in {len(answers)} cases")


if __name__ == "__main__":
    try:
        main()
    except Failed as failure:
        sys.exit(f"FAIL: {failure}")
    finally:
        if clipboard_owner is not None:
            clipboard_owner.kill()
