#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Asks the window manager to maximise a window or to undo that, as a
# pager or wmctrl does: a _NET_WM_STATE client message to the root window
# with both maximised states.
#
# usage: x_maximise.py WINDOW add|remove     (DISPLAY names the X server)
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
SUBSTRUCTURE_REDIRECT_AND_NOTIFY = (1 << 20) | (1 << 19)


def main():
    window, action = int(sys.argv[1], 0), sys.argv[2]
    display = x11.XOpenDisplay(None)
    if not display:
        raise SystemExit("no X display")

    def atom(name):
        return x11.XInternAtom(display, name.encode(), 0)

    event = Event()
    m = event.xclient
    m.type = CLIENT_MESSAGE
    m.send_event = 1
    m.display = display
    m.window = window
    m.message_type = atom("_NET_WM_STATE")
    m.format = 32
    m.data[0] = 1 if action == "add" else 0
    m.data[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT")
    m.data[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ")
    m.data[3] = 1  # from an application
    x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0,
                   SUBSTRUCTURE_REDIRECT_AND_NOTIFY, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
