#!/usr/bin/python3
"""Opens a recording in the Pins window on a laptop's screen under a real
window manager, turns to the Decode tab and drags the handle between the tools
and the waveforms down as far as it goes, as a user makes room for the
annotations; then checks that the annotation table shows at least eight rows,
counting each as tall as the table's column header (both are header sections
of the same font and style). A screenshot goes into the output folder.

Run inside a private D-Bus session, one screen size a run:
  dbus-run-session -- decode_room_test.py PINLATCH RECORDING.vcd OUTPUT_FOLDER WIDTHxHEIGHT
"""
import os
import sys
import time
import unittest

from desktop import (PrivateDesktop, descendants, do_action, find, first, open_dialog, showing,
                     wait_for)

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/pinlatch"
RECORDING = sys.argv.pop(1) if len(sys.argv) > 1 else "fuzz/corpus/vcd/first-read.vcd"
OUTPUT = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
SCREEN = sys.argv.pop(1) if len(sys.argv) > 1 else "1280x720"
ROWS_WANTED = 8


def extents(node):
    return node.get_extents(0)  # Atspi.CoordType.SCREEN


class DecodeRoom(unittest.TestCase):
    def setUp(self):
        self.desktop = PrivateDesktop(PROGRAM, screen=SCREEN)
        self.addCleanup(self.desktop.close)
        main = self.desktop.window("Pinlatch")
        do_action(find(main, "menu item", "Pins"), "Press")
        self.pins = self.desktop.window("Pins")

    def open_recording(self):
        do_action(find(self.pins, "push button", "Open recording..."), "Press")
        dialog = open_dialog(self.desktop.application, "the Open dialog")
        name = wait_for(lambda: first(descendants(dialog), lambda node:
                                      node.get_role_name() == "text"
                                      and node.get_name().startswith("File name")),
                        "the dialog's file name field")
        name.get_editable_text_iface().set_text_contents(os.path.abspath(RECORDING))
        do_action(find(dialog, "push button", "Open"), "Press")
        wait_for(lambda: not showing(dialog), "the Open dialog closed")

    def test_the_annotation_table_shows_eight_rows_with_the_splitter_moved(self):
        self.open_recording()
        pin_panel = find(self.pins, "filler", "Pins")
        self.assertIsNotNone(pin_panel, "the pin panel")
        wait_for(lambda: not showing(pin_panel), "the pin panel giving way to the recording")
        tab = wait_for(lambda: find(self.pins, "page tab", "Decode"), "the Decode tab")
        do_action(tab, "Press")
        table = wait_for(lambda: first(descendants(self.pins), lambda node:
                                       node.get_role_name() == "table"
                                       and node.get_name() == "Annotations" and showing(node)),
                         "the annotation table")
        tools, waveforms = find(self.pins, "filler", "Tools"), find(self.pins, "filler", "Waveforms")
        above, below = extents(tools), extents(waveforms)
        handle_y = (above.y + above.height + below.y) // 2
        self.desktop.drag(above.x + above.width // 2, handle_y, above.x + above.width // 2,
                          extents(self.pins).y + extents(self.pins).height)
        time.sleep(1)
        self.desktop.screenshot(os.path.join(OUTPUT, f"decode-room-{SCREEN}.png"))
        header = find(table, "table column header", "Start")
        self.assertIsNotNone(header, "the table's header")
        table_box, header_box = extents(table), extents(header)
        rows = (table_box.y + table_box.height - (header_box.y + header_box.height)) \
            // max(header_box.height, 1)
        self.assertGreaterEqual(rows, ROWS_WANTED,
                                f"table {table_box.height} px high, header {header_box.height} px,"
                                f" tools {extents(tools).height} px on {SCREEN}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
