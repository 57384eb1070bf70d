#!/usr/bin/python3
"""Drives the real main window the way a screen reader does, over AT-SPI.

Run inside a private D-Bus session: dbus-run-session -- main_window_test.py PINLATCH
Its settings keep the main window on top, as the log window always is.
"""
import sys
import unittest

from desktop import (PrivateDesktop, checked, children, descendants, do_action, find, first,
                     open_dialog, showing, unnamed_controls, wait_for)

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/pinlatch"


class MainWindowOverAtSpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = PrivateDesktop(PROGRAM, settings="[frmMain]\nAlwaysOnTop=1\n")
        cls.addClassCleanup(cls.desktop.close)
        cls.application = cls.desktop.application
        cls.main = cls.desktop.window("Pinlatch")

    def bits(self):
        row = find(self.main, "list", "Data bits")
        self.assertIsNotNone(row, "the bit row is a list named 'Data bits'")
        return [row.get_child_at_index(index) for index in range(row.get_child_count())]

    def test_every_control_is_named(self):
        self.assertEqual(unnamed_controls(self.main), [])
        combo = next(node for node in descendants(self.main) if node.get_role_name() == "combo box")
        self.assertEqual(combo.get_child_at_index(0).get_name(), "Port")
        self.assertEqual([(bit.get_role_name(), bit.get_name()) for bit in self.bits()],
                         [("check box", f"Bit {n}") for n in range(8)])

    def test_port_list_is_named_port_and_valued_by_the_port(self):
        combo = next(node for node in descendants(self.main) if node.get_role_name() == "combo box")
        self.assertEqual(combo.get_name(), "Port")
        self.assertEqual(combo.get_text_iface().get_text(0, -1), "LPT1")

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
        for command, close in (("About", "OK"), ("Settings", "Cancel")):
            with self.subTest(command):
                # Were the answer held back while the dialog is open, this call
                # would fail with a time-out.
                self.assertTrue(do_action(find(self.main, "menu item", command), "Press"))
                box = open_dialog(self.application, command + " box open")
                do_action(find(box, "push button", close), "Press")
                wait_for(lambda: not showing(box), command + " box closed")

    def test_dialogs_open_above_every_window_kept_on_top(self):
        do_action(find(self.main, "menu item", "Log"), "Press")
        wait_for(lambda: len(self.desktop.program_windows()) >= 2, "the log window mapped")
        for command, close in (("About", "OK"), ("Settings", "Cancel")):
            with self.subTest(command):
                do_action(find(self.main, "menu item", command), "Press")
                box = open_dialog(self.application, command + " box open")
                stacked = wait_for(lambda: [title for window, title in self.desktop.program_windows()
                                            if title.startswith(command)]
                                   and self.desktop.program_windows(),
                                   command + " box managed")
                self.assertTrue(stacked[-1][1].startswith(command),
                                f"topmost of {[title for window, title in stacked]}")
                do_action(find(box, "push button", close), "Press")
                wait_for(lambda: not showing(box), command + " box closed")

    def test_windows_carry_the_program_icon(self):
        main = next(window for window, title in self.desktop.program_windows()
                    if title.startswith("Pinlatch"))
        # Given once the first window has painted; the sizes the program's icon
        # comes in.
        sizes = [f"Icon ({size} x {size})" for size in (48, 64, 128)]
        wait_for(lambda: all(size in self.desktop.x_property(main, "_NET_WM_ICON")
                             for size in sizes), "the window icon in 48, 64 and 128 pixels")

    def test_log_window_is_a_window(self):
        do_action(find(self.main, "menu item", "Log"), "Press")
        log = wait_for(lambda: first(children(self.application), lambda window:
                                     window.get_name() != "Pinlatch" and showing(window)),
                       "the log window")
        # AT-SPI's word for a top-level window, as for the main window.
        self.assertEqual(log.get_role_name(), "frame")

    def test_pins_window_names_each_pin_and_tool_control(self):
        do_action(find(self.main, "menu item", "Pins"), "Press")
        pins = self.desktop.window("Pins")
        self.assertEqual(pins.get_role_name(), "frame")
        self.assertEqual(unnamed_controls(pins), [])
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
