"""velkaro-cli as a user runs it: real files in a temporary folder, exact bytes and exit codes."""
import glob
import os
import re
import pty
import pwd
import resource
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time
import unittest

CLI = os.environ["VELKARO_CLI"]


def run(*args, cwd=None):
    return subprocess.run([CLI, *args], capture_output=True, cwd=cwd)


def read_terminal(master, slave):
    """What a program wrote to a pseudo-terminal, until it ended and closed it."""
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the program has ended and closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return shown


def crlf(*lines):
    return b"".join(line.encode("cp1251") + b"\r\n" for line in lines)


WORKED = ["M48", "T1C0.8", "%", "T1", "X12700Y25400", "X30480Y25400", "M30"]
WORKED_PROGRAM = crlf(
    "%", "G90", "M3 S8000", "G1 F1000", "( Сверло №1 #D0.8 )", "( Смена инструмента !)",
    "G0 Z50", "M6 T1", "G0 Z2", "G0 X12.7 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2",
    "G0 X30.48 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2", "M5", "M30")
PLOT = ["IN;", "SP1;", "PU;", "PA1000,1000;", "PD;", "PA2000,1000;", "PU;"]
BIG_DRILL_HOLES = 1_300_000
BIG_DRILL = ("M48\r\nT1C0.8\r\n%\r\nT1\r\n" +
             "".join(f"X{i}Y{i}\r\n" for i in range(BIG_DRILL_HOLES))).encode()  # 60 MB of program
ASAN = b"libasan" in subprocess.run(["ldd", CLI], capture_output=True).stdout


def open_files(pid):
    """Where the process's open descriptors lead, as /proc shows them."""
    links = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            links.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    return links


def file_system_of(path):
    """The type of the file system that holds `path`, by the longest mount point above it."""
    path, best, kind = os.path.realpath(path), "", ""
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            point, fs_type = fields[4], fields[fields.index("-") + 1]
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) >= len(best):
                best, kind = point, fs_type
    return kind


class MemoryLimit:
    """A memory limit for a child: a memory cgroup of its own limiting its resident size where
    one can be made (version 2, else version 1), else a limit of its address space (ulimit -v).
    `enter` is its preexec_fn."""

    def __init__(self, resident, address_space):
        limit = resident
        self.limit, self.group, self.means = address_space, None, "ulimit -v"
        name = f"velkaro-test-{os.getpid()}"
        for root, limit_file in (("/sys/fs/cgroup", "memory.max"),
                                 ("/sys/fs/cgroup/memory", "memory.limit_in_bytes")):
            try:
                if limit_file == "memory.max":
                    with open(os.path.join(root, "cgroup.subtree_control")) as f:
                        if "memory" not in f.read().split():
                            continue
                group = os.path.join(root, name)
                os.mkdir(group)
            except OSError:
                continue
            try:
                with open(os.path.join(group, limit_file), "w") as f:
                    f.write(str(limit))
            except OSError:
                os.rmdir(group)
                continue
            self.group, self.means = group, f"cgroup {group}"
            break

    def enter(self):
        if self.group:
            with open(os.path.join(self.group, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))
        else:
            resource.setrlimit(resource.RLIMIT_AS, (self.limit, self.limit))

    def close(self):
        if self.group:
            for _ in range(100):  # the children have ended; the kernel lets go of the group soon
                try:
                    os.rmdir(self.group)
                    return
                except OSError:
                    time.sleep(0.05)
DRILL = ["M48", "T1C0.800", "T2C1.000", "%", "T1", "X1000Y2000", "T2", "X5000Y5000", "M30"]


class Cli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else crlf(*data))
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_worked_example_byte_for_byte(self):
        source = self.write("board.drl", WORKED)
        out = os.path.join(self.dir.name, "board.tap")
        result = run("gcode", source, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(out), WORKED_PROGRAM)
        self.assertEqual(WORKED_PROGRAM.count(b"\r\n"), 19)  # 22 rows less three without output
        self.assertEqual(run("gcode", source).stdout, WORKED_PROGRAM)

    def test_kind_from_extension_or_option(self):
        for name, lines, extra, expected_tail in [
            ("PLOT.PLT", ["PD;"], [], crlf("G1 Z-0.35", "M5", "M30")),
            ("part.Dxf", [], [], crlf("G0 Z2", "G0 X0 Y0", "M5", "M30")),
            ("plot.txt", ["PD;"], ["--kind", "hpgl"], crlf("G1 Z-0.35", "M5", "M30")),
            ("board.drl", ["%", "X1Y1"], ["--zdown", "", "--zup", "5 mm", "--zzero", "0,1"],
             crlf("G0 X0.001 Y0.001", "G0 Z0,1", "G1 Z", "G0 Z5 mm", "M5", "M30")),
            ("board.drl", ["%", "T1"], ["--manual-tool-change", "off", "--feed", "300"],
             crlf("( Смена инструмента !)", "M6 T1", "M5", "M30")),
        ]:
            with self.subTest(name=name, extra=extra):
                result = run("gcode", self.write(name, lines), *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.endswith(expected_tail), result.stdout)
        self.assertIn(b"G1 F300\r\n", run("gcode", self.write("b.drl", []), "--feed", "300").stdout)

    def test_conversion_error_leaves_no_output(self):
        source = self.write("bad.drl", ["M48", "%", "Y25400X12700"])
        out = self.write("old.tap", b"old program\r\n")
        result = run("gcode", source, "-o", out, "--reader", "classic")
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines[0], "velkaro-cli: '25400X12700' is not a valid floating point value")
        self.assertIn("line 3", lines[1])
        self.assertEqual(self.read(out), b"old program\r\n")
        self.assertEqual(result.stdout, b"")
        fresh = os.path.join(self.dir.name, "fresh.tap")
        self.assertEqual(run("gcode", source, "-o", fresh, "--reader", "classic").returncode, 1)
        self.assertFalse(os.path.exists(fresh))
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["bad.drl", "old.tap"])

    def test_keep_partial_writes_the_lines_so_far(self):
        source = self.write("bad.drl", ["T1C0.8", "%", "X100"])
        out = os.path.join(self.dir.name, "partial.tap")
        result = run("gcode", source, "-o", out, "--keep-partial", "--reader", "classic")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         "velkaro-cli: '' is not a valid floating point value")
        self.assertEqual(self.read(out), crlf("%", "G90", "M3 S8000", "G1 F1000", "( Сверло №1 #D0.8 )"))

    def test_file_errors(self):
        missing = os.path.join(self.dir.name, "missing.drl")
        result = run("gcode", missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         f'velkaro-cli: Cannot open file "{missing}". No such file or directory')
        source = self.write("board.drl", WORKED)
        target = os.path.join(self.dir.name, "no", "such", "out.tap")
        result = run("gcode", source, "-o", target)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         f'velkaro-cli: Cannot create file "{target}". No such file or directory')

    def test_long_target_names_are_saved(self):
        # The temporary file beside the target adds 16 characters to its name: cut short where
        # the whole would pass the 255 a folder entry takes.
        source = self.write("board.drl", WORKED)
        for length in (100, 239, 240, 255):
            with self.subTest(length=length):
                name = ("p" * length)[:length - 4] + ".tap"
                out = os.path.join(self.dir.name, name)
                result = run("gcode", source, "-o", out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read(out), WORKED_PROGRAM)
                self.assertEqual(run("gcode", source, "-o", out).returncode, 0)  # and replaced
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["board.drl", name])
                os.remove(out)
        # The name a batch proposes, at the longest a source can have.
        long_source = self.write("s" * 241 + ".drl", WORKED)
        result = run("gcode", long_source, "--output-dir", self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(long_source + "-gcode.tap"), WORKED_PROGRAM)

    @unittest.skipIf(os.geteuid() != 0, "needs root, to give a link to another user (os.lchown)")
    def test_a_link_of_another_user_in_a_shared_folder_is_not_followed(self):
        source = self.write("board.drl", WORKED)
        mine = self.write("mine.tap", b"mine")
        shared = os.path.join(self.dir.name, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        other = 4242
        for folder_mode, folder_owner, link_owner, followed in [
            (0o1777, 0, other, False),  # another user's link in a sticky folder for all
            (0o1777, 0, 0, True),  # the user's own
            (0o1777, other, other, True),  # the folder owner's
            (0o0777, 0, other, True),  # not sticky
            (0o1775, 0, other, True),  # not writable for all
        ]:
            with self.subTest(mode=oct(folder_mode), folder=folder_owner, link=link_owner):
                os.chmod(shared, folder_mode)
                os.chown(shared, folder_owner, folder_owner)
                link = os.path.join(shared, "out.tap")
                if os.path.lexists(link):  # left by a case that failed
                    os.remove(link)
                os.symlink(mine, link)
                os.lchown(link, link_owner, link_owner)
                result = run("gcode", source, "-o", link)
                if followed:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(self.read(mine), WORKED_PROGRAM)
                    self.assertTrue(os.path.islink(link))
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(),
                                     f'velkaro-cli: Cannot create file "{link}". A link in a '
                                     'shared folder that another user owns\n')
                    self.assertEqual(self.read(mine), b"mine")
                self.assertEqual(os.listdir(shared), ["out.tap"])
                os.remove(link)
                with open(mine, "wb") as f:
                    f.write(b"mine")

    def test_standard_output_that_cannot_take_the_result(self):
        source = self.write("board.drl", WORKED)
        with open("/dev/full", "wb") as full:
            result = subprocess.run([CLI, "gcode", source], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "velkaro-cli: Cannot write to standard output. No space left on device\n")

    def test_large_result_is_the_same_by_every_route(self):
        # About 12 MB of program: standard output is held in several chunks; a pipe as source
        # takes the plain way, the whole source and result in memory.
        hits = [f"X{1000 + i}Y{2000 + 7 * i}" for i in range(250_000)]
        source = self.write("big.drl", ["M48", "T1C0.8", "T2C1.0", "%", "T1", *hits, "T2", *hits[:5]])
        out = os.path.join(self.dir.name, "big.tap")
        self.assertEqual(run("gcode", source, "-o", out).returncode, 0)
        saved = self.read(out)
        self.assertGreater(len(saved), 10_000_000)
        self.assertEqual(run("gcode", source).stdout, saved)
        with open(source, "rb") as f:
            piped = subprocess.run([CLI, "gcode", "/dev/stdin", "--kind", "excellon"], stdin=f,
                                   capture_output=True)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(piped.stdout, saved)

    @unittest.skipIf(ASAN, "AddressSanitizer reserves more address space than the limit allows")
    def test_out_of_memory_writes_nothing(self):
        # A result held for standard output that the address space cannot take: about 60 MB of
        # program under a limit of 40 MB, where no temporary file can take it (TMPDIR missing).
        source = self.write("big.drl", BIG_DRILL)
        out = self.write("out.tap", b"old")
        no_folder = {**os.environ, "TMPDIR": os.path.join(self.dir.name, "missing")}

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (40 << 20, 40 << 20))

        for args in [["gcode", source], ["gcode", source, "-o", out]]:
            with self.subTest(args=args):
                result = subprocess.run([CLI, *args], capture_output=True, preexec_fn=limit,
                                        env=no_folder)
                if "-o" in args:  # a file is written as it grows: no need to hold it
                    self.assertEqual(result.returncode, 0, result.stderr)
                    continue
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode().splitlines()[0], "velkaro-cli: Out of memory")

    @unittest.skipIf(ASAN, "AddressSanitizer reserves more address space than the limit allows")
    def test_standard_output_in_bounded_memory(self):
        # The same 60 MB program from a 21 MB source to standard output under a memory limit
        # that holding it would not pass (48 MB resident, or 56 MB of address space, where it
        # takes 66 and 76): it goes through a temporary file in TMPDIR that no name reaches, and
        # comes out whole. The file's folder is on a disk: a memory file system's pages would
        # count against the cgroup.
        source = self.write("big.drl", BIG_DRILL)
        saved = os.path.join(self.dir.name, "saved.tap")
        self.assertEqual(run("gcode", source, "-o", saved).returncode, 0)
        limited = MemoryLimit(resident=48 << 20, address_space=56 << 20)
        on_disk = self.dir.name
        if limited.group and file_system_of(on_disk) == "tmpfs":
            on_disk = tempfile.mkdtemp(dir=os.getcwd())
            self.addCleanup(shutil.rmtree, on_disk)
        tmp = os.path.join(on_disk, "tmp")
        os.mkdir(tmp)
        env = {**os.environ, "TMPDIR": tmp}
        self.addCleanup(limited.close)
        print(f"\n  memory limit by {limited.means}", end=" ")
        result = subprocess.run([CLI, "gcode", source], capture_output=True,
                                preexec_fn=limited.enter, env=env)
        self.assertEqual(result.returncode, 0, result.stderr[:300])
        self.assertEqual(len(result.stdout), os.path.getsize(saved))
        self.assertTrue(result.stdout == self.read(saved), "standard output differs from -o")
        self.assertEqual(result.stdout.count(b"G1 Z-2\r\n"), BIG_DRILL_HOLES)
        self.assertEqual(os.listdir(tmp), [])
        # A conversion that fails at its last line: nothing of it reaches standard output.
        bad = self.write("bad.drl", BIG_DRILL + b"XabcY1\r\n")
        failed = subprocess.run([CLI, "gcode", bad, "--reader", "classic"], capture_output=True,
                                preexec_fn=limited.enter, env=env)
        self.assertEqual(failed.returncode, 1, failed.stderr[:300])
        self.assertEqual(failed.stdout, b"")
        self.assertEqual(failed.stderr.decode().splitlines()[0],
                         "velkaro-cli: 'abc' is not a valid floating point value")
        self.assertEqual(os.listdir(tmp), [])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount a small file system")
    def test_a_full_temporary_folder_stops_the_conversion_with_nothing_written(self):
        small = os.path.join(self.dir.name, "small")
        os.mkdir(small)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", small],
                          capture_output=True).returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        self.addCleanup(subprocess.run, ["umount", "-l", small])
        source = self.write("big.drl", BIG_DRILL)
        result = subprocess.run([CLI, "gcode", source], capture_output=True,
                                env={**os.environ, "TMPDIR": small})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         f'velkaro-cli: Cannot hold the result in a temporary file in "{small}". '
                         "No space left on device")
        self.assertEqual(os.listdir(small), [])

    def test_a_killed_run_leaves_nothing_of_its_held_result(self):
        # Standard output that nobody reads: the run waits with its result in the temporary file,
        # which it holds open in TMPDIR with no name; killed, it leaves nothing there.
        source = self.write("big.drl", BIG_DRILL)
        tmp = os.path.join(self.dir.name, "tmp")
        os.mkdir(tmp)
        for sig in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                process = subprocess.Popen([CLI, "gcode", source], stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL,
                                           env={**os.environ, "TMPDIR": tmp})
                held = []
                for _ in range(1000):
                    held = [link for link in open_files(process.pid) if link.startswith(tmp)]
                    if held or process.poll() is not None:
                        break
                    time.sleep(0.01)
                self.assertTrue(held, "the result never went to a temporary file")
                self.assertTrue(all(link.endswith("(deleted)") for link in held), held)
                process.send_signal(sig)
                self.assertEqual(process.wait(timeout=10), -sig)
                process.stdout.close()
                self.assertEqual(os.listdir(tmp), [])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to make a file of another user")
    def test_a_save_over_another_users_file_says_it_becomes_the_users(self):
        # A user who may write another user's file and its folder, but not keep its owner:
        # with setpriv a user without a name saves over nobody's file, with runuser (which takes
        # names only) nobody saves over a file of a user without a name.
        nobody = pwd.getpwnam("nobody").pw_uid
        if shutil.which("setpriv"):
            owner, saver = nobody, 12345
            prefix = ["setpriv", f"--reuid={saver}", f"--regid={saver}", "--clear-groups", "--"]
        elif shutil.which("runuser"):
            owner, saver = 12345, nobody
            prefix = ["runuser", "-u", "nobody", "--"]
        else:
            self.skipTest("neither setpriv nor runuser is installed")

        def name(uid):
            try:
                return pwd.getpwuid(uid).pw_name
            except KeyError:
                return str(uid)

        folder = os.path.join(self.dir.name, "shared")
        os.mkdir(folder)
        os.chmod(self.dir.name, 0o755)
        os.chmod(folder, 0o777)
        source = os.path.join(folder, "board.drl")
        with open(source, "wb") as f:
            f.write(crlf(*WORKED))
        out = os.path.join(folder, "theirs.tap")
        with open(out, "wb") as f:
            f.write(b"old")
        os.chown(out, owner, owner)
        os.chmod(out, 0o666)
        result = subprocess.run([*prefix, CLI, "gcode", source, "-o", out], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(out), WORKED_PROGRAM)
        self.assertEqual(os.stat(out).st_uid, saver)
        self.assertEqual(
            result.stderr.decode().splitlines()[0],
            f'velkaro-cli: warning: the file "{out}" belonged to the user {name(owner)}: it is '
            f"replaced as the current user ({name(saver)}), who may not keep another user's "
            "ownership")

    def test_terminal_gets_the_comments_in_its_encoding(self):
        source = self.write("board.drl", WORKED)
        master, slave = pty.openpty()
        # The terminal turns CR LF into CR CR LF unless told not to: read the bytes as written.
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        process = subprocess.Popen([CLI, "gcode", source], stdout=slave, stderr=subprocess.DEVNULL,
                                   env={**os.environ, "LANG": "C.UTF-8", "LC_ALL": ""})
        shown = read_terminal(master, slave)
        self.assertEqual(process.wait(), 0)
        self.assertEqual(shown, WORKED_PROGRAM.decode("cp1251").encode("utf-8"))
        # Into a pipe or a file the bytes stay those the window saves.
        self.assertEqual(run("gcode", source).stdout, WORKED_PROGRAM)

    def test_a_sources_control_characters_reach_a_terminal_escaped(self):
        # A coordinate that would set the terminal's title and clear the screen when its error
        # message quotes it.
        hostile = b"\x1b]0;owned\x07\x1b[2J\t\x7f"
        source = self.write("bad.drl", b"M48\r\n%\r\nX" + hostile + b"Y1\r\n")
        folder = os.path.join(self.dir.name, "out")
        os.mkdir(folder)
        for args in [["gcode", source, "--reader", "classic"],
                     ["gcode", source, "--output-dir", folder, "--reader", "classic"]]:
            with self.subTest(args=args):
                master, slave = pty.openpty()
                attributes = termios.tcgetattr(slave)
                attributes[1] &= ~termios.OPOST
                termios.tcsetattr(slave, termios.TCSANOW, attributes)
                process = subprocess.Popen([CLI, *args], stdout=subprocess.DEVNULL, stderr=slave)
                shown = read_terminal(master, slave)
                self.assertEqual(process.wait(), 1)
                self.assertIn(b"'\\x1b]0;owned\\x07\\x1b[2J\\x09\\x7f' is not a valid", shown)
                self.assertFalse(any(byte < 0x20 and byte != 0x0a or byte == 0x7f for byte in shown),
                                 shown)
                # Into a pipe the bytes stay as they are.
                piped = run(*args)
                self.assertIn(b"'" + hostile + b"' is not a valid", piped.stderr)

    def start_save_from_a_pipe(self, out):
        """velkaro-cli saving -o OUT from a FIFO it waits on, once its temporary file is there."""
        fifo = os.path.join(self.dir.name, "src.drl")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        process = subprocess.Popen([CLI, "gcode", fifo, "-o", out], stderr=subprocess.DEVNULL)
        feed = open(fifo, "wb")
        self.addCleanup(feed.close)
        feed.write(b"M48\r\nMETRIC\r\nT1C0.8\r\n%\r\nT1\r\n" +
                   b"".join(b"X%dY%d\r\n" % (i, i) for i in range(20000)))
        feed.flush()
        pattern = os.path.join(self.dir.name, "." + os.path.basename(out) + ".velkaro-*")
        for _ in range(500):
            if glob.glob(pattern):
                break
            time.sleep(0.01)
        self.assertTrue(glob.glob(pattern), "no temporary file appeared")
        return process, feed, pattern

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount a small file system")
    def test_a_full_disk_stops_the_conversion_at_once(self):
        small = os.path.join(self.dir.name, "small")
        os.mkdir(small)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", small],
                          capture_output=True).returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        self.addCleanup(subprocess.run, ["umount", "-l", small])
        fifo = os.path.join(self.dir.name, "endless.drl")
        os.mkfifo(fifo)
        out = os.path.join(small, "out.tap")
        process = subprocess.Popen([CLI, "gcode", fifo, "-o", out], stderr=subprocess.PIPE)
        stop = threading.Event()

        def feed():  # a source with no end, as `yes` gives one
            holes = b"".join(b"X%dY%d\r\n" % (i, i) for i in range(10000))
            try:
                with open(fifo, "wb") as f:
                    f.write(b"M48\r\nMETRIC\r\nT1C0.8\r\n%\r\nT1\r\n")
                    while not stop.is_set():
                        f.write(holes)
            except BrokenPipeError:
                pass

        feeder = threading.Thread(target=feed)
        feeder.start()
        try:
            status = process.wait(timeout=60)
        finally:
            stop.set()
            if process.poll() is None:
                process.kill()
            feeder.join(timeout=10)
        message = process.stderr.read().decode()
        process.stderr.close()
        self.assertEqual(status, 1, message)
        self.assertEqual(message.splitlines()[0],
                         f'velkaro-cli: Cannot create file "{out}". No space left on device')
        self.assertEqual(os.listdir(small), [])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to own a file for another user")
    def test_roots_save_over_a_users_file_keeps_its_owner_and_mode(self):
        out = self.write("theirs.tap", b"old")
        os.chown(out, 12345, 23456)
        os.chmod(out, 0o640)
        self.assertEqual(run("gcode", self.write("board.drl", WORKED), "-o", out).returncode, 0)
        info = os.stat(out)
        self.assertEqual((info.st_uid, info.st_gid, info.st_mode & 0o7777), (12345, 23456, 0o640))
        self.assertEqual(self.read(out), WORKED_PROGRAM)

    def test_a_signal_during_a_save_leaves_the_old_file_and_no_temporary(self):
        out = os.path.join(self.dir.name, "out.tap")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                with open(out, "wb") as f:
                    f.write(b"keep me")
                process, feed, pattern = self.start_save_from_a_pipe(out)
                process.send_signal(sig)
                # Ended by the signal itself, as without the handler.
                self.assertEqual(process.wait(timeout=10), -sig)
                feed.close()
                self.assertEqual(self.read(out), b"keep me")
                self.assertEqual(glob.glob(pattern), [])

    def test_a_save_removes_what_a_killed_run_left(self):
        out = os.path.join(self.dir.name, "out.tap")
        process, feed, pattern = self.start_save_from_a_pipe(out)
        process.kill()  # no handler runs: the temporary file stays
        process.wait(timeout=10)
        feed.close()
        left = glob.glob(pattern)
        self.assertEqual(len(left), 1)
        # Another save's temporary, still written to, is kept; one untouched for minutes before
        # this run started is a killed run's.
        running = os.path.join(self.dir.name, ".out.tap.velkaro-Abc123")
        with open(running, "wb") as f:
            f.write(b"being written")
        old = time.time() - 120
        os.utime(left[0], (old, old))
        self.assertEqual(run("gcode", self.write("board.drl", WORKED), "-o", out).returncode, 0)
        self.assertEqual(self.read(out), WORKED_PROGRAM)
        self.assertEqual(glob.glob(pattern), [running])

    def test_several_sources_each_saved_under_the_proposed_name(self):
        drill = self.write("board.drl", WORKED)
        plot = self.write("sign.PLT", PLOT)
        bad = self.write("bad.drl", ["%", "X1Y1", "XabcY1"])
        result = run("gcode", drill, plot, bad, "--feed", "600", "--reader", "classic")
        self.assertEqual(result.returncode, 1)
        # A summary line a source, in the order given; the failure named with its file.
        self.assertEqual(result.stdout.decode().splitlines(), [
            f"{drill} -> {drill}-gcode.tap", f"{plot} -> {plot}-gcode.tap", f"{bad} failed"])
        self.assertIn(f"velkaro-cli: at line 3 of {bad}", result.stderr.decode())
        for source in (drill, plot):
            self.assertEqual(self.read(source + "-gcode.tap"),
                             run("gcode", source, "--feed", "600", "--reader", "classic").stdout)
        self.assertFalse(os.path.exists(bad + "-gcode.tap"))

        # The folder is made, with its parents; a source of no kind that can be told fails on
        # its own, and a drill file named .txt is told by its first bytes.
        folder = os.path.join(self.dir.name, "out", "programs")
        prose = self.write("notes.txt", ["Dear machinist,"])
        as_text = self.write("board.txt", WORKED)
        result = run("gcode", drill, prose, as_text, "--output-dir", folder)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.decode().splitlines(), [
            f"{drill} -> {folder}/board.drl-gcode.tap", f"{prose} failed",
            f"{as_text} -> {folder}/board.txt-gcode.tap"])
        self.assertIn(f"velkaro-cli: cannot tell the kind of '{prose}'", result.stderr.decode())
        self.assertEqual(self.read(os.path.join(folder, "board.drl-gcode.tap")), WORKED_PROGRAM)
        self.assertEqual(self.read(os.path.join(folder, "board.txt-gcode.tap")), WORKED_PROGRAM)
        blocked = self.write("file", b"")
        made = run("gcode", drill, "--output-dir", os.path.join(blocked, "sub"))
        self.assertEqual(made.returncode, 1)
        self.assertTrue(made.stderr.decode().startswith("velkaro-cli: Cannot create folder"), made.stderr)

        # A source is never written over, even when another source's name is the one proposed.
        victim = self.write("board.drl-gcode.tap", b"keep me")
        clash = run("gcode", drill, victim, "--kind", "excellon")
        self.assertEqual(clash.returncode, 1)
        self.assertEqual(self.read(victim), b"keep me")
        self.assertIn("would be written over the source", clash.stderr.decode())

        for args in [["gcode", drill, plot, "-o", os.path.join(self.dir.name, "x.tap")],
                     ["gcode", drill, "-"]]:
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)

    def test_sources_that_would_share_an_output_are_not_converted(self):
        folder = os.path.join(self.dir.name, "out")
        os.mkdir(folder)
        names = []
        for sub in ("a", "b", "c"):
            os.mkdir(os.path.join(self.dir.name, sub))
            names.append(self.write(os.path.join(sub, "x.drl"), WORKED))
        plot = self.write("y.drl", WORKED)
        for sharing, said in [
            (names[:2], f"{names[0]} and {names[1]} would both be saved as "
                        f"{folder}/x.drl-gcode.tap: neither is converted"),
            (names, f"{names[0]}, {names[1]} and {names[2]} would all be saved as "
                    f"{folder}/x.drl-gcode.tap: none is converted"),
        ]:
            with self.subTest(sharing=len(sharing)):
                result = run("gcode", sharing[0], plot, *sharing[1:], "--output-dir", folder)
                self.assertEqual(result.returncode, 1)
                # Said once, before the findings of the source converted.
                said_lines = result.stderr.decode().splitlines()
                self.assertEqual(said_lines[0], f"velkaro-cli: {said}")
                self.assertFalse(any("saved as" in line for line in said_lines[1:]), said_lines)
                self.assertEqual(result.stdout.decode().splitlines(), [
                    f"{sharing[0]} failed", f"{plot} -> {folder}/y.drl-gcode.tap",
                    *[f"{name} failed" for name in sharing[1:]]])
                self.assertEqual(sorted(os.listdir(folder)), ["y.drl-gcode.tap"])
                os.remove(os.path.join(folder, "y.drl-gcode.tap"))
        # The same source twice, or one output reached through a link to the folder.
        os.symlink(folder, os.path.join(self.dir.name, "link"))
        for args in [[names[0], names[0], "--output-dir", folder],
                     [os.path.join(folder, "x.drl"), os.path.join(self.dir.name, "link", "x.drl")]]:
            with self.subTest(args=args):
                self.write(os.path.join("out", "x.drl"), WORKED)
                self.write(os.path.join("out", "x.drl-gcode.tap"), b"old")
                result = run("gcode", *args)
                self.assertEqual(result.returncode, 1)
                self.assertIn("neither is converted", result.stderr.decode())
                self.assertEqual(self.read(os.path.join(folder, "x.drl-gcode.tap")), b"old")

    def test_an_output_over_its_source_is_refused(self):
        drill = self.write("board.drl", WORKED)
        plot = self.write("sign.PLT", PLOT)
        os.symlink(drill, os.path.join(self.dir.name, "link.tap"))
        link = os.path.join(self.dir.name, "link.tap")
        for args, target, source in [
            (["gcode", drill, "-o", drill], drill, drill),
            (["gcode", "board.drl", "-o", "./board.drl"], "./board.drl", "board.drl"),
            (["gcode", drill, "-o", link], link, drill),
            (["dxf", plot, "--drill", drill, "-o", drill], drill, drill),
            (["dxf", plot, "--drill", drill, "-o", plot], plot, plot),
        ]:
            with self.subTest(args=args):
                result = run(*args, cwd=self.dir.name)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), f"velkaro-cli: {target} would be written "
                                                         f"over the source {source}: nothing written\n")
                self.assertEqual(result.stdout, b"")
                self.assertEqual(self.read(drill), crlf(*WORKED))
                self.assertEqual(self.read(plot), crlf(*PLOT))
        # From standard input, a file that is the source all the same.
        with open(drill, "rb") as f:
            piped = subprocess.run([CLI, "gcode", "-", "--kind", "excellon", "-o", drill], stdin=f,
                                   capture_output=True)
        self.assertEqual(piped.returncode, 1)
        self.assertEqual(self.read(drill), crlf(*WORKED))
        # Another existing file is replaced as before.
        other = self.write("other.tap", b"old")
        self.assertEqual(run("gcode", drill, "-o", other).returncode, 0)
        self.assertEqual(self.read(other), WORKED_PROGRAM)

    @unittest.skipIf(subprocess.run(["which", "strace"], capture_output=True).returncode != 0,
                     "needs strace")
    def test_several_sources_are_looked_up_once_each(self):
        sources = [self.write(f"s{i}.drl", WORKED) for i in range(12)]
        self.assertEqual(run("gcode", *sources).returncode, 0)  # the outputs exist: replaced
        log = os.path.join(self.dir.name, "calls")
        # LeakSanitizer cannot run under ptrace: the sanitizer build's leak check is off here.
        env = {**os.environ, "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        result = subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=stat,lstat,newfstatat,statx",
                                 CLI, "gcode", *sources], capture_output=True, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(log, encoding="utf-8", errors="replace") as f:
            looked_up = [line for line in f if any(f'"{s}"' in line for s in sources)]
        # The identities before the jobs start, then each source opened by its own job: a few
        # looks a source, never one per source and job.
        self.assertLessEqual(len(looked_up), 3 * len(sources), "".join(looked_up))

    def test_standard_input_as_the_source(self):
        with open(self.write("board.drl", WORKED), "rb") as f:
            piped = subprocess.run([CLI, "gcode", "-", "--kind", "excellon"], stdin=f, capture_output=True)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(piped.stdout, WORKED_PROGRAM)

    def test_progress_on_a_terminal_only(self):
        holes = "".join(f"X{i}Y{i}\r\n" for i in range(100_000))
        source = self.write("big.drl", ("M48\r\nMETRIC\r\nT1C0.8\r\n%\r\nT1\r\n" + holes + "M30\r\n").encode())
        out = os.path.join(self.dir.name, "big.tap")
        # Shown at once here (the delay is a second by default), on standard error.
        env = {**os.environ, "VELKARO_PROGRESS_DELAY_MS": "0"}
        master, slave = pty.openpty()
        process = subprocess.Popen([CLI, "gcode", source, "-o", out], stderr=slave, env=env)
        shown = read_terminal(master, slave)
        self.assertEqual(process.wait(), 0)
        text = shown.decode()
        self.assertRegex(text, r"\r\x1b\[Kvelkaro-cli: " + source + r" \d+ % \d+ MB/s")
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-40:]))  # cleared at the end
        piped = subprocess.run([CLI, "gcode", source, "-o", out], capture_output=True, env=env)
        self.assertEqual(piped.stderr, b"")

    def test_failed_conversion_into_a_pipe_sends_nothing(self):
        # Regression: a result for a pipe (OUT a FIFO) went into it window by window, so a
        # conversion that failed after its first 64 KB had already sent a part of a program to
        # whatever reads the pipe. It is held until the conversion has succeeded, as for
        # standard output.
        holes = "".join(f"X{i}Y{i}\r\n" for i in range(20_000))
        source = self.write("late-error.drl", ("M48\r\nMETRIC\r\nT1C0.8\r\n%\r\nT1\r\n" + holes +
                                               "XbadY1\r\n").encode())
        fifo = os.path.join(self.dir.name, "program.fifo")
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()))
        reader.start()
        result = run("gcode", source, "-o", fifo, "--reader", "classic")
        # If the program never opened the pipe, the reader still waits in open(): let it end by
        # opening the other side. Without blocking: a reader that has already ended leaves no
        # partner, and a blocking open would wait for ever (ENXIO says no one reads).
        deadline = time.monotonic() + 30
        while reader.is_alive() and time.monotonic() < deadline:
            try:
                os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
            reader.join(timeout=0.05)
        reader.join(timeout=1)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(received, [b""])

    def test_an_option_takes_its_value_joined_by_an_equals_sign(self):
        source = self.write("board.drl", WORKED)
        joined = run("gcode", source, "--zdown=-1.5", "--controller=linuxcnc", "--feed=600")
        apart = run("gcode", source, "--zdown", "-1.5", "--controller", "linuxcnc", "--feed", "600")
        self.assertEqual(joined.returncode, 0, joined.stderr)
        self.assertEqual(joined.stdout, apart.stdout)
        self.assertIn(b"G1 Z-1.5", joined.stdout)
        flag = run("gcode", source, "--keep-partial=yes")
        self.assertEqual(flag.returncode, 2)
        self.assertEqual(flag.stderr.decode().splitlines()[0],
                         "velkaro-cli: option --keep-partial takes no value")

    def test_usage_errors(self):
        source = self.write("notes.txt", ["%"])
        for args in [[], ["gcode"], ["gcode", source], ["gcode", source, "--kind", "gerber"],
                     ["frobnicate"], ["gcode", self.write("a.drl", []), "--manual-tool-change", "yes"],
                     ["gcode", self.write("b.drl", []), "--feed"], ["dxf"], ["dxf", "-x"],
                     ["gcode", self.write("c.drl", []), "--controller", "fanuc"],
                     ["gcode", self.write("d.drl", []), "--controller", "GRBL"],
                     ["gcode", self.write("e.drl", []), "--controller"],
                     ["gcode", self.write("f.drl", []), "--keep-partial=yes"],
                     ["gcode", self.write("g.drl", []), "--feed="],
                     ["gcode", self.write("h.plt", []), "--paper", "b5"],
                     ["dxf", self.write("i.plt", []), "--paper"]]:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                # One line saying what was wrong, then where the whole usage is.
                lines = result.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith("velkaro-cli: "), lines)
                self.assertEqual(lines[1], "Try 'velkaro-cli --help'.")
                self.assertEqual(result.stdout, b"")
        self.assertEqual(run("gcode", source).stderr.decode().splitlines()[0],
                         "velkaro-cli: cannot tell the kind of '" + source +
                         "' from its extension (.drl, .drd, .xln, .exc, .cnc, .ncd, .plt, .hpgl, "
                         ".hpg, .hp, .hgl, .gl, .dxf) or its first bytes: give --kind")
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout.decode(), r"^velkaro-cli \d+\.\d+ \(built with (g\+\+|clang) .+\)\n$")
        help_ = run("--help")
        self.assertEqual(help_.returncode, 0)
        self.assertIn(b"velkaro-cli gcode SOURCE", help_.stdout)
        self.assertIn(b"[--controller mach3|linuxcnc|grbl]", help_.stdout)
        self.assertEqual(run("gcode", self.write("h.plt", []), "--paper", "A5").stderr.decode().splitlines()[0],
                         "velkaro-cli: --paper takes a4, a3, letter or tabloid, not 'A5'")
        # The paper's frame where SC has no IP: P2 of the HP 7475A on US letter, 10250,7796.
        plot = self.write("sc.plt", ["IN;SC0,100,0,100;SP1;PU100,100;PD;"])
        for command in (["gcode", plot], ["dxf", plot]):
            letter = run(*command, "--reader", "full", "--paper", "letter")
            self.assertEqual(letter.returncode, 0, letter.stderr)
            self.assertIn(b"P2 10250,7796", letter.stderr)
        self.assertIn(b"G0 X256.25 Y194.9\r\n", run("gcode", plot, "--reader", "full", "--paper", "letter").stdout)
        unknown = run("gcode", self.write("f.drl", []), "--controller", "fanuc").stderr.decode()
        self.assertEqual(unknown.splitlines()[0],
                         "velkaro-cli: unknown controller 'fanuc' (mach3, linuxcnc or grbl)")

    def test_the_written_program_is_read_back(self):
        # A safe height below the work rapids across it: a danger at the program's line, the
        # program written all the same, exit 3. Field texts a controller misreads are findings
        # at their line for every controller; a clean program says nothing.
        source = self.write("board.drl", WORKED)
        out = os.path.join(self.dir.name, "board.tap")
        for controller in ("mach3", "linuxcnc", "grbl"):
            with self.subTest(controller=controller):
                def of_program(result):  # the written program's findings, not the source's
                    return [l for l in result.stderr.decode().splitlines() if f" {out}:" in l]
                clean = run("gcode", source, "--controller", controller, "-o", out)
                self.assertEqual((clean.returncode, of_program(clean)), (0, []))
                low = run("gcode", source, "--controller", controller, "--zup", "-2", "-o", out)
                self.assertEqual(low.returncode, 3, low.stderr)
                lines = self.read(out).decode("cp1251").split("\r\n")
                first = of_program(low)[0]
                self.assertTrue(first.startswith(f"velkaro-cli: danger: {out}:"), first)
                at = int(first.split(":")[3]) - 1
                self.assertTrue(lines[at].startswith("G0 "), lines[at])  # a rapid down to Z-2, or across
                for feed in ("1,5", "1000f"):
                    misread = run("gcode", source, "--controller", controller, "--feed", feed,
                                  "-o", out)
                    said = of_program(misread)
                    self.assertRegex(said[0], rf"velkaro-cli: (warning|danger): {re.escape(out)}:\d+: ")
                    at = int(said[0].split(":")[3]) - 1
                    lines = self.read(out).decode("cp1251").split("\r\n")
                    self.assertIn("F" + feed, lines[at])

    def test_controller_profiles(self):
        source = self.write("board.drl", WORKED)
        modern = ["G21 G90 G17 G94 G91.1", "M3 S8000", "G4 P2", "G1 F1000",
                  "(Drill 1: diameter 0.8)"]
        holes = ["G0 X12.7 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2", "G0 X30.48 Y25.4", "G0 Z0.05",
                 "G1 Z-2", "G0 Z2", "M5", "M30"]
        for options, expected in [
            ([], WORKED_PROGRAM),
            (["--controller", "mach3"], WORKED_PROGRAM),
            (["--controller", "linuxcnc"],
             crlf(*modern, "(Tool change: tool 1, diameter 0.8 mm)",
                  "(MSG, Tool change: tool 1, diameter 0.8 mm)", "G0 Z50", "T1 M6", "M3 S8000",
                  "G4 P2", "G0 Z2", *holes)),
            (["--controller", "grbl", "--manual-tool-change", "off"],
             crlf(*modern, "G0 Z2", "M5", "(Tool change: tool 1, diameter 0.8 mm)", "M0", "M3 S8000",
                  "G4 P2", *holes)),
        ]:
            with self.subTest(options=options):
                result = run("gcode", source, *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, expected)
        # The last option of a kind counts, as for the others.
        last = run("gcode", source, "--controller", "grbl", "--controller", "linuxcnc").stdout
        self.assertIn(b"\r\nT1 M6\r\n", last)
        # A GRBL line of 80 characters is an error: nothing is written unless asked.
        out = os.path.join(self.dir.name, "long.nc")
        long = run("gcode", source, "--controller", "grbl", "--zup", "1" * 76, "-o", out)
        self.assertEqual(long.returncode, 1)
        self.assertEqual(long.stderr.decode().splitlines()[0],
                         "velkaro-cli: A program line would have 80 characters or more, "
                         "which GRBL cannot read")
        self.assertFalse(os.path.exists(out))

    def test_dxf_drawing_of_plot_and_drill(self):
        plot, drill = self.write("board.plt", PLOT), self.write("board.drl", DRILL)
        both = run("dxf", plot, "--drill", drill)
        self.assertEqual(both.returncode, 0, both.stderr)
        self.assertEqual(both.stdout.count(b"\r\n"), 90)
        self.assertEqual(run("dxf", plot).stdout.count(b"\r\n"), 66)
        only_drill = run("dxf", "--drill", drill).stdout
        self.assertEqual(only_drill.count(b"CIRCLE\r\n"), 2)
        self.assertEqual(only_drill.count(b"LINE\r\n"), 0)
        bad = run("dxf", plot, "--drill", self.write("bad.drl", ["INCH,TZ"]), "--reader", "classic")
        self.assertEqual(bad.returncode, 1)
        self.assertEqual(bad.stderr.decode().splitlines(),
                         ["velkaro-cli: 'H,TZ' is not a valid floating point value",
                          f"velkaro-cli: at line 1 of {self.dir.name}/bad.drl",
                          f"velkaro-cli: note: {self.dir.name}/board.plt:4: the plotter unit is "
                          "0.025 mm; the classic reading takes 0.0249936 mm, so the whole plot "
                          "comes out 0.0256 % small (0.26 mm over a metre)",
                          f"velkaro-cli: warning: {self.dir.name}/bad.drl:1: a header line that "
                          "defines no tool is read as a drill comment, a tool change or a hole "
                          "(METRIC,TZ, INCH and ICI hold a C)"])

    def test_drawing_read_by_an_independent_reader_and_milled_back(self):
        import ezdxf  # Debian's python3-ezdxf, installed by ./setup
        plot, drill = self.write("board.plt", PLOT), self.write("board.drl", DRILL)
        drawing = os.path.join(self.dir.name, "board.dxf")
        self.assertEqual(run("dxf", plot, "--drill", drill, "-o", drawing).returncode, 0)
        doc = ezdxf.readfile(drawing)
        self.assertEqual(doc.dxfversion, "AC1009")
        auditor = doc.audit()
        self.assertEqual(len(auditor.errors), 0)
        entities = [(e.dxftype(), e.dxf.layer) for e in doc.modelspace()]
        self.assertEqual(entities, [("LINE", "0"), ("LINE", "0"), ("CIRCLE", "0"), ("CIRCLE", "0")])
        line = list(doc.modelspace())[1]
        self.assertEqual((tuple(line.dxf.start), tuple(line.dxf.end)),
                         ((24.9936, 24.9936, 0.0), (49.9872, 24.9936, 0.0)))
        circle = list(doc.modelspace())[3]
        self.assertEqual((tuple(circle.dxf.center), circle.dxf.radius), ((5.0, 5.0, 0.0), 0.5))
        milled = run("gcode", drawing)
        self.assertEqual(milled.returncode, 0, milled.stderr)
        self.assertIn(crlf("G0 Z2", "G0 X24.994 Y24.994", "G1 Z-0.5", "G1 X24.994 Y24.994",
                           "G1 X49.987 Y24.994", "G0 Z2", "G0 X1 Y2.4", "G1 Z-0.5",
                           "G2 X1.4 Y2 R0.4 F1000"), milled.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
