"""A private desktop for the screen-reader tests: an Xvfb display with a real
window manager (openbox), a program started on it from a copy in a temporary
folder (so its settings and log stay there) or, installed, where it is, with
that folder as its home; the AT-SPI calls a screen reader makes, the window
manager's view of the windows, and screenshots. Run the tests inside a private
D-Bus session (dbus-run-session).
"""
import collections
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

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


def unnamed_controls(window):
    return [node.get_role_name() for node in descendants(window)
            if node.get_role_name() in CONTROL_ROLES and not node.get_name()]


def action_names(node):
    actions = node.get_action_iface()
    return [actions.get_action_name(index) for index in range(actions.get_n_actions())]


def do_action(node, name):
    """Runs the named action; the D-Bus call returns only when the program has run it."""
    names = action_names(node)
    if name not in names:
        raise AssertionError(f"{node.get_name()!r} offers {names}, not {name!r}")
    return node.get_action_iface().do_action(names.index(name))


def open_dialog(application, what):
    return wait_for(lambda: first(children(application), lambda window:
                                  window.get_role_name() == "dialog" and showing(window)),
                    what)


# A window's outer rectangle on the screen, its frame included.
Frame = collections.namedtuple("Frame", "x y width height")


def intersects(a, b):
    return (a.x < b.x + b.width and b.x < a.x + a.width and
            a.y < b.y + b.height and b.y < a.y + a.height)


def contains(outer, inner):
    return (outer.x <= inner.x and inner.x + inner.width <= outer.x + outer.width and
            outer.y <= inner.y and inner.y + inner.height <= outer.y + outer.height)


class PrivateDesktop:
    """Xvfb, openbox and the program; settings, when given, become its INI file.

    The program runs as a copy in a temporary folder, which is also its home,
    with the probe and the samples it finds beside itself in a build folder;
    with installed=True it runs where it is, its home the folder all the same,
    where it keeps its settings under .config. The folder's file "started" is
    older than anything the program writes."""

    def __init__(self, program, settings=None, screen="1024x768", installed=False, **popen):
        self.processes = []
        try:
            self.start(program, settings, screen, installed, popen)
        except BaseException:
            self.close()
            raise

    def start(self, program, settings, screen, installed, popen):
        self.folder = tempfile.mkdtemp(prefix="pinlatch-atspi-")
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        if installed:
            self.ini = os.path.join(self.home, ".config", "pinlatch", "pinlatch.ini")
        else:
            copy = os.path.join(self.home, "pinlatch")
            shutil.copy(program, copy)
            # What a program run from its build folder finds beside itself:
            # the probe that tries sigrok's library first, and the samples.
            built = os.path.dirname(os.path.abspath(program))
            probe = os.path.join(built, "pinlatch-decoder-probe")
            if os.path.exists(probe):
                shutil.copy(probe, self.home)
            samples = os.path.join(built, "samples")
            if os.path.isdir(samples):
                shutil.copytree(samples, os.path.join(self.home, "samples"))
            program = copy
            self.ini = os.path.join(self.home, "pinlatch.ini")
        if settings:
            os.makedirs(os.path.dirname(self.ini), exist_ok=True)
            with open(self.ini, "w") as ini:
                ini.write(settings)
        # Xvfb keeps its screen in this folder as an XWD image, for screenshots.
        self.screen_folder = os.path.join(self.folder, "screen")
        os.mkdir(self.screen_folder)
        read_end, write_end = os.pipe()
        self.xvfb = self.started(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24", "-fbdir",
             self.screen_folder, "-nolisten", "tcp"],
            pass_fds=[write_end])
        os.close(write_end)
        with os.fdopen(read_end) as display_number:
            self.display = ":" + display_number.readline().strip()
        # The accessibility bus that this process starts is named after its
        # display: without one of its own, two tests at once would share it.
        os.environ["DISPLAY"] = self.display
        self.started(["openbox", "--sm-disable"],
                     env=dict(os.environ, DISPLAY=self.display, HOME=self.folder))
        wait_for(lambda: "window id" in self.x_property(None, "_NET_SUPPORTING_WM_CHECK"),
                 "the window manager")
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith("XDG_")}
        environment.update(DISPLAY=self.display, HOME=self.home, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.started_mark = os.path.join(self.folder, "started")
        open(self.started_mark, "w").close()
        self.program = subprocess.Popen([program], env=environment, cwd=self.home, **popen)
        self.processes.insert(0, self.program)
        # The D-Bus call that a blocked program never answers fails after this.
        Atspi.set_timeout(10000, 20000)
        desktop = Atspi.get_desktop(0)
        # A start on a busy machine may take a while.
        self.application = wait_for(
            lambda: first(children(desktop), lambda app: app.get_name() == "pinlatch"),
            "the program on the AT-SPI bus", seconds=60)

    def started(self, command, **popen):
        """A helper process whose output stays out of the test's, so that none
        left behind keeps the test's output open."""
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   **popen)
        self.processes.insert(0, process)
        return process

    def window(self, name):
        return wait_for(lambda: first(children(self.application), lambda window:
                                      window.get_name() == name and showing(window)),
                        "the window " + name)

    def close(self):
        """Ends what was started, the last started first."""
        for process in self.processes:
            process.terminate()
            process.wait()
        if hasattr(self, "folder"):
            shutil.rmtree(self.folder)

    def x_property(self, window, name):
        """The window's property as xprop prints it; the root window's when window is None."""
        where = ["-root"] if window is None else ["-id", window]
        return subprocess.run(["xprop", "-display", self.display, "-notype", *where, name],
                              capture_output=True, text=True, check=True).stdout

    def frame(self, window):
        """The window's frame as the window manager drew it around the window."""
        info = subprocess.run(["xwininfo", "-display", self.display, "-id", window],
                              capture_output=True, text=True, check=True).stdout
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        left, right, top, bottom = self.frame_extents(window)
        return Frame(field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
                     field("Width") + left + right, field("Height") + top + bottom)

    def frame_extents(self, window):
        """The frame's widths around the window: left, right, top, bottom."""
        extents = self.x_property(window, "_NET_FRAME_EXTENTS").split("=")[-1]
        return tuple(int(number) for number in extents.split(","))

    def work_area(self):
        """The screen less the panels, as the window manager tells it."""
        area = self.x_property(None, "_NET_WORKAREA").split("=")[-1]
        return Frame(*(int(number) for number in area.split(",")[:4]))

    def screenshot(self, path):
        """Saves the whole screen as a PNG file."""
        with open(os.path.join(self.screen_folder, "Xvfb_screen0"), "rb") as image:
            write_png(path, *read_xwd(image.read()))

    def xdotool(self, *steps):
        """Runs xdotool's steps on the desktop's display: keys typed, the mouse moved."""
        subprocess.run(["xdotool", *steps], env=dict(os.environ, DISPLAY=self.display),
                       check=True, timeout=20)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def click_on(self, node):
        """Clicks the middle of a control, where a user clicks it."""
        box = node.get_extents(0)  # Atspi.CoordType.SCREEN
        self.click(box.x + box.width // 2, box.y + box.height // 2)

    def drag(self, x, y, to_x, to_y):
        """Drags with the mouse from (x, y) to (to_x, to_y): pressed, moved a
        few pixels so that the program sees a drag, moved on and let go."""
        toward = lambda start, end: start + 5 * ((end > start) - (end < start))
        for step in (["mousemove", str(x), str(y)], ["mousedown", "1"],
                     ["mousemove", str(toward(x, to_x)), str(toward(y, to_y))],
                     ["mousemove", str(to_x), str(to_y)], ["mouseup", "1"]):
            self.xdotool(*step)
            time.sleep(0.2)

    def close_window(self, window):
        """Closes the window as a user does, with the window manager's Alt+F4."""
        self.xdotool("windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4")

    def program_windows(self):
        """The program's windows as the window manager stacks them, topmost last: (id, title)."""
        stacking = self.x_property(None, "_NET_CLIENT_LIST_STACKING").split("#", 1)[-1]
        windows = []
        for window in re.findall(r"0x[0-9a-f]+", stacking):
            pid = self.x_property(window, "_NET_WM_PID").split("=")[-1].strip()
            if pid == str(self.program.pid):
                title = self.x_property(window, "_NET_WM_NAME").split("=", 1)[-1]
                windows.append((window, title.strip().strip('"')))
        return windows


def read_xwd(data):
    """Width, height and RGB rows of an X window dump of 32-bit pixels, as
    Xvfb keeps its screen."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise AssertionError(f"a screen of {bits_per_pixel}-bit pixels")
    start = header_size + 12 * colours
    red, green, blue = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    rows = []
    for y in range(height):
        pixels = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        row = bytearray(3 * width)
        row[0::3], row[1::3], row[2::3] = pixels[red::4], pixels[green::4], pixels[blue::4]
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    pixels = zlib.compress(b"".join(b"\0" + row for row in rows), 6)
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
