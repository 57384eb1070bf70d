#!/usr/bin/python3
"""Drives the real main window the way a screen reader does, over AT-SPI.

Run inside a private D-Bus session: dbus-run-session -- main_window_test.py PINLATCH
The program runs on its own Xvfb display, under a real window manager
(openbox), from a copy in a temporary folder, so its settings and log stay
there. Its settings keep the main window on top, as the log window always is.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/pinlatch"
# Roles of the things a user acts on; each must carry a name.
CONTROL_ROLES = {"push button", "combo box", "list", "list item", "check box", "menu item"}


def wait_for(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("gave up waiting for " + what)


def children(node):
    found = (node.get_child_at_index(index) for index in range(node.get_child_count()))
    return [child for child in found if child is not None]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def find(node, role, name):
    for child in descendants(node):
        if child.get_role_name() == role and child.get_name() == name:
            return child
    return None


def first(nodes, condition):
    return next((node for node in nodes if condition(node)), None)


def showing(node):
    return node is not None and node.get_state_set().contains(Atspi.StateType.SHOWING)


def checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def x_property(display, window, name):
    """The window's property as xprop prints it; the root window's when window is None."""
    where = ["-root"] if window is None else ["-id", window]
    return subprocess.run(["xprop", "-display", display, "-notype", *where, name],
                          capture_output=True, text=True, check=True).stdout


def window_ids(text):
    return re.findall(r"0x[0-9a-f]+", text.split("#", 1)[-1])


def do_action(node, name):
    """Runs the named action; the D-Bus call returns only when the program has run it."""
    actions = node.get_action_iface()
    names = [actions.get_action_name(index) for index in range(actions.get_n_actions())]
    if name not in names:
        raise AssertionError(f"{node.get_name()!r} offers {names}, not {name!r}")
    return actions.do_action(names.index(name))


class MainWindowOverAtSpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="pinlatch-atspi-")
        program = os.path.join(cls.folder, "pinlatch")
        shutil.copy(PROGRAM, program)
        with open(os.path.join(cls.folder, "pinlatch.ini"), "w") as settings:
            settings.write("[frmMain]\nAlwaysOnTop=1\n")
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display_number:
            cls.display = ":" + display_number.readline().strip()
        cls.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], stderr=subprocess.DEVNULL,
            env=dict(os.environ, DISPLAY=cls.display, HOME=cls.folder))
        wait_for(lambda: "window id" in x_property(cls.display, None, "_NET_SUPPORTING_WM_CHECK"),
                 "the window manager")
        environment = dict(os.environ, DISPLAY=cls.display, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        cls.program = subprocess.Popen([program], env=environment, cwd=cls.folder)
        # The D-Bus call that a blocked program never answers fails after this.
        Atspi.set_timeout(10000, 20000)
        desktop = Atspi.get_desktop(0)
        cls.application = wait_for(
            lambda: first(children(desktop), lambda app: app.get_name() == "pinlatch"),
            "the program on the AT-SPI bus")
        cls.main = wait_for(
            lambda: first(children(cls.application), lambda window: window.get_name() == "Pinlatch"),
            "the main window")

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        cls.program.wait()
        cls.window_manager.terminate()
        cls.window_manager.wait()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.folder)

    def bits(self):
        row = find(self.main, "list", "Data bits")
        self.assertIsNotNone(row, "the bit row is a list named 'Data bits'")
        return [row.get_child_at_index(index) for index in range(row.get_child_count())]

    def program_windows(self):
        """The program's windows as the window manager stacks them, the topmost last: (id, title)."""
        stacking = window_ids(x_property(self.display, None, "_NET_CLIENT_LIST_STACKING"))
        windows = []
        for window in stacking:
            pid = x_property(self.display, window, "_NET_WM_PID")
            if pid.split("=")[-1].strip() == str(self.program.pid):
                title = x_property(self.display, window, "_NET_WM_NAME").split("=", 1)[-1]
                windows.append((window, title.strip().strip('"')))
        return windows

    def test_every_control_is_named(self):
        unnamed = [node.get_role_name() for node in descendants(self.main)
                   if node.get_role_name() in CONTROL_ROLES and not node.get_name()]
        self.assertEqual(unnamed, [])
        combo = next(node for node in descendants(self.main) if node.get_role_name() == "combo box")
        self.assertEqual(combo.get_child_at_index(0).get_name(), "Port")
        self.assertEqual([(bit.get_role_name(), bit.get_name()) for bit in self.bits()],
                         [("check box", f"Bit {n}") for n in range(8)])

    def test_bits_tick_and_clear_through_their_action(self):
        bits = self.bits()
        for bit in (0, 7):
            self.assertTrue(do_action(bits[bit], "Toggle"))
        wait_for(lambda: [checked(bit) for bit in bits] == [True] + [False] * 6 + [True],
                 "bits 0 and 7 ticked, and only they")
        for bit in (0, 7):
            do_action(bits[bit], "Toggle")
        wait_for(lambda: not any(checked(bit) for bit in bits), "every bit clear again")

    def test_port_list_is_named_port_and_valued_by_the_port(self):
        combo = next(node for node in descendants(self.main) if node.get_role_name() == "combo box")
        self.assertEqual(combo.get_name(), "Port")
        self.assertEqual(combo.get_text_iface().get_text(0, -1), "LPT1")

    def test_windows_carry_the_program_icon(self):
        main = next(window for window, title in self.program_windows() if title.startswith("Pinlatch"))
        icon = subprocess.run(["xprop", "-display", self.display, "-id", main, "_NET_WM_ICON"],
                              capture_output=True, text=True, check=True).stdout
        # The sizes the program's icon comes in, installed or compiled in.
        for size in (48, 64, 128):
            self.assertIn(f"Icon ({size} x {size})", icon)

    def test_dialogs_open_above_every_window_kept_on_top(self):
        do_action(find(self.main, "menu item", "Log"), "Press")
        wait_for(lambda: len(self.program_windows()) >= 2, "the log window mapped")
        for command, close in (("About", "OK"), ("Settings", "Cancel")):
            with self.subTest(command):
                do_action(find(self.main, "menu item", command), "Press")
                box = wait_for(lambda: first(children(self.application), lambda window:
                                             window.get_role_name() == "dialog" and showing(window)),
                               command + " box open")
                topmost = wait_for(lambda: [title for window, title in self.program_windows()
                                            if title.startswith(command)] and self.program_windows(),
                                   command + " box managed")
                self.assertTrue(topmost[-1][1].startswith(command),
                                f"topmost of {[title for window, title in topmost]}")
                do_action(find(box, "push button", close), "Press")
                wait_for(lambda: not showing(box), command + " box closed")

    def test_menu_commands_answer_at_once_and_their_dialog_is_then_open(self):
        for command, dialog, close in (("About", "About", "OK"), ("Settings", "Settings", "Cancel")):
            with self.subTest(command):
                # Were the answer held back while the dialog is open, this call
                # would fail with a time-out.
                self.assertTrue(do_action(find(self.main, "menu item", command), "Press"))
                box = wait_for(lambda: first(children(self.application), lambda window:
                                             window.get_role_name() == "dialog" and showing(window)),
                               command + " box open")
                do_action(find(box, "push button", close), "Press")
                wait_for(lambda: not showing(box), command + " box closed")

    def test_log_window_is_a_window(self):
        do_action(find(self.main, "menu item", "Log"), "Press")
        log = wait_for(lambda: first(children(self.application), lambda window:
                                     window.get_name() != "Pinlatch" and showing(window)),
                       "the log window")
        # AT-SPI's word for a top-level window, as for the main window.
        self.assertEqual(log.get_role_name(), "frame")

    def test_pins_window_names_each_pin_as_a_check_box(self):
        do_action(find(self.main, "menu item", "Pins"), "Press")
        pins = wait_for(lambda: first(children(self.application), lambda window:
                                      window.get_name() == "Pins" and showing(window)),
                        "the Pins window")
        self.assertEqual(pins.get_role_name(), "frame")
        unnamed = [node.get_role_name() for node in descendants(pins)
                   if node.get_role_name() in CONTROL_ROLES and not node.get_name()]
        self.assertEqual(unnamed, [])
        boxes = [node.get_name() for node in descendants(pins) if node.get_role_name() == "check box"]
        self.assertEqual(boxes,
                         [f"Data pin {pin} (D{pin - 2})" for pin in range(2, 10)] +
                         ["Control pin 1 (STROBE)", "Control pin 14 (AUTOFEED)",
                          "Control pin 16 (INIT)", "Control pin 17 (SELECT-IN)"] +
                         ["Status pin 10 (ACK)", "Status pin 11 (BUSY)",
                          "Status pin 12 (PAPER-OUT)", "Status pin 13 (SELECT)",
                          "Status pin 15 (ERROR)"])
        for button in ("Open", "Close", "Pulse STROBE"):
            self.assertIsNotNone(find(pins, "push button", button), button)


if __name__ == "__main__":
    unittest.main(verbosity=2)
