#!/usr/bin/python3
"""A session that uses both file dialogs (a recording opened in the Pins
window and saved again), ended as a user ends it, writes the settings file and
the log file, the recording the user saved, and nothing else in the program's
home: the dialogs keep no history file (Qt's QtProject.conf).

Run inside a private D-Bus session:
  dbus-run-session -- files_written_test.py PINLATCH RECORDING.vcd [--installed]
A copy of the program keeps its files beside it; with --installed the program
runs where it is installed and keeps them in its home's XDG folders.
"""
import os
import sys
import unittest

from desktop import PrivateDesktop, descendants, do_action, find, first, open_dialog, showing, wait_for

INSTALLED = "--installed" in sys.argv
if INSTALLED:
    sys.argv.remove("--installed")
PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/pinlatch"
RECORDING = sys.argv.pop(1) if len(sys.argv) > 1 else "fuzz/corpus/vcd/first-read.vcd"


def files_newer_than(folder, mark):
    since = os.stat(mark).st_mtime_ns
    return sorted(os.path.join(where, name) for where, _, names in os.walk(folder)
                  for name in names if os.lstat(os.path.join(where, name)).st_mtime_ns > since)


class FilesWritten(unittest.TestCase):
    def choose_file(self, button, path, confirm):
        """Presses the Pins window's button and chooses path in the dialog it opens."""
        do_action(find(self.pins, "push button", button), "Press")
        dialog = open_dialog(self.desktop.application, button + " dialog open")
        name = wait_for(lambda: first(descendants(dialog), lambda node:
                                      node.get_role_name() == "text"
                                      and node.get_name().startswith("File name")),
                        "the dialog's file name field")
        name.get_editable_text_iface().set_text_contents(path)
        do_action(find(dialog, "push button", confirm), "Press")
        wait_for(lambda: not showing(dialog), button + " dialog closed")

    def test_a_session_with_both_file_dialogs_writes_only_the_programs_two_files(self):
        self.desktop = PrivateDesktop(PROGRAM, settings="[Logging]\r\nLogToFile=1\r\n",
                                      installed=INSTALLED)
        self.addCleanup(self.desktop.close)
        home = self.desktop.home
        main = self.desktop.window("Pinlatch")
        do_action(find(main, "menu item", "Pins"), "Press")
        self.pins = self.desktop.window("Pins")

        self.choose_file("Open recording...", os.path.abspath(RECORDING), "Open")
        saved = os.path.join(home, "run 1.vcd")
        self.choose_file("Save recording", saved, "Save")
        wait_for(lambda: os.path.exists(saved), "the recording saved")
        main_window = next(window for window, title in self.desktop.program_windows()
                           if title == "Pinlatch")
        self.desktop.close_window(main_window)
        self.assertEqual(self.desktop.program.wait(timeout=20), 0)

        log = (os.path.join(home, ".local", "state", "pinlatch", "pinlatch.log") if INSTALLED
               else os.path.join(home, "pinlatch.log"))
        self.assertEqual(files_newer_than(home, self.desktop.started_mark),
                         sorted([self.desktop.ini, log, saved]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
