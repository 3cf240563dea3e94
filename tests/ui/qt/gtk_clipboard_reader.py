"""A GTK 3 program reading the clipboard's text, as GNOME's editors, Firefox
and LibreOffice on GNOME read it, for the Wayland end-to-end test.

It opens a window and, once the window has the keyboard focus (Wayland gives
the clipboard only to the focused program), writes the clipboard's targets,
one a line, to TARGETS and the text that Gtk.Clipboard.wait_for_text() gets
to TEXT as UTF-8, then ends: with exit status 0, or 3 when it got no text.
Usage: gtk_clipboard_reader.py TEXT TARGETS
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

text_path, targets_path = sys.argv[1], sys.argv[2]
status = 3


def read(window, _event):
    global status
    window.disconnect_by_func(read)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    offered, targets = clipboard.wait_for_targets()
    with open(targets_path, "w", encoding="utf-8") as out:
        out.writelines(target.name() + "\n" for target in (targets if offered else []))
    text = clipboard.wait_for_text()
    with open(text_path, "wb") as out:
        out.write(b"" if text is None else text.encode("utf-8"))
    status = 0 if text is not None else 3
    Gtk.main_quit()
    return False


window = Gtk.Window(title="clipboard reader")
window.connect("focus-in-event", read)
window.show_all()
Gtk.main()
sys.exit(status)
