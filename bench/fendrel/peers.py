"""peers.py inotifywait|watchdog ROOT BURST TAG: the same measurement as FendrelBench with a peer.
Set-up: until inotifywait -r -m prints "Watches established.", or until watchdog's recursive
observer has started. Then the burst of 20,000 files; prints
"setup-ms watches delivered distinct events-per-second files-made-per-second" (watches: -1, not
known)."""
import os
import subprocess
import sys
import threading
import time

EXPECTED = 20000


class Tally:
    def __init__(self):
        self.lock = threading.Condition()
        self.delivered = 0
        self.seen = set()
        self.last = 0

    def add(self, path):
        if "burst-" not in path:
            return
        with self.lock:
            self.delivered += 1
            self.seen.add(path)
            self.last = time.monotonic_ns()
            if len(self.seen) == EXPECTED:
                self.lock.notify_all()

    def wait(self):
        with self.lock:
            deadline = time.monotonic() + 30
            while len(self.seen) < EXPECTED and time.monotonic() < deadline:
                self.lock.wait(0.1)


def burst(program, root, tag):
    out = subprocess.run([program, root, tag], capture_output=True, text=True).stdout
    start, end = out.split()[:2]
    return int(start), int(end)


def inotifywait(root, program, tag):
    tally = Tally()
    start = time.monotonic_ns()
    peer = subprocess.Popen(["inotifywait", "-r", "-m", "-e", "create", "--format", "%w%f", root],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for line in peer.stderr:
        if line.startswith("Watches established."):
            break
    setup = time.monotonic_ns() - start

    def read():
        for line in peer.stdout:
            tally.add(line.rstrip("\n"))
    threading.Thread(target=read, daemon=True).start()
    burst_times = burst(program, root, tag)
    tally.wait()
    peer.kill()
    return setup, tally, burst_times


def watchdog(root, program, tag):
    from watchdog.events import FileSystemEventHandler
    from watchdog.observers.inotify import InotifyObserver
    tally = Tally()

    class Handler(FileSystemEventHandler):
        def on_created(self, event):
            tally.add(event.src_path)
    start = time.monotonic_ns()
    observer = InotifyObserver()
    observer.schedule(Handler(), root, recursive=True)
    observer.start()
    setup = time.monotonic_ns() - start
    burst_times = burst(program, root, tag)
    tally.wait()
    observer.stop()
    return setup, tally, burst_times


def main():
    peer, root, program, tag = sys.argv[1:5]
    setup, tally, (burst_start, burst_end) = {"inotifywait": inotifywait, "watchdog": watchdog}[peer](root, program, tag)
    seconds = (tally.last - burst_start) / 1e9 if tally.last else float("inf")
    print("%.2f -1 %d %d %.0f %.0f" % (setup / 1e6, tally.delivered, len(tally.seen), len(tally.seen) / seconds,
                                       EXPECTED / ((burst_end - burst_start) / 1e9)))
    sys.stdout.flush()
    os._exit(0)


main()
