#!/usr/bin/python3
"""Follows the README's "Try it without a port" steps through the real
program's windows on a laptop's screen, as a newcomer does: View › Pins, the
demo port opened, a pin ticked and a recording made; the UART sample opened
through the real file dialog and decoded in the Decode tab; then the handle
between the tools and the waveforms dragged down, and the annotation table
shows the bytes that the sample was made from, with at least eight rows in
view. A screenshot goes into the output folder.

Run inside a private D-Bus session, one screen size a run:
  dbus-run-session -- try_it_test.py PINLATCH OUTPUT_FOLDER WIDTHxHEIGHT
"""
import os
import re
import sys
import unittest

from desktop import (PrivateDesktop, checked, descendants, do_action, find, first, open_dialog,
                     showing, wait_for)

from gi.repository import Atspi

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/pinlatch"
OUTPUT = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
SCREEN = sys.argv.pop(1) if len(sys.argv) > 1 else "1280x720"
DEMO = "Demo: loopback plug"
SAMPLE = "uart-9600.vcd"
SENT = "Hello from Pinlatch\r\n"  # what the sample sends on D0
ROWS_WANTED = 8


def enabled(node):
    return node.get_state_set().contains(Atspi.StateType.ENABLED)


def text_of(node):
    return node.get_text_iface().get_text(0, -1)


def cell(table, row, column):
    return Atspi.Table.get_accessible_at(table, row, column)


def in_view(node):
    """Whether the middle of a control lies in view within every pane around it."""
    box = node.get_extents(0)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    while node is not None and node.get_role_name() != "frame":
        around = node.get_extents(0)
        if not (around.x <= x < around.x + around.width and around.y <= y < around.y + around.height):
            return False
        node = node.get_parent()
    return True


class TryIt(unittest.TestCase):
    def setUp(self):
        self.desktop = PrivateDesktop(PROGRAM, screen=SCREEN)
        self.addCleanup(self.desktop.close)

    def control(self, role, name, what=None):
        return wait_for(lambda: first(descendants(self.pins), lambda node:
                                      node.get_role_name() == role and node.get_name() == name
                                      and showing(node)),
                        what or f"the {role} {name!r}")

    def choose(self, combo, item):
        """Opens a drop-down list with a click and clicks the item in it."""
        box = combo.get_extents(0)
        self.assertTrue(in_view(combo), f"{combo.get_name()!r} out of view at "
                        f"{box.x},{box.y} {box.width}x{box.height}")
        self.desktop.click_on(combo)
        choice = wait_for(lambda: first(descendants(combo), lambda node:
                                        node.get_role_name() == "list item"
                                        and node.get_name() == item and showing(node)),
                          f"{item!r} in the open list {combo.get_name()!r}")
        self.desktop.click_on(choice)
        wait_for(lambda: text_of(combo) == item,
                 f"{item!r} chosen in {combo.get_name()!r} (shows {text_of(combo)!r})")

    def type_into(self, field, text):
        """Clicks into a field, selects what it holds and types text over it."""
        self.desktop.click_on(field)
        wait_for(lambda: field.get_state_set().contains(Atspi.StateType.FOCUSED),
                 f"the field {field.get_name()!r} focused")
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.desktop.xdotool("type", "--delay", "30", text)
        wait_for(lambda: text_of(field) == text,
                 f"{text!r} typed into {field.get_name()!r} (holds {text_of(field)!r})")

    def record_on_the_demo_port(self):
        self.choose(self.control("combo box", "Port"), DEMO)
        do_action(self.control("push button", "Open"), "Press")
        d0 = self.control("check box", "Data pin 2 (D0)")
        wait_for(lambda: enabled(d0), "the pins enabled once the demo port is open")
        self.desktop.click_on(d0)
        wait_for(lambda: checked(d0), "D0's box ticked")
        waves = self.control("filler", "Waveforms", "the waveform view")
        do_action(self.control("push button", "Record"), "Press")
        wait_for(lambda: waves.get_description().startswith("Recording of demo: "),
                 f"the recording of the demo port (told: {waves.get_description()!r})",
                 seconds=70)

    def open_the_sample(self):
        waves = self.control("filler", "Waveforms", "the waveform view")
        recorded = waves.get_description()
        do_action(self.control("push button", "Open recording..."), "Press")
        dialog = open_dialog(self.desktop.application, "the Open dialog")
        name = wait_for(lambda: first(descendants(dialog), lambda node:
                                      node.get_role_name() == "text"
                                      and node.get_name().startswith("File name")),
                        "the dialog's file name field")
        # The dialog starts in the samples: the file's own name is enough.
        name.get_editable_text_iface().set_text_contents(SAMPLE)
        do_action(find(dialog, "push button", "Open"), "Press")
        wait_for(lambda: not showing(dialog), "the Open dialog closed")
        wait_for(lambda: waves.get_description() != recorded,
                 f"the sample shown in place of the recording (told: {recorded!r})")

    def decode_as_uart(self):
        do_action(self.control("page tab", "Decode"), "Press")
        decode = self.control("push button", "Decode the recording")
        filter_box = self.control("text", "Filter the decoders")
        wait_for(lambda: enabled(filter_box), "sigrok's decoders loaded", seconds=60)
        self.type_into(filter_box, "uart")
        self.choose(self.control("combo box", "Decoder"),
                    "UART (Universal Asynchronous Receiver/Transmitter)")
        do_action(self.control("push button", "Add the decoder"), "Press")
        self.widen_the_options()
        self.choose(self.control("combo box", "RX pin", "the decoder's RX pin"), "pin 2 D0")
        self.type_into(self.control("text", "Baud rate"), "9600")
        do_action(decode, "Press")

    def widen_the_options(self):
        """Drags the handle between the channels and options and the
        annotations to the right, halfway across the annotations, where the
        options are cut off on a laptop's screen."""
        options = wait_for(lambda: first(descendants(self.pins), lambda node: showing(node) and
                                         node.get_name() == "Channels and options"),
                           "the channels and options").get_extents(0)
        table = self.control("table", "Annotations").get_extents(0)
        y = options.y + options.height // 2
        self.desktop.drag((options.x + options.width + table.x) // 2, y,
                          table.x + table.width // 2, y)

    def annotation_rows(self, table):
        columns = [Atspi.Table.get_column_description(table, column)
                   for column in range(Atspi.Table.get_n_columns(table))]
        return [dict(zip(columns, (cell(table, row, column).get_name()
                                   for column in range(len(columns)))))
                for row in range(Atspi.Table.get_n_rows(table))]

    def rows_in_view(self, table):
        """The rows whose first cell lies wholly in the table's visible area,
        below its column header."""
        box = table.get_extents(0)
        header = find(table, "table column header", "Start").get_extents(0)
        top, bottom = header.y + header.height, box.y + box.height
        in_view = 0
        for row in range(Atspi.Table.get_n_rows(table)):
            extents = cell(table, row, 0).get_extents(0)
            if extents.height > 0 and top <= extents.y and extents.y + extents.height <= bottom:
                in_view += 1
        return in_view

    def test_the_readmes_steps_record_on_the_demo_port_and_decode_the_uart_sample(self):
        main = self.desktop.window("Pinlatch")
        do_action(find(main, "menu item", "Pins"), "Press")
        self.pins = self.desktop.window("Pins")

        self.record_on_the_demo_port()
        self.open_the_sample()
        self.decode_as_uart()

        table = self.control("table", "Annotations", "the annotation table")
        wait_for(lambda: Atspi.Table.get_n_rows(table) > 0, "the annotations in the table",
                 seconds=60)
        rows = self.annotation_rows(table)
        # The receiver's row holds each byte between its start and stop bits.
        received = [row["Annotation"] for row in rows if row["Decoder"] == "UART: RX"
                    and re.fullmatch("[0-9A-F]{2}", row["Annotation"])]
        self.assertEqual(received,
                         [f"{ord(character):02X}" for character in SENT],
                         f"the bytes of {SENT!r}, read from the {len(rows)} rows")

        tools = self.control("filler", "Tools", "the tools")
        waveforms = self.control("filler", "Waveforms", "the waveform view")
        above, below = tools.get_extents(0), waveforms.get_extents(0)
        window = self.pins.get_extents(0)
        middle = above.x + above.width // 2
        self.desktop.drag(middle, (above.y + above.height + below.y) // 2, middle,
                          window.y + window.height)
        wait_for(lambda: self.rows_in_view(table) >= ROWS_WANTED,
                 f"{ROWS_WANTED} rows in view with the handle dragged down on {SCREEN}",
                 seconds=10)
        self.desktop.screenshot(os.path.join(OUTPUT, f"try-it-{SCREEN}.png"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
