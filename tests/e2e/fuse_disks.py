"""Disks that are slow or hold on, for whole runs in tmux, made with the
small FUSE file system of tests/faults (fuse_faulty): one file whose reads
take their time, as on a slow stick or a network share, and an ext4 file
system on a loop device over such a file whose first write of file data
waits until the test lets it go, which holds a sync on that file system.

Both need root and /dev/fuse and the built fuse_faulty, the held one also
loop devices; where one is missing the test is skipped and says why. The
tools they run (mkfs.ext4, debugfs, dumpe2fs, losetup) come with
scripts/setup.sh --tests, and a missing one fails the test."""

import os
import re
import subprocess
import time
import unittest

from quillfern_e2e import PATHS, require_tool

START_SECONDS = 10.0


def missing_fuse():
    """Why no faulty file system can be mounted here, or None."""
    if os.geteuid() != 0:
        return "a FUSE mount needs root"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "/dev/fuse cannot be used"
    if not PATHS.fuse_faulty:
        return "fuse_faulty was not built: libfuse3-dev is missing (scripts/setup.sh --tests)"
    return None


def skip_without_fuse(loop_devices=False):
    why = missing_fuse()
    if why is None and loop_devices and not os.path.exists("/dev/loop-control"):
        why = "no loop devices here (/dev/loop-control is missing)"
    if why is not None:
        raise unittest.SkipTest(why)


def _run(test, *command):
    require_tool(command[0], "e2fsprogs" if command[0] != "losetup" else "mount")
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        test.fail(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def _unmount(mount_point):
    if subprocess.run(["umount", mount_point], capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", mount_point], capture_output=True)


class FaultyServer:
    """fuse_faulty serving `backing` at `mount_point`, until the test ends."""

    def __init__(self, test, backing, mount_point, name, *options):
        os.makedirs(mount_point, exist_ok=True)
        self.mount_point = mount_point
        self.path = os.path.join(mount_point, name)
        self.process = subprocess.Popen(
            [PATHS.fuse_faulty, backing, mount_point, "--name", name, *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        test.addCleanup(self.stop)
        end = time.monotonic() + START_SECONDS
        while not os.path.exists(self.path):
            if self.process.poll() is not None or time.monotonic() > end:
                test.fail("fuse_faulty did not come up: " + self.process.stderr.read().decode())
            time.sleep(0.01)

    def stop(self):
        if self.process.poll() is None:
            _unmount(self.mount_point)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            self.process.wait()
        self.process.stderr.close()


def slow_file(test, directory, name, data, micros_per_kib):
    """`data` as the file `name` of a file system in `directory` whose
    reads take `micros_per_kib` microseconds a KiB, one at a time; the
    file's path."""
    backing = os.path.join(directory, "slow.backing")
    with open(backing, "wb") as f:
        f.write(data)
    server = FaultyServer(test, backing, os.path.join(directory, "slow"), name,
                          "--slow-reads", str(micros_per_kib))
    return server.path


def _largest_free_stretch(report):
    """(from, to) in bytes of the largest run of free blocks dumpe2fs
    reports."""
    block = int(re.search(r"^Block size:\s*(\d+)", report, re.M).group(1))
    best = (0, 0)
    for ranges in re.findall(r"^  Free blocks: (.+)$", report, re.M):
        for part in ranges.split(","):
            numbers = [int(n) for n in part.strip().split("-")]
            first, last = numbers[0], numbers[-1]
            if last + 1 - first > best[1] - best[0]:
                best = (first, last + 1)
    return best[0] * block, best[1] * block


class HeldWriteExt4:
    """An ext4 file system mounted at `root`, holding `files`, on a loop
    device over a faulty file whose first write into the blocks that were
    free when the files were placed waits until release(): the data of a
    file made later reaches the disk first with its sync, which then waits
    for the test."""

    IMAGE_BYTES = 16 << 20

    def __init__(self, test, directory, files):
        skip_without_fuse(loop_devices=True)
        self.image = os.path.join(directory, "disk.img")
        self.root = os.path.join(directory, "ext4")
        os.makedirs(self.root)
        with open(self.image, "wb") as f:
            f.truncate(self.IMAGE_BYTES)
        # Inode tables and the journal are written now, not lazily later
        # into the stretch that holds.
        _run(test, "mkfs.ext4", "-q", "-F", "-b", "4096", "-E",
             "lazy_itable_init=0,lazy_journal_init=0", self.image)
        for name, data in files.items():
            local = os.path.join(directory, "placing")
            with open(local, "wb") as f:
                f.write(data)
            _run(test, "debugfs", "-w", "-R", f"write {local} {name}", self.image)
            os.remove(local)
        first, end = _largest_free_stretch(_run(test, "dumpe2fs", self.image))
        test.assertGreater(end, first, "dumpe2fs reported no free blocks")
        served = FaultyServer(test, self.image, os.path.join(directory, "served"), "image",
                              "--hold-writes-in", f"{first}:{end}")
        self.loop = _run(test, "losetup", "-f", "--show", served.path).strip()
        test.addCleanup(subprocess.run, ["losetup", "-d", self.loop], capture_output=True)
        _run(test, "mount", self.loop, self.root)
        test.addCleanup(_unmount, self.root)
        # Whatever a failing test leaves, nothing stays held.
        test.addCleanup(self.release)

    def held(self):
        return os.path.exists(self.image + ".write-held")

    def release(self):
        with open(self.image + ".write-go", "wb"):
            pass
