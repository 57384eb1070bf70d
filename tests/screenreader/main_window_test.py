#!/usr/bin/python3
"""Drives the real main window the way a screen reader does, over AT-SPI.

Run inside a private D-Bus session: dbus-run-session -- main_window_test.py PINLATCH
The program runs on its own Xvfb display from a copy in a temporary folder, so
its settings and log stay there.
"""
import os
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
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display_number:
            display = ":" + display_number.readline().strip()
        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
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
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.folder)

    def bits(self):
        row = find(self.main, "list", "Data bits")
        self.assertIsNotNone(row, "the bit row is a list named 'Data bits'")
        return [row.get_child_at_index(index) for index in range(row.get_child_count())]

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

    def test_pins_window_names_each_pin_and_tool_control(self):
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
                          "Status pin 15 (ERROR)"] +
                         ["Data pins as inputs while recording"])
        for button in ("Open", "Close", "Pulse STROBE", "Record", "Stop recording",
                       "Save recording"):
            self.assertIsNotNone(find(pins, "push button", button), button)


if __name__ == "__main__":
    unittest.main(verbosity=2)
