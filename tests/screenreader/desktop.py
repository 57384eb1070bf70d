"""A private desktop for the screen-reader tests: an Xvfb display with a real
window manager (openbox), a program started on it from a copy in a temporary
folder (so its settings and log stay there), and the AT-SPI calls a screen
reader makes. Run the tests inside a private D-Bus session (dbus-run-session).
"""
import os
import re
import shutil
import subprocess
import tempfile
import time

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


class PrivateDesktop:
    """Xvfb, openbox and the program; settings, when given, become its INI file."""

    def __init__(self, program, settings=None, **popen):
        self.processes = []
        try:
            self.start(program, settings, popen)
        except BaseException:
            self.close()
            raise

    def start(self, program, settings, popen):
        self.folder = tempfile.mkdtemp(prefix="pinlatch-atspi-")
        copy = os.path.join(self.folder, "pinlatch")
        shutil.copy(program, copy)
        if settings:
            with open(os.path.join(self.folder, "pinlatch.ini"), "w") as ini:
                ini.write(settings)
        read_end, write_end = os.pipe()
        self.xvfb = self.started(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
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
        environment = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.program = subprocess.Popen([copy], env=environment, cwd=self.folder, **popen)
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
