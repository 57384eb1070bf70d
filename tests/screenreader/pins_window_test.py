#!/usr/bin/python3
"""Drives the Pins window the way a screen reader does, over AT-SPI, against
the tests' port in memory, and checks the pins as well as the names; in the
Decode tab, sigrok's decoders on a recording of the Sequence tab's bytes, the
annotation table read row by row.

Run inside a private D-Bus session: dbus-run-session -- pins_window_test.py SCREENREADER_PINS
The program prints every write that reaches the port ("data 0x01"), and takes
"fail N" on its standard input to make the writes after it fail with errno N.
"""
import errno
import re
import subprocess
import sys
import threading
import unittest

from desktop import (CONTROL_ROLES, PrivateDesktop, action_names, checked, children, descendants,
                     do_action, find, first, showing, unnamed_controls, wait_for)

from gi.repository import Atspi

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/screenreader_pins"

# What the Decode tab decodes: the Sequence tab's bytes 50 ms apart, read by
# sigrok's parallel decoder on the data pins with no clock, which names each
# byte when the next one comes, so the last only closes the one before it.
SENT = ["3C", "A5", "5A", "81", "00"]
SETTINGS = f"""[Pins]
Decoders=parallel(d0=2,d1=3,d2=4,d3=5,d4=6,d5=7,d6=8,d7=9)
Sequence={' '.join(SENT)}
StepUs=50000
"""
# Besides the controls everywhere, what the Decode tab offers must be named.
DECODE_CONTROL_ROLES = CONTROL_ROLES | {"tree", "table", "text", "progress bar"}


def enabled(node):
    return node.get_state_set().contains(Atspi.StateType.ENABLED)


def changes_told(summary, pin):
    """How many changes the waveform summary tells for a pin ("4 D2")."""
    line = re.search(rf"^Pin {pin}: (no changes|1 change|(\d+) changes)", summary, re.MULTILINE)
    if line is None:
        raise AssertionError(f"no line for pin {pin} in {summary!r}")
    return 0 if line.group(1) == "no changes" else int(line.group(2) or 1)


class PinsWindowOverAtSpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = PrivateDesktop(PROGRAM, settings=SETTINGS, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        cls.addClassCleanup(cls.desktop.close)
        cls.writes = []
        cls.reader = threading.Thread(
            target=lambda: cls.writes.extend(line.strip() for line in cls.desktop.program.stdout),
            daemon=True)
        cls.reader.start()
        cls.pins = cls.desktop.window("Pins")

    def box(self, name):
        found = find(self.pins, "check box", name)
        self.assertIsNotNone(found, name)
        return found

    def open_port(self):
        """Opens the port unless an earlier test left it open."""
        open_button = find(self.pins, "push button", "Open")
        if enabled(open_button):
            do_action(open_button, "Press")
        wait_for(lambda: not enabled(open_button), "the port open")

    def waveforms(self):
        waves = first(descendants(self.pins), lambda node: node.get_name() == "Waveforms")
        self.assertIsNotNone(waves, "the waveform view")
        return waves

    def fail_writes_with(self, error):
        self.desktop.program.stdin.write(f"fail {error}\n")
        self.desktop.program.stdin.flush()

    def test_every_control_is_named_and_the_port_list_is_valued_by_the_port(self):
        self.assertEqual(unnamed_controls(self.pins), [])
        combo = next(node for node in descendants(self.pins) if node.get_role_name() == "combo box")
        self.assertEqual(combo.get_name(), "Port")
        self.assertEqual(combo.get_text_iface().get_text(0, -1), "parport0")

    def test_toggle_actions_set_the_pins_and_a_refused_one_changes_nothing(self):
        self.open_port()
        d0, d1 = self.box("Data pin 2 (D0)"), self.box("Data pin 3 (D1)")
        init, ack = self.box("Control pin 16 (INIT)"), self.box("Status pin 10 (ACK)")
        wait_for(lambda: enabled(d0), "the pins enabled once the port is open")
        written_before = len(self.writes)  # by the tests before this one
        written = lambda: self.writes[written_before:]

        do_action(d0, "Toggle")
        do_action(init, "Toggle")
        wait_for(lambda: written() == ["data 0x01", "control 0x04"],
                 f"pin 2 and pin 16 set high, and nothing else (written: {written()})")
        wait_for(lambda: checked(d0) and checked(init), "both boxes ticked as their pins are")

        self.fail_writes_with(errno.EIO)
        do_action(d1, "Toggle")
        box = wait_for(lambda: first(children(self.desktop.application), lambda window:
                                     window.get_role_name() in ("alert", "dialog") and showing(window)),
                       "the Write error box")
        do_action(find(box, "push button", "OK"), "Press")
        wait_for(lambda: not showing(box), "the box closed")
        # As after a refused click, the box shows its pin again, not the toggle.
        wait_for(lambda: not checked(d1), "pin 3's box clear, as the pin is")
        self.fail_writes_with(0)
        self.assertEqual(written(), ["data 0x01", "control 0x04"])

        # A status input offers nothing that would change it.
        self.assertNotIn("Toggle", action_names(ack))
        self.assertFalse(checked(ack))

    def test_waveforms_tell_the_live_levels_and_then_a_recording(self):
        self.open_port()
        waves = self.waveforms()
        wait_for(lambda: waves.get_description().startswith("Live levels of the last minute"),
                 f"the live summary (told: {waves.get_description()!r})")

        d2 = self.box("Data pin 4 (D2)")
        wait_for(lambda: enabled(d2), "the pins enabled once the port is open")
        # The tests before this one may have left changes in the live minute.
        before = changes_told(waves.get_description(), "4 D2")
        do_action(d2, "Toggle")
        wait_for(lambda: changes_told(waves.get_description(), "4 D2") == before + 1,
                 f"D2's change in the live summary (told: {waves.get_description()!r})")

        do_action(find(self.pins, "push button", "Record"), "Press")
        wait_for(lambda: waves.get_description().startswith("Recording of parport0: "),
                 f"the recording's summary (told: {waves.get_description()!r})", seconds=70)
        # The figures are the label's name, as a screen reader reads a label.
        figures = first(descendants(self.pins), lambda node: node.get_role_name() == "label"
                        and re.match(r"\d+ reads at \d+ reads/s; longest gap between two reads ",
                                     node.get_name()))
        self.assertIsNotNone(figures, "the recording's figures, as a label's name")

        do_action(find(self.pins, "push button", "Show the live history"), "Press")
        wait_for(lambda: waves.get_description().startswith("Live levels of the last minute"),
                 "the live summary again")

    def test_a_pulse_tells_what_it_achieved(self):
        self.open_port()
        send = find(self.pins, "push button", "Send byte pulse")
        wait_for(lambda: enabled(send), "Send enabled once the port is open")
        do_action(send, "Press")
        told = lambda: [node.get_name() for node in descendants(self.pins)
                        if node.get_role_name() == "label"
                        and node.get_name().startswith("pulse data ")]
        wait_for(told, "the pulse's outcome, as a label's name")
        self.assertRegex(told()[0], r"^pulse data [0-9A-F]{2} for .*: held ")

    def show_live(self):
        waves = self.waveforms()
        if not waves.get_description().startswith("Live levels"):
            do_action(find(self.pins, "push button", "Show the live history"), "Press")
            wait_for(lambda: waves.get_description().startswith("Live levels"), "the live view")

    def record_a_sequence(self):
        """Records a second at once while the Sequence tab sends its bytes, and
        leaves the live view as it found it when the test ends."""
        self.open_port()
        waves = self.waveforms()
        self.show_live()
        self.addCleanup(self.show_live)
        do_action(find(self.pins, "push button", "Record"), "Press")
        do_action(find(self.pins, "push button", "Start sequence"), "Press")
        wait_for(lambda: waves.get_description().startswith("Recording of parport0: "),
                 f"the recording's summary (told: {waves.get_description()!r})", seconds=70)

    def test_decode_tab_is_named_and_its_table_reads_the_bytes_row_by_row(self):
        self.record_a_sequence()
        do_action(find(self.pins, "page tab", "Decode"), "Press")
        decode = find(self.pins, "push button", "Decode the recording")
        page = decode.get_parent()
        # sigrok's library loads once the tab shows; the decoder comes from the INI file.
        wait_for(lambda: enabled(decode), "Decode enabled once the decoders are loaded", seconds=60)
        tree = find(page, "tree", "Decoders chosen")
        parallel = find(tree, "table cell", "Parallel (Parallel sync bus)")
        self.assertIsNotNone(parallel, "the decoder of the INI file among those chosen")
        # Selected, it shows its channels and options, each a control of its own.
        do_action(parallel, "Toggle")
        d0 = wait_for(lambda: find(page, "combo box", "D0 pin"), "the decoder's channels")
        self.assertEqual(d0.get_text_iface().get_text(0, -1), "pin 2 D0")
        self.assertEqual([node.get_role_name() for node in descendants(page)
                          if node.get_role_name() in DECODE_CONTROL_ROLES and not node.get_name()],
                         [])

        do_action(decode, "Press")
        table = find(page, "table", "Annotations")
        wait_for(lambda: Atspi.Table.get_n_rows(table) > 0, "the annotations in the table")
        self.assertEqual([Atspi.Table.get_column_description(table, column) for column in range(4)],
                         ["Start", "End", "Decoder", "Annotation"])
        rows = [[Atspi.Table.get_accessible_at(table, row, column).get_name()
                 for column in range(Atspi.Table.get_n_columns(table))]
                for row in range(Atspi.Table.get_n_rows(table))]
        self.assertEqual([text for _, _, _, text in rows], [byte.lower() for byte in SENT[:-1]],
                         rows)
        for row, (start, end, decoder, _) in enumerate(rows):
            self.assertRegex(start, r"^\d+\.\d{3} ms$")
            self.assertRegex(end, r"^\d+\.\d{3} ms$")
            self.assertEqual(decoder, "Parallel: Items")
            if row > 0:
                self.assertEqual(start, rows[row - 1][1], "each byte from where the one before ends")


if __name__ == "__main__":
    unittest.main(verbosity=2)
