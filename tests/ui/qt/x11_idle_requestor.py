#!/usr/bin/python3
"""A requestor of the X clipboard's text that never reads it: it asks the
owner for UTF8_STRING COUNT times, as separate requests or as one MULTIPLE
request under COUNT properties, logs "answered" once the owner has answered
them all, and then only waits, never deleting a property, so an owner that
sends the text incrementally waits on it for every piece after the first.

Usage: x11_idle_requestor.py LOG separate|multiple COUNT
"""

import signal
import sys

from Xlib import X, display


def main():
    log_path, mode, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    d = display.Display()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = d.intern_atom("CLIPBOARD")
    utf8 = d.intern_atom("UTF8_STRING")
    properties = [d.intern_atom(f"QUELVARO_TEST_{i}") for i in range(count)]
    if mode == "multiple":
        pairs = d.intern_atom("QUELVARO_TEST_PAIRS")
        window.change_property(pairs, d.intern_atom("ATOM_PAIR"), 32,
                               [atom for p in properties for atom in (utf8, p)])
        window.convert_selection(clipboard, d.intern_atom("MULTIPLE"), pairs, X.CurrentTime)
        expected = 1
    else:
        for p in properties:
            window.convert_selection(clipboard, utf8, p, X.CurrentTime)
        expected = count
    d.flush()
    answered = 0
    while answered < expected:
        if d.next_event().type == X.SelectionNotify:
            answered += 1
    with open(log_path, "a") as log:
        log.write("answered\n")
    signal.pause()


main()
