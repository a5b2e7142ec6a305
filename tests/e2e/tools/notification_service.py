#!/usr/bin/python3
"""A stand-in for the desktop's notification service on a test's private
session bus: it owns org.freedesktop.Notifications, shows nothing, and tells
the test what it was asked. With --body-markup it says that it renders
markup in a notification's body, as some desktops' services do; with
--no-body that it shows no body at all, only the summary.

Every call arrives as one JSON line on standard output ({"call": "Notify", ...});
the first line is {"ready": true} once the name is owned. A line of JSON on
standard input makes it act as the desktop would when the person clicks:
{"invoke": <id>, "action": "default"} emits ActionInvoked (then
NotificationClosed with reason 2, dismissed by the user).

Run with Debian's python3 (python3-gi): the test harness itself needs only
the standard library.
"""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


def emit(record: dict) -> None:
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def plain(value):
    """A hint's value as JSON can hold it (image data reduced to its size)."""
    if isinstance(value, (str, int, float, bool)) or value is None:
        return value
    if isinstance(value, (list, tuple)):
        return {"size": len(value)}
    return repr(value)


class Service:
    def __init__(self, loop: GLib.MainLoop, markup: bool, body: bool):
        self.loop = loop
        self.markup = markup
        self.body = body
        self.connection = None
        self.next_id = 1

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if method == "GetCapabilities":
            emit({"call": method})
            capabilities = (["actions", "persistence"] + (["body"] if self.body else [])
                            + (["body-markup"] if self.markup else []))
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            emit({"call": method})
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "orvelin tests", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = args
            number = replaces or self.next_id
            if not replaces:
                self.next_id += 1
            emit({"call": method, "id": number, "app_name": app_name, "app_icon": icon,
                  "summary": summary, "body": body, "actions": list(actions),
                  "hints": {k: plain(v) for k, v in hints.items()}})
            invocation.return_value(GLib.Variant("(u)", (number,)))
        elif method == "CloseNotification":
            (number,) = args
            emit({"call": method, "id": number})
            invocation.return_value(None)
            connection.emit_signal(None, PATH, NAME, "NotificationClosed",
                                   GLib.Variant("(uu)", (number, 3)))

    def on_command(self, channel, condition):
        line = channel.readline()
        if not line:
            self.loop.quit()
            return False
        command = json.loads(line)
        if "invoke" in command:
            number = int(command["invoke"])
            self.connection.emit_signal(None, PATH, NAME, "ActionInvoked",
                                        GLib.Variant("(us)", (number, command.get("action", "default"))))
            self.connection.emit_signal(None, PATH, NAME, "NotificationClosed",
                                        GLib.Variant("(uu)", (number, 2)))
            emit({"invoked": number})
        return True


def main() -> None:
    loop = GLib.MainLoop()
    service = Service(loop, markup="--body-markup" in sys.argv[1:], body="--no-body" not in sys.argv[1:])
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def on_bus(connection, name):
        service.connection = connection
        connection.register_object(PATH, node.interfaces[0], service.on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda *a: emit({"ready": True}), lambda *a: (emit({"lost": True}), loop.quit()))
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, service.on_command)
    loop.run()


if __name__ == "__main__":
    main()
