"""A stand-in of the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts) on the
session bus, for journeys: it opens sessions, binds what it is asked to, answers each request with
success, and writes every call as a line of JSON to the file named by its first argument (a first line
once it owns its name). org.jobslate.StandIn.Activate(id) emits Activated for the last bound session,
for a shortcut it registered; org.jobslate.StandIn.Silence() makes it leave every later CreateSession
unanswered, as a hung portal does; org.jobslate.StandIn.BehaveAs("plasma-5.27") makes it behave as that
desktop's portal from then on: it registers only the shortcuts CreateSession's options name and answers
BindShortcuts with success and no shortcut."""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"


def listing(shortcuts):
    return [{"id": str(id), **{str(k): str(v) for k, v in values.items()}} for id, values in shortcuts]


def record(entry):
    with open(sys.argv[1], "a") as file:
        file.write(json.dumps(entry) + "\n")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        record({"method": "Close", "session": self._object_path})
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.bound = None
        self.silent = False
        self.plasma = False
        self.registered = set()

    def answer(self, sender, token, results):
        """The request object the caller expects, answered once the call has returned."""
        path = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"
        request = Request(self.bus, path)

        def respond():
            request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException(f"no property {name}", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{options['session_handle_token']}"
        Session(self.bus, session)
        listed = listing(options.get("shortcuts", []))
        record({"method": "CreateSession", "session": session, "shortcuts": listed})
        if self.plasma:
            self.bound = session
            self.registered = {shortcut["id"] for shortcut in listed}
        if self.silent:
            return dbus.ObjectPath(f"{PATH}/request/{sender[1:].replace('.', '_')}/{options['handle_token']}")
        return self.answer(sender, options["handle_token"], {"session_handle": dbus.String(session)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        listed = listing(shortcuts)
        record({"method": "BindShortcuts", "session": str(session), "shortcuts": listed})
        if self.plasma:
            return self.answer(sender, options["handle_token"], {"shortcuts": dbus.Array([], signature="(sa{sv})")})
        self.bound = str(session)
        self.registered = {shortcut["id"] for shortcut in listed}
        return self.answer(sender, options["handle_token"], {"shortcuts": shortcuts})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method("org.jobslate.StandIn")
    def Silence(self):
        record({"silent": True})
        self.silent = True

    @dbus.service.method("org.jobslate.StandIn", in_signature="s")
    def BehaveAs(self, desktop):
        record({"behaviour": desktop})
        self.plasma = desktop == "plasma-5.27"

    @dbus.service.method("org.jobslate.StandIn", in_signature="s")
    def Activate(self, shortcut_id):
        record({"activated": shortcut_id, "session": self.bound, "registered": shortcut_id in self.registered})
        if shortcut_id not in self.registered:
            return
        self.Activated(dbus.ObjectPath(self.bound), shortcut_id, dbus.UInt64(int(time.time() * 1000)),
                       dbus.Dictionary({}, signature="sv"))


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = Portal(bus)
name = dbus.service.BusName(NAME, bus, do_not_queue=True)
record({"ready": NAME})
GLib.MainLoop().run()
