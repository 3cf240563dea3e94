"""Writes files to a FIFO one after the other, each once the reader has
taken all that came before it, so that each reaches the reader as a read of
its own however slowly the reader starts (Wine takes a while). An empty file
is a pause, longer than the program holds rows back. Ends early, quietly,
when the reader goes away.

Usage: feed_pieces.py FIFO PIECE_FILE...
"""
import fcntl
import os
import select
import struct
import sys
import termios
import time

PAUSE = 0.1  # seconds


def unread(fd):
    """How many bytes written to the pipe its reader has not read yet."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def reader_gone(fd):
    poller = select.poll()
    poller.register(fd, select.POLLOUT)
    return any(events & select.POLLERR for _, events in poller.poll(0))


def wait_until_read(fd):
    """Waits until the reader has read all written to the pipe `fd`; False
    when it went away instead."""
    while unread(fd) > 0:
        if reader_gone(fd):
            return False
        time.sleep(0.001)
    return True


def main():
    fd = os.open(sys.argv[1], os.O_WRONLY)
    for name in sys.argv[2:]:
        with open(name, "rb") as piece_file:
            piece = piece_file.read()
        if not piece:
            time.sleep(PAUSE)
            continue
        try:
            os.write(fd, piece)
        except BrokenPipeError:
            return
        if not wait_until_read(fd):
            return


if __name__ == "__main__":
    main()
