#!/usr/bin/env python3
"""Prints a digest of the cursor the X server shows now (its image and hot
spot), through the XFixes extension, so that a test can tell one cursor from
another: the window program's wait cursor from its arrow."""
import ctypes
import hashlib
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort),
        ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


def main():
    xlib = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 2
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("cursor_digest: cannot open the display")
    event, error = ctypes.c_int(), ctypes.c_int()
    if not xfixes.XFixesQueryExtension(display, ctypes.byref(event), ctypes.byref(error)):
        sys.exit("cursor_digest: the X server has no XFixes")
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("cursor_digest: no cursor image")
    cursor = image.contents
    # The pixels are ARGB in unsigned longs, one a pixel.
    pixels = [cursor.pixels[i] & 0xFFFFFFFF for i in range(cursor.width * cursor.height)]
    digest = hashlib.sha1(
        repr((cursor.width, cursor.height, cursor.xhot, cursor.yhot, pixels)).encode()
    ).hexdigest()
    xlib.XFree(image)
    xlib.XCloseDisplay(display)
    print(digest)


main()
