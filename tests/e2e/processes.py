"""Bounded waits and the processes of a test: starting tools, ending what was
started, and reading the process tree from /proc.

Shared by the harness (harness.py) and the sessions (sessions/); Python's
standard library only.
"""

from __future__ import annotations

import os
import queue
import subprocess
import threading
import time
from pathlib import Path
from typing import Callable, Optional


def wait_until(condition: Callable[[], object], timeout: float, interval: float = 0.05,
               what: str = "condition"):
    """Calls ``condition`` until it returns a true value, which is returned.

    Raises TimeoutError after ``timeout`` seconds.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


class OutputLines:
    """The lines a process writes to a pipe, read on a thread of their own so
    that a test can wait for the next one with a time limit."""

    def __init__(self, stream):
        self._lines: queue.Queue = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream) -> None:
        try:
            for line in stream:
                self._lines.put(line.rstrip("\n"))
        except (OSError, ValueError):  # the pipe closed under the reader
            pass
        self._lines.put(None)

    def wait_for(self, text: str, timeout: float, what: str, within: bool = False) -> None:
        """Waits for a line that is exactly ``text`` (or holds it, ``within``);
        earlier lines are dropped."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self._lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise TimeoutError(f"timed out after {timeout:g} s waiting for {what}") from None
            if line is None:
                raise EOFError(f"the process ended before {what}")
            if line == text or (within and text in line):
                return


def run_tool(argv: list[str], env: Optional[dict] = None, timeout: float = 10.0,
             check: bool = False) -> subprocess.CompletedProcess:
    """Runs a tool to its end and captures its output as text."""
    return subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=timeout, check=check)


def stop_process(process: Optional[subprocess.Popen], timeout: float = 5.0) -> None:
    """Ends a process that the harness started: SIGTERM, then SIGKILL."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


def process_name(pid: int) -> str:
    """The base name of a process's program (argv[0], else comm)."""
    try:
        argv0 = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
        if argv0:
            return os.path.basename(argv0)
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def descendants(pid: int) -> list[int]:
    """Every living descendant of ``pid``, parents before children."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The name in parentheses may hold blanks and parentheses: split after the last ')'.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    result, todo = [], list(children.get(pid, []))
    while todo:
        child = todo.pop(0)
        result.append(child)
        todo.extend(children.get(child, []))
    return result


def start_time(pid: int) -> Optional[str]:
    """Field 22 of /proc/<pid>/stat: when the process started, in clock ticks."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return stat[stat.rindex(")") + 2:].split()[19]


def peak_rss_kib(pid: int) -> Optional[int]:
    """VmHWM (the peak resident set) of a process in KiB, None when it is gone."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None
