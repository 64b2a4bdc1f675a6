"""Disks that are slow or hold on, for whole runs in tmux, made with the
faulty file system of tests/faults (through HeldDirectory): a directory
whose reads take their time, as on a slow stick or a network share, and an
ext4 file system on a loop device over a file of such a directory whose
first write of file data waits until the test lets it go, which holds a
sync on that file system.

Both need root, /dev/fuse and the built fuse_faulty, the held one also
loop devices; where one is missing the test is skipped and says why. The
tools they run (mkfs.ext4, debugfs, dumpe2fs, losetup) come with
scripts/setup.sh --tests, and a missing one fails the test."""

import os
import re
import subprocess
import unittest

from quillfern_e2e import HeldDirectory, require_tool


def _run(test, *command):
    require_tool(command[0], "e2fsprogs" if command[0] != "losetup" else "mount")
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        test.fail(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def _unmount(mount_point):
    if subprocess.run(["umount", mount_point], capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", mount_point], capture_output=True)


def slow_file(test, work, name, data, micros_per_kib, read_log=None, label="slow"):
    """`data` as the file `name` of a directory in `work` whose reads take
    `micros_per_kib` microseconds a KiB, one at a time; the file's path.
    With `read_log`, the server logs every read it served there (see
    served_reads)."""
    options = ["--slow-reads", str(micros_per_kib)]
    if read_log is not None:
        options += ["--read-log", read_log]
    served = HeldDirectory(test, work, label, options)
    with open(os.path.join(served.backing, name), "wb") as f:
        f.write(data)
    return served / name


def served_reads(read_log):
    """[(asked, ended, offset, bytes)] of every read the server served, in
    the order they ended, the times in seconds on the monotonic clock the
    program's terminal log uses too."""
    reads = []
    with open(read_log) as log:
        for line in log:
            asked, ended, offset, count = (int(n) for n in line.split())
            reads.append((asked / 1e9, ended / 1e9, offset, count))
    return reads


def read_ahead_bytes(path):
    """The kernel's read-ahead window for the file system that holds
    `path`, from its backing device's settings (128 KiB when it tells
    none)."""
    device = os.stat(path).st_dev
    setting = f"/sys/class/bdi/{os.major(device)}:{os.minor(device)}/read_ahead_kb"
    try:
        with open(setting) as f:
            return int(f.read()) * 1024
    except (OSError, ValueError):
        return 128 * 1024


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

    def __init__(self, test, work, files):
        if not os.path.exists("/dev/loop-control"):
            raise unittest.SkipTest("no loop devices here (/dev/loop-control is missing)")
        directory = work.path
        image = os.path.join(directory, "disk.img")
        self.root = os.path.join(directory, "ext4")
        os.makedirs(self.root)
        with open(image, "wb") as f:
            f.truncate(self.IMAGE_BYTES)
        # Inode tables and the journal are written now, not lazily later
        # into the stretch that holds.
        _run(test, "mkfs.ext4", "-q", "-F", "-b", "4096", "-E",
             "lazy_itable_init=0,lazy_journal_init=0", image)
        for name, data in files.items():
            local = os.path.join(directory, "placing")
            with open(local, "wb") as f:
                f.write(data)
            _run(test, "debugfs", "-w", "-R", f"write {local} {name}", image)
            os.remove(local)
        first, end = _largest_free_stretch(_run(test, "dumpe2fs", image))
        test.assertGreater(end, first, "dumpe2fs reported no free blocks")
        self.served = HeldDirectory(test, work, "served",
                                    ["--hold-write-in", f"disk.img:{first}:{end}"])
        os.rename(image, os.path.join(self.served.backing, "disk.img"))
        self.loop = _run(test, "losetup", "-f", "--show", self.served / "disk.img").strip()
        test.addCleanup(subprocess.run, ["losetup", "-d", self.loop], capture_output=True)
        _run(test, "mount", self.loop, self.root)
        test.addCleanup(_unmount, self.root)
        # Whatever a failing test leaves, nothing stays held.
        test.addCleanup(self.release)

    def held(self):
        return self.served.is_held()

    def release(self):
        self.served.release()
