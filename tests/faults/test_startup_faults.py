"""Faults a user can meet when starting a program that hosts Framique's control, each of which
must end in a clear message (one that names what is missing or broken) and a non-zero exit,
never a crash or a hang:

  not_registered    Framique was never registered for this user
  library_deleted   its library file was deleted after registration
  registry_corrupt  the registry file is cut off half way
  registry_unreadable  the registry file cannot be read (a folder stands in its place)
  missing_bitmap    the library lacks one of its skin bitmaps (a damaged copy of it)
  registry_fifo     a FIFO stands in the registry file's place (nothing ever writes into it)
  registry_dangling the registry file is a symbolic link to a file that is not there
  library_fifo      a FIFO stands in the registered library's place
  library_cut_short the registered library was cut short (a copy stopped midway)
  library_other_machine the registered library was replaced by one built for another machine

Usage: test_startup_faults.py CASE host|ampelor   (inside xsession.sh)"""

import os
import shutil
import struct
import subprocess
import sys

import e2e
from e2e import check, require

PROGRAMS = {"host": "e2e_skin_host", "ampelor": "Ampelor"}
REGISTRY = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "ampelor", "registry.json")
LIB = os.path.join(os.environ.get("E2E_LIB", ""), "libFramique.so")


def register(path):
    res = subprocess.run([e2e.binary("regsvr"), path], capture_output=True, text=True, timeout=30)
    require(res.returncode == 0, "regsvr registers %s (%s)" % (path, res.stderr.strip()))


def private_copy(name="libFramique.so"):
    folder = os.path.join(e2e.WORK, "copy")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    shutil.copyfile(LIB, path)
    return path


def damage_bitmap(path, name="BORDERS.bmp"):
    """Renames one embedded bitmap inside the library file, so that it is no longer found: the
    resource table keeps names as UTF-16; one letter changes, the rest of the file stays."""
    data = bytearray(open(path, "rb").read())
    needle = name.encode("utf-16-be")
    require(data.count(needle) == 1, "the library embeds the bitmap %s once" % name)
    at = data.index(needle)
    data[at + 1] = ord("Q")  # BORDERS.bmp -> QORDERS.bmp
    open(path, "wb").write(bytes(data))


def cut_short(path):
    """Cuts the library file where its last loaded part begins, as a copy stopped midway leaves
    it: the headers are whole, a part the loader maps is missing."""
    data = open(path, "rb").read()
    require(data[:4] == b"\x7fELF" and data[4] == 2, "the library is a 64-bit ELF file")
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    starts = []
    for i in range(phnum):
        p_type, _, p_offset, _, _, p_filesz = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
        if p_type == 1 and p_filesz > 0:  # PT_LOAD
            starts.append(p_offset)
    require(max(starts) > phoff + phnum * phentsize, "the last loaded part lies after the headers")
    open(path, "wb").write(data[: max(starts)])


def for_other_machine(path):
    """Marks the library as built for 64-bit ARM, as the same library from that architecture's
    package is: the ELF header's machine field, little-endian on both."""
    data = bytearray(open(path, "rb").read())
    require(data[:4] == b"\x7fELF" and data[5] == 1, "the library is a little-endian ELF file")
    require(struct.unpack_from("<H", data, 18)[0] != 183, "the library is not an ARM one already")
    struct.pack_into("<H", data, 18, 183)  # EM_AARCH64
    open(path, "wb").write(bytes(data))


CASES = {
    # name: (prepare, words one of which the message must hold)
    "not_registered": (lambda: None, ["quillane.ctrl_SkinableForm"]),
    "library_deleted": (None, ["libFramique.so"]),
    "registry_corrupt": (None, ["registry"]),
    "registry_unreadable": (None, ["registry"]),
    "missing_bitmap": (None, ["BORDERS", "borders"]),
    "registry_fifo": (None, ["registry"]),
    "registry_dangling": (None, ["symbolic link to"]),
    "library_fifo": (None, ["libFramique.so"]),
    "library_cut_short": (None, ["cut short"]),
    "library_other_machine": (None, ["another kind of machine"]),
}


def prepare(case):
    if case == "not_registered":
        check(not os.path.exists(REGISTRY), "no registry file exists yet")
    elif case == "library_deleted":
        copy = private_copy()
        register(copy)
        os.remove(copy)
    elif case == "registry_corrupt":
        data = open(REGISTRY, "rb").read()
        open(REGISTRY, "wb").write(data[: len(data) // 2])
    elif case == "registry_unreadable":
        os.remove(REGISTRY)
        os.mkdir(REGISTRY)
    elif case == "registry_fifo":
        os.remove(REGISTRY)
        os.mkfifo(REGISTRY)
    elif case == "registry_dangling":
        os.remove(REGISTRY)
        os.symlink(os.path.join(e2e.WORK, "gone", "registry.json"), REGISTRY)
    elif case == "library_fifo":
        copy = private_copy()
        register(copy)
        os.remove(copy)
        os.mkfifo(copy)
    elif case == "library_cut_short":
        copy = private_copy()
        register(copy)
        cut_short(copy)
    elif case == "library_other_machine":
        copy = private_copy()
        register(copy)
        for_other_machine(copy)
    elif case == "missing_bitmap":
        copy = private_copy()
        damage_bitmap(copy)
        register(copy)


def body():
    case, which = sys.argv[1], sys.argv[2]
    words = CASES[case][1]
    prepare(case)
    prog = e2e.start([e2e.binary(PROGRAMS[which])], name=which)
    shown = []

    def ended_or_box():
        if not prog.alive():
            return True
        app = e2e.find_app(prog.pid, timeout=0.2)
        if app is not None:
            for box in e2e.alerts(app):
                shown.append(e2e.alert_text(box))
                e2e.key("Return")  # a person reads the box and presses its button
        return False

    status = None
    for _ in range(3):
        e2e.poll(ended_or_box, 6.0, 0.2)
        status = prog.wait(0.5)
        if status is not None:
            break
    said = prog.output() + "\n".join(shown)
    log_tail = said.strip().splitlines()[-5:]
    check(status is not None, "%s: the program ends by itself (no hang)" % case)
    check(status is not None and status > 0,
          "%s: with a non-zero exit status, not a signal (got %r)" % (case, status))
    check("Sanitizer" not in said and "Segmentation" not in said,
          "%s: no crash or sanitizer report" % case)
    check(any(w in said for w in words),
          "%s: the message names %s (said: %r)" % (case, " or ".join(words), log_tail))


e2e.run_test(body)
