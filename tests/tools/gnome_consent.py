#!/usr/bin/python3
# Answers GNOME's remote-desktop consent dialog (xdg-desktop-portal-gnome's "Remote desktop" window) as a
# user would, through accessibility (AT-SPI): selects every monitor in its list (only the first one is
# selected when it opens), turns "Allow remote interaction" on (it opens off) and presses "Share".
#
#   gnome_consent.py [SECONDS]     waits that long for the dialog (default 30); exits 0 once answered
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def descendants(node):
    found = [node]
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            found += descendants(child)
    return found


def dialog(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            if application is None or application.get_name() != "xdg-desktop-portal-gnome":
                continue
            for node in descendants(application):
                if node.get_role() == Atspi.Role.FRAME and node.get_name() == "Remote desktop":
                    return node
        time.sleep(0.1)
    return None


def act(node, names):
    for index in range(Atspi.Action.get_n_actions(node)):
        if Atspi.Action.get_action_name(node, index) in names:
            Atspi.Action.do_action(node, index)
            return
    raise RuntimeError("%s offers none of %s" % (node.get_name(), names))


def main():
    warnings.simplefilter("ignore", DeprecationWarning)  # Atspi's per-interface calls, deprecated in 2.46
    window = dialog(float(sys.argv[1]) if len(sys.argv) > 1 else 30)
    if window is None:
        print("gnome_consent: no \"Remote desktop\" dialog came")
        return 1
    nodes = descendants(window)
    interaction = [n for n in nodes if n.get_role() == Atspi.Role.CHECK_BOX and n.get_name() == "Allow remote interaction"]
    lists = [n for n in nodes if n.get_role() == Atspi.Role.LIST]
    monitors = [n for n in lists if interaction and interaction[0] not in descendants(n)]
    share = [n for n in nodes if n.get_role() == Atspi.Role.PUSH_BUTTON and "Share" in n.get_name()]
    if len(monitors) != 1 or len(interaction) != 1 or len(share) != 1:
        print("gnome_consent: the dialog is not as expected")
        return 1
    for index in range(monitors[0].get_child_count()):
        Atspi.Selection.select_child(monitors[0], index)
    selected = Atspi.Selection.get_n_selected_children(monitors[0])
    if not interaction[0].get_state_set().contains(Atspi.StateType.CHECKED):
        act(interaction[0], ("toggle", "click"))
    deadline = time.monotonic() + 5
    while not interaction[0].get_state_set().contains(Atspi.StateType.CHECKED) and time.monotonic() < deadline:
        time.sleep(0.05)
    act(share[0], ("click", "activate"))
    print("gnome_consent: %d of %d monitors selected, remote interaction allowed, shared"
          % (selected, monitors[0].get_child_count()))
    return 0


sys.exit(main())
