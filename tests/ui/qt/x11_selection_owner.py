#!/usr/bin/python3
"""Owners of an X selection that misbehave the way a paste may meet them,
speaking ICCCM by hand through python-xlib: each takes the selection, answers
TARGETS with the forms it lists and each form as its case says, and ends once
it has lost the selection (to the program's Copy) and has nothing more to do.

Usage: x11_selection_owner.py LOG CASE SELECTION ARGUMENTS...
  incr-lying SELECTION TEXT
      lists UTF8_STRING and sends TEXT incrementally, in pieces of 4093 bytes
      (a character may be cut across pieces), announcing 0xFFFFFFFF bytes.
  refuse-utf8 SELECTION TEXT FORM
      lists UTF8_STRING and FORM, refuses UTF8_STRING and sends TEXT, as it
      is, under FORM (STRING or text/plain;charset=utf-8).
  late-targets CLIPBOARD TEXT_A TEXT_B
      A lists UTF8_STRING but holds its answer to TARGETS until it has lost
      the clipboard, and answers then. On a line on stdin, B takes the
      clipboard and answers every request 3 s after the one before, one at a
      time: a slow owner, still within the 5 s a paste waits.
  late-text CLIPBOARD TEXT_A TEXT_B
      A answers TARGETS but holds its answer to UTF8_STRING. On a line on
      stdin, B takes the clipboard and answers every request 1 s after the one
      before; when B is asked for UTF8_STRING, A sends its held answer (TEXT_A)
      first, into the property it was asked for, while the reader waits on B.

Every step is logged to LOG, a line each, for the test to wait on.
"""

import os
import select
import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

REFUSE = object()
PIECE = 4093


class Owner:
    def __init__(self, name, selection, forms, log, delay=0.0, hold=None, release_on_loss=False):
        self.name = name
        self.d = display.Display()
        self.window = self.d.screen().root.create_window(
            0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
        self.selection = self.atom(selection)
        # target atom -> bytes (or REFUSE, or ('incr', bytes))
        self.forms = {self.atom(t): v for t, v in forms.items()}
        self.log = log
        self.delay = delay
        self.hold = self.atom(hold) if hold else None
        self.held = None
        self.release_on_loss = release_on_loss
        self.queue = []  # (arrival, request) not yet answered, in order
        self.last_answer = 0.0
        self.transfers = {}  # (requestor id, property) -> remaining pieces
        self.lost = False
        self.on_request = None  # called with (owner, request) as it arrives

    def atom(self, name):
        return self.d.intern_atom(name)

    def say(self, what):
        self.log.write(f"{self.name} {what}\n")
        self.log.flush()

    def take(self):
        self.window.set_selection_owner(self.selection, X.CurrentTime)
        self.d.sync()
        if self.d.get_selection_owner(self.selection) != self.window:
            sys.exit(f"{self.name} could not take the selection")
        self.say("owns the selection")

    def handle(self, e):
        if e.type == X.SelectionClear and e.window == self.window:
            self.lost = True
            self.say("lost the selection")
        elif e.type == X.SelectionRequest and e.owner == self.window:
            self.say(f"asked {self.d.get_atom_name(e.target)}")
            if self.on_request:
                self.on_request(self, e)
            if self.hold is not None and e.target == self.hold and self.held is None:
                self.held = e
                self.say(f"holds its answer to {self.d.get_atom_name(e.target)}")
                return
            self.queue.append((time.monotonic(), e))
        elif e.type == X.PropertyNotify and e.state == X.PropertyDelete:
            key = (e.window.id, e.atom)
            if key in self.transfers:
                self.next_piece(key)

    # Each answer goes out `delay` after its request came, or after the answer
    # before it, whichever is later: one request at a time.
    def due(self):
        if not self.queue:
            return None
        return max(self.queue[0][0], self.last_answer) + self.delay

    def answer_due(self):
        if self.queue and time.monotonic() >= self.due():
            self.answer(self.queue.pop(0)[1])
            self.last_answer = time.monotonic()

    def release_held(self):
        if self.held is not None:
            self.answer(self.held)
            self.held = None
            self.say("answered late")

    def answer(self, r):
        prop = r.property if r.property != X.NONE else r.target
        name = self.d.get_atom_name(r.target)
        value = self.forms.get(r.target, REFUSE)
        try:
            if r.target == self.atom("TARGETS"):
                atoms = [self.atom("TARGETS")] + list(self.forms)
                r.requestor.change_property(prop, Xatom.ATOM, 32, atoms)
            elif value is REFUSE:
                prop = X.NONE
            elif isinstance(value, tuple):
                r.requestor.change_attributes(event_mask=X.PropertyChangeMask)
                r.requestor.change_property(prop, self.atom("INCR"), 32, [0xFFFFFFFF])
                pieces = [value[1][i:i + PIECE] for i in range(0, len(value[1]), PIECE)]
                self.transfers[(r.requestor.id, prop)] = (r.requestor, r.target, pieces + [b""])
            else:
                r.requestor.change_property(prop, r.target, 8, value)
            r.requestor.send_event(
                event.SelectionNotify(time=r.time, requestor=r.requestor,
                                      selection=r.selection, target=r.target, property=prop))
            self.d.sync()
        except error.XError as e:
            self.say(f"could not answer {name}: {e}")
            return
        self.say(f"refused {name}" if prop == X.NONE else f"answered {name}")

    def next_piece(self, key):
        requestor, target, pieces = self.transfers[key]
        piece = pieces.pop(0)
        requestor.change_property(key[1], target, 8, piece)
        self.d.sync()
        if not pieces:
            del self.transfers[key]
            self.say("sent the last piece")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    log = open(sys.argv[1], "a")
    case, selection = sys.argv[2], sys.argv[3]
    files = [read(p) for p in sys.argv[4:6 if case.startswith("late-") else 5]]
    stdin_lines = []
    owners = []

    if case == "incr-lying":
        owners.append(Owner("owner", selection, {"UTF8_STRING": ("incr", files[0])}, log))
    elif case == "refuse-utf8":
        form = sys.argv[5]
        owners.append(Owner("owner", selection, {"UTF8_STRING": REFUSE, form: files[0]}, log))
    elif case in ("late-targets", "late-text"):
        hold = "TARGETS" if case == "late-targets" else "UTF8_STRING"
        a = Owner("A", selection, {"UTF8_STRING": files[0]}, log, hold=hold,
                  release_on_loss=case == "late-targets")
        b = Owner("B", selection, {"UTF8_STRING": files[1]}, log,
                  delay=3.0 if case == "late-targets" else 1.0)
        if case == "late-text":
            def a_answers_first(owner, r):
                if r.target == owner.atom("UTF8_STRING"):
                    a.release_held()
            b.on_request = a_answers_first
        owners.append(a)
        stdin_lines.append(lambda: (b.take(), owners.append(b)))
    else:
        sys.exit(f"no case {case}")
    owners[0].take()

    while True:
        for o in list(owners):
            while o.d.pending_events():
                o.handle(o.d.next_event())
            if o.lost and o.release_on_loss:
                o.release_held()
            o.answer_due()
        if all(o.lost for o in owners) and not stdin_lines:
            if not any(o.queue or o.transfers for o in owners):
                break
        # An answer's round trip may have read further events off the socket.
        if any(o.d.pending_events() for o in owners):
            continue
        dues = [d for d in (o.due() for o in owners) if d is not None]
        timeout = max(0.0, min(dues) - time.monotonic()) if dues else None
        fds = [o.d.fileno() for o in owners] + ([sys.stdin.fileno()] if stdin_lines else [])
        ready, _, _ = select.select(fds, [], [], timeout)
        if sys.stdin.fileno() in ready and stdin_lines:
            if os.read(sys.stdin.fileno(), 4096):
                stdin_lines.pop(0)()
            else:
                stdin_lines.clear()
    log.write("done\n")


main()
