#!/usr/bin/python3
"""A GTK 3 program that drags one file, as a GTK file manager does.

    gtk_drag_source.py FILE X Y [SECONDS]

Its window (120 x 120 at X, Y on $DISPLAY) is a drag source offering the
file's URI as text/uri-list. Whatever presses the window's first button and
moves the pointer away (the user, or XTest) drags the file; GTK itself finds
the target, reading only the top-level window under the pointer. It prints
"ready X Y" (the window's place on the screen) once shown, then "dropped" or
"failed N" (GTK's reason) when the drag ends, and quits; after SECONDS
(default 60) it quits with "timeout". Exit status 2: GTK 3 cannot be loaded.
"""
import os
import sys

try:
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, GLib, Gtk
except (ImportError, ValueError) as error:
    print("no GTK 3: %s" % error, flush=True)
    sys.exit(2)


def main():
    path, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    uri = GLib.filename_to_uri(os.path.abspath(path), None)
    if not Gtk.init_check(sys.argv)[0]:
        print("no display", flush=True)
        sys.exit(2)

    window = Gtk.Window(title="drag source")
    window.set_default_size(120, 120)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label=os.path.basename(path)))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    outcome = {"failed": None}

    def data_get(widget, context, data, info, time):
        data.set_uris([uri])

    def failed(widget, context, result):
        outcome["failed"] = int(result)
        return False

    def ended(widget, context):
        if outcome["failed"] is None:
            print("dropped", flush=True)
        else:
            print("failed %d" % outcome["failed"], flush=True)
        GLib.timeout_add(200, Gtk.main_quit)

    def mapped(widget, event):
        origin = widget.get_window().get_origin()
        print("ready %d %d" % (origin.x, origin.y), flush=True)
        return False

    def timeout():
        print("timeout", flush=True)
        Gtk.main_quit()
        return False

    box.connect("drag-data-get", data_get)
    box.connect("drag-failed", failed)
    box.connect("drag-end", ended)
    window.connect("map-event", mapped)
    GLib.timeout_add(int(seconds * 1000), timeout)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
