#!/usr/bin/python3
"""Opens the main window, the log window and the Pins window from the menu on a
screen of a given size under a real window manager, saves a screenshot of the
screen into the output folder, and checks by the window manager's stacking
order and frames that no window covers the main window's controls, that the
log window stays on top, that the Pins window opens beside the log window
where the screen has room for both, and that its title bar is on the screen;
then that a click on the main window raises it above the Pins window, and a
click on the Pins window raises that again.

Run inside a private D-Bus session, one screen size a run (the AT-SPI calls
of a process go to the first desktop's accessibility bus):
  dbus-run-session -- window_placement_test.py PINLATCH OUTPUT_FOLDER WIDTHxHEIGHT
With PINLATCH_PINS_FITS_SCREEN=1 it also checks that the whole Pins window and
every control it shows lie on the screen, which holds once the window is made
to fit 1280 x 720.
"""
import os
import sys
import time
import unittest

from desktop import (CONTROL_ROLES, Frame, PrivateDesktop, contains, descendants, do_action, find,
                     intersects, showing, wait_for)

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/pinlatch"
OUTPUT = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
SCREEN = sys.argv.pop(1) if len(sys.argv) > 1 else "1280x720"
WIDTH, HEIGHT = (int(number) for number in SCREEN.split("x"))
PINS_FITS_SCREEN = os.environ.get("PINLATCH_PINS_FITS_SCREEN") == "1"


def frame_of_extents(node):
    extents = node.get_extents(0)  # Atspi.CoordType.SCREEN
    return Frame(extents.x, extents.y, extents.width, extents.height)


class WindowPlacement(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        """The desktop, with the main window, then the log, then the Pins window
        opened from the menu."""
        cls.desktop = PrivateDesktop(PROGRAM, screen=SCREEN)
        cls.addClassCleanup(cls.desktop.close)
        cls.open_windows(cls.desktop)

    @classmethod
    def open_windows(cls, desktop):
        main = desktop.window("Pinlatch")
        for title in ("Log", "Pins"):
            do_action(find(main, "menu item", title), "Press")
            wait_for(lambda: cls.framed(desktop, title), f"the {title} window framed")
        time.sleep(1)  # a window mapped last paints a moment later
        desktop.screenshot(os.path.join(OUTPUT, f"screenshot-{SCREEN}.png"))

    @classmethod
    def framed(cls, desktop, title):
        window = cls.window_titled(desktop, title)
        return window and "=" in desktop.x_property(window, "_NET_FRAME_EXTENTS")

    @staticmethod
    def window_titled(desktop, title):
        return next((window for window, name in desktop.program_windows()
                     if name.startswith(title)), None)

    def windows_above(self, title):
        """The frames of the program's windows stacked above the one titled title."""
        stacking = [window for window, name in self.desktop.program_windows()]
        above = stacking[stacking.index(self.window_titled(self.desktop, title)) + 1:]
        return {window: self.desktop.frame(window) for window in above}

    def stacked_above(self, upper, lower):
        titles = [title for window, title in self.desktop.program_windows()]
        index = lambda name: next(i for i, title in enumerate(titles) if title.startswith(name))
        return index(upper) > index(lower)

    def uncovered_point(self, title):
        """A point in the left margin of the window's client area that no
        window above it covers."""
        window = self.window_titled(self.desktop, title)
        frame, extents = self.desktop.frame(window), self.desktop.frame_extents(window)
        x = frame.x + extents[0] + 3
        above = self.windows_above(title).values()
        for y in range(frame.y + extents[2] + frame.height // 3, frame.y + frame.height - 8, 7):
            if not any(intersects(Frame(x, y, 1, 1), other) for other in above):
                return x, y
        self.fail(f"every point of {title}'s left margin is covered")

    def test_no_window_covers_the_main_windows_controls(self):
        main = self.desktop.window("Pinlatch")
        controls = [node for node in descendants(main)
                    if node.get_role_name() in ("push button", "check box", "combo box")
                    and showing(node)]
        self.assertGreaterEqual(len(controls), 11, "Open, Close, Write, the port and 8 bits")
        above = self.windows_above("Pinlatch")
        covered = [(node.get_name(), frame_of_extents(node), frame)
                   for node in controls for frame in above.values()
                   if intersects(frame_of_extents(node), frame)]
        self.assertEqual(covered, [], f"main {self.desktop.frame(self.window_titled(self.desktop, 'Pinlatch'))}")

    def test_log_window_stays_on_top_of_the_pins_window(self):
        self.assertTrue(self.stacked_above("Log", "Pins"),
                        f"stacking {self.desktop.program_windows()}")

    def test_a_click_raises_the_main_window_then_the_pins_window(self):
        self.desktop.click(*self.uncovered_point("Pinlatch"))
        wait_for(lambda: self.stacked_above("Pinlatch", "Pins"), "the main window raised")
        self.desktop.click(*self.uncovered_point("Pins"))
        wait_for(lambda: self.stacked_above("Pins", "Pinlatch"), "the Pins window raised")
        self.assertTrue(self.stacked_above("Log", "Pins"), "the log window stays on top")

    def test_pins_window_opens_beside_the_log_window_where_the_screen_has_room(self):
        pins, log = self.window_titled(self.desktop, "Pins"), self.window_titled(self.desktop, "Log")
        pins_frame, log_frame = self.desktop.frame(pins), self.desktop.frame(log)
        area = self.desktop.work_area()
        side_by_side = (pins_frame.width + log_frame.width <= area.width
                        and max(pins_frame.height, log_frame.height) <= area.height)
        one_above_the_other = (pins_frame.height + log_frame.height <= area.height
                               and max(pins_frame.width, log_frame.width) <= area.width)
        if not (side_by_side or one_above_the_other):
            self.skipTest(f"no room for both on a {SCREEN} screen")
        self.assertFalse(intersects(pins_frame, log_frame), f"Pins {pins_frame}, log {log_frame}")
        self.assertTrue(contains(area, pins_frame) and contains(area, log_frame))

    def test_pins_window_title_bar_is_on_the_screen(self):
        pins = self.window_titled(self.desktop, "Pins")
        frame, area = self.desktop.frame(pins), self.desktop.work_area()
        title_bar = Frame(frame.x, frame.y, frame.width, self.desktop.frame_extents(pins)[2])
        self.assertTrue(contains(area, title_bar), f"title bar {title_bar} off the screen {area}")

    @unittest.skipUnless(PINS_FITS_SCREEN, "the Pins window fits 1280 x 720 once resized")
    def test_pins_window_and_every_control_it_shows_lie_on_the_screen(self):
        area = self.desktop.work_area()
        pins_frame = self.desktop.frame(self.window_titled(self.desktop, "Pins"))
        self.assertTrue(contains(area, pins_frame), f"Pins {pins_frame} in {area}")
        screen = Frame(0, 0, WIDTH, HEIGHT)
        off_screen = [(node.get_role_name(), node.get_name(), frame_of_extents(node))
                      for node in descendants(self.desktop.window("Pins"))
                      if node.get_role_name() in CONTROL_ROLES and showing(node)
                      and not contains(screen, frame_of_extents(node))]
        self.assertEqual(off_screen, [])

if __name__ == "__main__":
    unittest.main(verbosity=2)
