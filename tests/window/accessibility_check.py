"""Finds Tavvel's controls on the accessibility bus by their names and presses them."""
import subprocess
import sys
import time

import pyatspi


def wait_for(find, what, seconds=20.0):
    end = time.time() + seconds
    while time.time() < end:
        if found := find():
            return found
        time.sleep(0.2)
    sys.exit(f"not found: {what}")


def control(node, role, name):
    return pyatspi.findDescendant(node, lambda n: n.getRoleName() == role and n.name == name)


def press(node, action="Press"):
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        sys.exit(f"'{node.name}' has no {action} action: {names}")
    actions.doAction(names.index(action))


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for(lambda: next((a for a in desktop if a and a.name == "Tavvel"), None), "the Tavvel application")
    buttons = ["Web Site", "Mobile App", "Help", "Settings"]
    for name in buttons:
        node = wait_for(lambda: control(app, "push button", name), f"button {name}")
        if not node.getState().contains(pyatspi.STATE_FOCUSABLE):
            sys.exit(f"button {name} cannot take the keyboard focus")
    search = wait_for(lambda: control(app, "text", "Search"), "the search field")
    if not search.getState().contains(pyatspi.STATE_EDITABLE):
        sys.exit("the search field is not editable")
    for name in ["Settings...", "Help", "Quit"]:
        wait_for(lambda: control(app, "menu item", name), f"menu item {name}")
    # The keyboard first, while the main window is the only one open.
    keyboard_road(app)
    roles_and_actions(app)

    # Every control answers its press; the mobile-app button opens the QR-code window.
    for name in buttons:
        press(control(app, "push button", name))
    wait_for(lambda: next((w for w in app if w and w.name == "Tavvel for Mobile"), None), "the QR-code window")
    press(control(app, "menu item", "Settings..."))
    press(control(app, "menu item", "Help"))
    wait_for(lambda: next((w for w in app if w and w.getRoleName() == "dialog" and w.name == "Preferences"), None),
             "the settings window as a dialog")
    # Windows of the main window have no task bar entry of their own.
    for title in ["Preferences", "Tavvel for Mobile"]:
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], capture_output=True,
                                text=True).stdout.split()[0]
        if "SKIP_TASKBAR" not in subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True,
                                                text=True).stdout:
            sys.exit(f"the window {title} has a task bar entry of its own")
    print("accessibility: all controls found and pressed, in their roles, by action and by keyboard")
    press(control(app, "menu item", "Quit"))


def has(node, state):
    return node.getState().contains(state)


def until(check, what):
    wait_for(lambda: check() or None, what, 10.0)


def opens(node, other, how):
    """`how` done to `node` selects it and not `other`."""
    how(node)
    until(lambda: has(node, pyatspi.STATE_SELECTED) and not has(other, pyatspi.STATE_SELECTED), f"{node.name} opened")


def roles_and_actions(app):
    """Each control in its real role, its state, and its action doing what a click does."""
    switch = wait_for(lambda: control(app, "check box", "Video wallpaper"), "the wallpaper switch as a check box")
    was = has(switch, pyatspi.STATE_CHECKED)
    for expected in (not was, was):
        press(switch, "Toggle")
        until(lambda: has(switch, pyatspi.STATE_CHECKED) == expected, f"the switch checked={expected}")

    tabs = wait_for(lambda: control(app, "page tab list", "Library"), "the library's page tab list")
    names = [tab.name for tab in tabs if tab.getRoleName() == "page tab"]
    if names != ["Local", "Online", "Downloads"]:
        sys.exit(f"page tabs: {names}")
    tab = {t.name: t for t in tabs}
    if not has(tab["Local"], pyatspi.STATE_SELECTED):
        sys.exit("the Local tab is not selected at start")
    opens(tab["Downloads"], tab["Local"], press)
    wait_for(lambda: control(app, "label", "There are no downloads."), "the empty download tab's words")
    opens(tab["Local"], tab["Downloads"], press)

    arrow = wait_for(lambda: control(app, "push button", "Category"), "the category arrow as a button")
    if not has(arrow, pyatspi.STATE_EXPANDABLE) or has(arrow, pyatspi.STATE_CHECKABLE):
        sys.exit("the category arrow is no expandable button")

    for name, other in (("About", "Video"), ("Video", "About")):
        cell = wait_for(lambda: control(app, "push button", name), f"the left bar's {name} button")
        opens(cell, control(app, "push button", other), press)
    wait_for(lambda: control(app, "push button", "Tavvel web site"), "the logo as a button")


def focused(app):
    return pyatspi.findDescendant(app, lambda n: n.getState().contains(pyatspi.STATE_FOCUSED)
                                  and n.getRoleName() not in ("frame", "dialog", "window"))


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def focus(app, node):
    node.queryComponent().grabFocus()
    until(lambda: has(node, pyatspi.STATE_FOCUSED), f"the focus on {node.name}")


def keyboard_road(app):
    """Tab from the left bar's logo meets the window's parts in order, and Space presses."""
    # No window manager gives the main window the keyboard: it is given here.
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavvel$"], capture_output=True,
                             text=True, check=True).stdout.split()
    subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True)
    focus(app, control(app, "push button", "Tavvel web site"))
    road = []
    for _ in range(60):
        before = focused(app)
        key("Tab")
        until(lambda: (f := focused(app)) is not None and f != before, "the focus to move on Tab")
        if (now := focused(app)).name == "Tavvel web site":
            break
        road.append(now.name)
    wanted = ["Video", "Video wallpaper", "About", "Web Site", "Mobile App", "Help", "Settings", "Local", "Online",
              "Category", "Downloads", "Search", "Video list", "Import Video"]
    on_road = iter(road)  # each name met after the one before
    if "" in road or not all(name in on_road for name in wanted):
        sys.exit(f"Tab road {road} has a control without a name or misses one of {wanted} in this order")

    # Space on a focused page tab opens it.
    downloads, local = control(app, "page tab", "Downloads"), control(app, "page tab", "Local")
    for tab, other in ((downloads, local), (local, downloads)):
        focus(app, tab)
        opens(tab, other, lambda _: key("space"))


main()
