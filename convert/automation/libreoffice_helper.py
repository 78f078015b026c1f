# Drives one warm LibreOffice for the Office converter: starts soffice on a private profile,
# connects to it over a UNO pipe, then converts documents on request.
#
#   python3 -I -B libreoffice_helper.py SOFFICE FOLDER
#
# FOLDER holds the profile (FOLDER/profile) and is removed when the helper ends. Requests come on
# standard input, one a line, fields separated by tabs, paths as file URLs:
#   open URL FILTER      load the document with that import filter, hidden, read-only, running
#                        no macro and updating no link
#   export URL FILTER    store the open document with that export filter
#   close                close the open document without saving
# Each is answered on standard output by one line: "ok", "error<TAB>message", or
# "ended<TAB>message" when LibreOffice is gone (the helper then ends too). The first line is
# "begin<TAB>path..." with the paths outside FOLDER that LibreOffice will create (its sockets),
# for the program to remove should it have to kill the helper; then "ready" once LibreOffice
# takes requests, or "ended<TAB>message".
#
# Standard input is the program's end of a socket pair: when it reaches end of file (the program
# ended, even by SIGKILL) the helper ends LibreOffice and every process it started, removes
# FOLDER and the sockets and exits, whatever request is in progress. An answer that cannot be
# written (a broken pipe: the program is gone) is the same news, and so is any error of the
# helper itself: on every path it ends the same way. LibreOffice ending by itself (a crash) ends
# the helper too.
#
# FOLDER/helper.pid holds the helper's process id and then the sockets, one a line, so that a
# later run of the program can remove a folder whose helper is gone.

import ctypes
import hashlib
import itertools
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse

NEVER_EXECUTE = 0  # com.sun.star.document.MacroExecMode.NEVER_EXECUTE
NO_UPDATE = 0  # com.sun.star.document.UpdateDocMode.NO_UPDATE
CONNECT_INTERVAL = 0.01
PR_SET_CHILD_SUBREAPER = 36
ending = threading.Lock()
# Set once, before the first answer: what end() removes.
folder = None
sockets = []


def answer(*fields):
    try:
        sys.stdout.write("\t".join(fields) + "\n")
        sys.stdout.flush()
    except (OSError, ValueError):  # the program is gone: as at end of file
        end(0)


def one_line(text):
    return " ".join(str(text).split())


def socket_paths(pipe, profile_url):
    """The sockets LibreOffice makes in /tmp: the UNO pipe, and the one that keeps a second
    soffice on the same profile from starting, named after a hash of the profile's URL."""
    folder = "/tmp" if os.access("/tmp", os.W_OK) else "/var/tmp"
    digest = "".join(f"{byte:x}" for byte in hashlib.md5(profile_url.encode("utf-16-le")).digest())
    uid = os.getuid()
    return [f"{folder}/OSL_PIPE_{uid}_{pipe}", f"{folder}/OSL_PIPE_{uid}_SingleOfficeIPC_{digest}"]


def other_group_members():
    me = os.getpid()
    group = os.getpgrp()
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except (OSError, IndexError):
            continue
        # After the name: state, parent, group.
        if int(fields[2]) == group and fields[0] not in (b"Z", b"X"):
            members.append(int(entry))
    return members


def reap_children():
    """Reaps the children that have ended; tells whether any child is left."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass
    except ChildProcessError:
        return False
    return True


def end(code):
    """Ends every other process of the group, removes what LibreOffice left and exits."""
    # Nothing may be written to a program that is gone; nothing is said any more.
    with ending:
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            members = other_group_members()
            for pid in members:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            # Reaped here, as their subreaper, so that nothing of them runs once the folder goes.
            if not reap_children() and not members:
                break
            time.sleep(0.005)
        shutil.rmtree(folder, ignore_errors=True)
        for path in sockets:
            try:
                os.unlink(path)
            except OSError:
                pass
        os._exit(code)


def read_requests(requests):
    try:
        for line in sys.stdin:
            requests.put(line.rstrip("\n").split("\t"))
    finally:
        end(0)


def watch(office):
    try:
        office.wait()
    finally:
        end(1)


def write_owner_file():
    path = os.path.join(folder, "helper.pid")
    with open(path + ".new", "w") as owner:
        owner.write("\n".join([str(os.getpid()), *sockets]) + "\n")
    os.rename(path + ".new", path)


class Converter:
    def __init__(self, desktop):
        self.desktop = desktop
        self.document = None

    def properties(self, **values):
        result = []
        for name, value in values.items():
            prop = self.PropertyValue()
            prop.Name = name
            prop.Value = value
            result.append(prop)
        return tuple(result)

    def open(self, url, filter_name):
        if self.document is not None:
            raise ValueError("a document is already open")
        document = self.desktop.loadComponentFromURL(
            url, "_blank", 0,
            self.properties(FilterName=filter_name, Hidden=True, ReadOnly=True,
                            MacroExecutionMode=NEVER_EXECUTE, UpdateDocMode=NO_UPDATE))
        if document is None:
            raise ValueError("source file could not be loaded")
        self.document = document

    def export(self, url, filter_name):
        if self.document is None:
            raise ValueError("no document is open")
        self.document.storeToURL(url, self.properties(FilterName=filter_name))

    def close(self):
        document, self.document = self.document, None
        if document is None:
            raise ValueError("no document is open")
        try:
            document.close(True)
        except Exception:  # a close that a listener vetoed: the document goes all the same
            document.dispose()


def main():
    global folder, sockets
    soffice, folder = sys.argv[1], sys.argv[2]
    # LibreOffice's processes that lose their parent become this helper's children, so that it
    # can reap them all before it removes their folder.
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    profile_url = "file://" + urllib.parse.quote(os.path.join(folder, "profile"))
    pipe = os.path.basename(folder)
    sockets = socket_paths(pipe, profile_url)
    write_owner_file()
    answer("begin", *sockets)
    requests = queue.Queue()
    threading.Thread(target=read_requests, args=(requests,), daemon=True).start()
    # LibreOffice starts first: the UNO bridge loads while it does. Started under the lock, so
    # that an end that has begun does not miss it.
    with ending:
        office = subprocess.Popen(
            [soffice, "-env:UserInstallation=" + profile_url, "--headless", "--invisible",
             "--nologo", "--nodefault", "--norestore", "--nolockcheck",
             f"--accept=pipe,name={pipe};urp;StarOffice.ComponentContext"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        import uno
        from com.sun.star.beans import PropertyValue
        from com.sun.star.connection import NoConnectException
        from com.sun.star.lang import DisposedException
    except ImportError as error:
        answer("ended", "LibreOffice's Python bridge is missing (install python3-uno): " +
               one_line(error))
        end(1)
    Converter.PropertyValue = PropertyValue
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    # A connection is tried once LibreOffice's pipe is there (now and then in any case): each
    # try costs far more than looking for the pipe, and LibreOffice needs the processor.
    for attempt in itertools.count():
        if os.path.exists(sockets[0]) or attempt % 25 == 0:
            try:
                context = resolver.resolve(
                    f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                desktop = context.ServiceManager.createInstanceWithContext(
                    "com.sun.star.frame.Desktop", context)
                break
            except NoConnectException:
                pass
        if office.poll() is not None:
            answer("ended", f"soffice ended at start-up with status {office.returncode}")
            end(1)
        time.sleep(CONNECT_INTERVAL)
    threading.Thread(target=watch, args=(office,), daemon=True).start()
    converter = Converter(desktop)
    answer("ready")
    while True:
        request = requests.get()
        try:
            if request[0] == "open" and len(request) == 3:
                converter.open(request[1], request[2])
            elif request[0] == "export" and len(request) == 3:
                converter.export(request[1], request[2])
            elif request[0] == "close" and len(request) == 1:
                converter.close()
            else:
                raise ValueError("unknown request " + one_line(request[0]))
        except Exception as error:
            message = one_line(getattr(error, "Message", None) or error) or type(error).__name__
            if isinstance(error, DisposedException) or office.poll() is not None:
                answer("ended", message)
                end(1)
            answer("error", message)
            continue
        answer("ok")


try:
    main()
finally:
    # Whatever went wrong in the helper (main never returns), nothing of it may stay.
    if folder is not None:
        end(1)
